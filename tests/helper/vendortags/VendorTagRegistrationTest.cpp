// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/helper/vendortags/DescriptorInternals.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::OK;
using ::android::hardware::camera::common::helper::CameraMetadata;

// Registers vendor tag descriptors and per-vendor caches process-wide and asks the camera metadata
// library's C functions what they make of a tag. Two fake sources describe one tag id differently,
// so the name or type that comes back tells which descriptor answered. Lookups without a buffer,
// or with a buffer that has no vendor id, go to the registered descriptor, while a buffer's vendor
// id selects a descriptor in the registered cache. Strong counts and a destruction flag show who
// still holds a descriptor. Registrations outlive a test body, so teardown clears both.
constexpr const char* kTag = "CamComm1.0-VTDesc";
// Its section lies in the range the metadata library reserves for vendors, so the library has to
// ask the registered ops and cannot answer from its built-in tables.
constexpr uint32_t kModeTag = 0x80000004;

// A descriptor that reports its own destruction.
class TrackedDescriptor : public HelperDescriptor {
public:
    explicit TrackedDescriptor(bool* gone) : gone(gone) {}
    ~TrackedDescriptor() override { *gone = true; }

private:
    // Borrowed: the flag must outlive the last reference to the descriptor, since the destructor
    // writes through it.
    bool* const gone;
};

// A buffer with room for a few entries, carrying a vendor id unless it is the invalid one.
camera_metadata_t* bufferWithVendorId(metadata_vendor_id_t id) {
    // A single int32 fits inside the entry itself, so an update on this buffer cannot fail for
    // lack of data room.
    camera_metadata_t* buffer = allocate_camera_metadata(4, 64);
    set_camera_metadata_vendor_id(buffer, id);
    return buffer;
}

// Whether CameraMetadata can store an int32 under tag in a buffer of vendor id.
bool int32UpdateWorks(uint32_t tag, metadata_vendor_id_t id) {
    // The wrapper takes over the buffer and frees it, which is why there is no
    // free_camera_metadata here.
    CameraMetadata metadata(bufferWithVendorId(id));
    const int32_t value = 5;
    // update compares int32 with the type the library reports for this tag in this buffer, so it
    // fails for a float tag and for a tag without a known type. The find then confirms that the
    // entry was really stored.
    return metadata.update(tag, &value, 1) == OK && metadata.find(tag).count == 1;
}

class VendorTagRegistrationTest : public ::testing::Test {
protected:
    void TearDown() override {
        HelperCache::clearGlobalVendorTagCache();
        HelperDescriptor::clearGlobalVendorTagDescriptor();
    }

    // Same id, different section, name and type. Members are built in declaration order, so both
    // sources must stay above the descriptors made from them.
    FakeVendorTagOps halA{{{kModeTag, "vendor.a", "mode", TYPE_INT32}}};
    FakeVendorTagOps halB{{{kModeTag, "vendor.b", "gain", TYPE_FLOAT}}};
    sp<HelperDescriptor> descA = halA.build();
    sp<HelperDescriptor> descB = halB.build();
};

TEST_F(VendorTagRegistrationTest, RegisteredDescriptorAnswersForTheMetadataLibrary) {
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descA), OK);
    EXPECT_EQ(HelperDescriptor::getGlobalVendorTagDescriptor(), descA);
    EXPECT_STREQ(get_camera_metadata_tag_name(kModeTag), "mode");
    EXPECT_STREQ(get_camera_metadata_section_name(kModeTag), "vendor.a");
    EXPECT_EQ(get_camera_metadata_tag_type(kModeTag), TYPE_INT32);
    camera_metadata_t* plain = allocate_camera_metadata(1, 0);
    EXPECT_STREQ(get_local_camera_metadata_tag_name(kModeTag, plain), "mode");
    EXPECT_STREQ(get_local_camera_metadata_section_name(kModeTag, plain), "vendor.a");
    EXPECT_EQ(get_local_camera_metadata_tag_type(kModeTag, plain), TYPE_INT32);
    free_camera_metadata(plain);
    EXPECT_TRUE(int32UpdateWorks(kModeTag, CAMERA_METADATA_INVALID_VENDOR_ID));

    // A new registration answers at once; the old descriptor is released.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descB), OK);
    EXPECT_STREQ(get_camera_metadata_tag_name(kModeTag), "gain");
    EXPECT_EQ(get_camera_metadata_tag_type(kModeTag), TYPE_FLOAT);
    EXPECT_EQ(descA->getStrongCount(), 1);

    HelperDescriptor::clearGlobalVendorTagDescriptor();
    EXPECT_EQ(HelperDescriptor::getGlobalVendorTagDescriptor(), nullptr);
    EXPECT_EQ(descB->getStrongCount(), 1);
    EXPECT_EQ(get_camera_metadata_tag_name(kModeTag), nullptr);
    EXPECT_EQ(get_camera_metadata_section_name(kModeTag), nullptr);
    EXPECT_EQ(get_camera_metadata_tag_type(kModeTag), -1);
    EXPECT_FALSE(int32UpdateWorks(kModeTag, CAMERA_METADATA_INVALID_VENDOR_ID));
}

// A name handed out by the metadata library outlives the descriptor that
// answered it: re-registering frees that descriptor, the name stays readable,
// and equal names of later descriptors are the very same text.
TEST_F(VendorTagRegistrationTest, NamesStayValidAfterTheirDescriptorIsReplaced) {
    {
        // The source dies with this block while the descriptor it built stays registered, so the
        // lookups below cannot depend on the source.
        FakeVendorTagOps hal{{{kModeTag, "vendor.gone", "gone.mode", TYPE_INT32}}};
        ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(hal.build()), OK);
    }
    const char* name = get_camera_metadata_tag_name(kModeTag);
    const char* section = get_camera_metadata_section_name(kModeTag);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(section, nullptr);

    // The registration held the only reference: this frees that descriptor.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descB), OK);
    EXPECT_STREQ(name, "gone.mode");
    EXPECT_STREQ(section, "vendor.gone");

    FakeVendorTagOps again{{{kModeTag, "vendor.gone", "gone.mode", TYPE_INT32}}};
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(again.build()), OK);
    // EXPECT_EQ on two const char* compares addresses, not text, so this asks for the very same
    // string and not an equal copy.
    EXPECT_EQ(get_camera_metadata_tag_name(kModeTag), name);
    EXPECT_EQ(get_camera_metadata_section_name(kModeTag), section);
    HelperDescriptor::clearGlobalVendorTagDescriptor();
    EXPECT_STREQ(name, "gone.mode");
}

TEST_F(VendorTagRegistrationTest, RegisteringNullRegistersNothing) {
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descA), OK);
    // Null is accepted with OK and works as a clear: descA loses the registration's reference and
    // falls from 2 to 1.
    EXPECT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(nullptr), OK);
    EXPECT_EQ(HelperDescriptor::getGlobalVendorTagDescriptor(), nullptr);
    EXPECT_EQ(get_camera_metadata_tag_name(kModeTag), nullptr);
    EXPECT_EQ(descA->getStrongCount(), 1);
}

TEST_F(VendorTagRegistrationTest, RegisteredCacheAnswersPerVendorIdOfTheBuffer) {
    sp<HelperCache> cache = new HelperCache();
    // Vendor 7 gets the int32 "mode" and vendor 9 the float "gain"; id 5, used below, has no
    // descriptor.
    ASSERT_EQ(cache->addVendorDescriptor(7, descA), OK);
    ASSERT_EQ(cache->addVendorDescriptor(9, descB), OK);
    ASSERT_EQ(HelperCache::setAsGlobalVendorTagCache(cache), OK);
    EXPECT_EQ(HelperCache::getGlobalVendorTagCache(), cache);

    camera_metadata_t* of7 = bufferWithVendorId(7);
    camera_metadata_t* of9 = bufferWithVendorId(9);
    camera_metadata_t* of5 = bufferWithVendorId(5);
    EXPECT_STREQ(get_local_camera_metadata_tag_name(kModeTag, of7), "mode");
    EXPECT_STREQ(get_local_camera_metadata_section_name(kModeTag, of9), "vendor.b");
    EXPECT_EQ(get_local_camera_metadata_tag_type(kModeTag, of9), TYPE_FLOAT);
    EXPECT_TRUE(int32UpdateWorks(kModeTag, 7));
    EXPECT_FALSE(int32UpdateWorks(kModeTag, 9));  // a float tag there
    {
        LogCapture logs;
        EXPECT_EQ(get_local_camera_metadata_tag_name(kModeTag, of5), nullptr);
        // A missing vendor id gives type 0 on the cache path, where the descriptor path gives -1.
        EXPECT_EQ(get_local_camera_metadata_tag_type(kModeTag, of5), 0);
        EXPECT_EQ(errorTexts(logs, kTag),
                  (std::vector<std::string>{"6 getTagName: Vendor descriptor id is missing!",
                                            "6 getTagType: Vendor descriptor id is missing!"}));
    }

    HelperCache::clearGlobalVendorTagCache();
    EXPECT_EQ(HelperCache::getGlobalVendorTagCache(), nullptr);
    // The test's own reference keeps the cache object alive, yet vendor 7 is no longer found: the
    // library goes by the registration alone. No descriptor is registered either, so there is no
    // fallback.
    EXPECT_EQ(get_local_camera_metadata_tag_name(kModeTag, of7), nullptr);
    EXPECT_FALSE(int32UpdateWorks(kModeTag, 7));
    // Without a cache, buffers with a vendor id fall back to the registered descriptor.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descB), OK);
    // descB answers although the cache had tied vendor 7 to descA: the fallback does not look at
    // the id.
    EXPECT_STREQ(get_local_camera_metadata_tag_name(kModeTag, of7), "gain");
    free_camera_metadata(of7);
    free_camera_metadata(of9);
    free_camera_metadata(of5);
}

TEST_F(VendorTagRegistrationTest, ClearingTheLastReferenceToACacheDeletesItsDescriptors) {
    bool trackedGone = false;
    sp<HelperCache> cache = new HelperCache();
    ASSERT_EQ(cache->addVendorDescriptor(7, descA), OK);
    // No local sp is kept, so the cache holds the only reference and its end is visible through
    // trackedGone.
    ASSERT_EQ(cache->addVendorDescriptor(9, new TrackedDescriptor(&trackedGone)), OK);
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descA), OK);
    ASSERT_EQ(HelperCache::setAsGlobalVendorTagCache(cache), OK);
    cache.clear();

    HelperCache::clearGlobalVendorTagCache();
    EXPECT_TRUE(trackedGone);
    // The count was 3 while the cache held its reference.
    EXPECT_EQ(descA->getStrongCount(), 2);  // ours and the registered descriptor's
    EXPECT_STREQ(get_camera_metadata_tag_name(kModeTag), "mode");
}

TEST_F(VendorTagRegistrationTest, CallbacksWithNothingRegistered) {
    // The tables the library was handed, called once nothing is registered.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descA), OK);
    // Copied by value, so the function pointers can be called after the registration is cleared.
    // descA stays alive through the fixture, as the cache does through the local sp; the callbacks
    // answer from what is registered, not from those objects.
    const vendor_tag_ops ops = DescriptorInternals::opsOf(*descA);
    sp<HelperCache> cache = new HelperCache();
    ASSERT_EQ(cache->addVendorDescriptor(7, descA), OK);
    ASSERT_EQ(HelperCache::setAsGlobalVendorTagCache(cache), OK);
    const vendor_tag_cache_ops cacheOps = CacheInternals::opsOf(*cache);
    HelperCache::clearGlobalVendorTagCache();
    HelperDescriptor::clearGlobalVendorTagDescriptor();
    for (void* reserved : ops.reserved) {
        EXPECT_EQ(reserved, nullptr);
    }

    LogCapture logs;
    // A marker value: get_all_tags returns nothing, so an untouched 3 is the proof that it wrote
    // no tag.
    uint32_t tags[1] = {3};
    EXPECT_EQ(ops.get_tag_count(&ops), -1);
    ops.get_all_tags(&ops, tags);
    EXPECT_EQ(ops.get_section_name(&ops, kModeTag), nullptr);
    EXPECT_EQ(ops.get_tag_name(&ops, kModeTag), nullptr);
    EXPECT_EQ(ops.get_tag_type(&ops, kModeTag), -1);
    EXPECT_EQ(cacheOps.get_tag_count(7), -1);
    cacheOps.get_all_tags(tags, 7);
    EXPECT_EQ(cacheOps.get_section_name(kModeTag, 7), nullptr);
    EXPECT_EQ(cacheOps.get_tag_name(kModeTag, 7), nullptr);
    EXPECT_EQ(cacheOps.get_tag_type(kModeTag, 7), 0);
    EXPECT_EQ(tags[0], 3u);
    const std::string d = ": Vendor tag descriptor not initialized.";
    const std::string c = ": Vendor tag descriptor cache not initialized.";
    // The comparison covers order and number: one line per call, in the order of the ten calls
    // above.
    EXPECT_EQ(errorTexts(logs, kTag), (std::vector<std::string>{
                                          "6 vendor_tag_descriptor_get_tag_count" + d,
                                          "6 vendor_tag_descriptor_get_all_tags" + d,
                                          "6 vendor_tag_descriptor_get_section_name" + d,
                                          "6 vendor_tag_descriptor_get_tag_name" + d,
                                          "6 vendor_tag_descriptor_get_tag_type" + d,
                                          "6 vendor_tag_descriptor_cache_get_tag_count" + c,
                                          "6 vendor_tag_descriptor_cache_get_all_tags" + c,
                                          "6 vendor_tag_descriptor_cache_get_section_name" + c,
                                          "6 vendor_tag_descriptor_cache_get_tag_name" + c,
                                          "6 vendor_tag_descriptor_cache_get_tag_type" + c,
                                      }));
}

}  // namespace
}  // namespace camdev34::test
