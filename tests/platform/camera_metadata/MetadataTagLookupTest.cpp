// SPDX-License-Identifier: Apache-2.0
// Tag lookups: the standard table, and vendor tags through the registered
// vendor operations and vendor cache operations.
#include <errno.h>

#include <atomic>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

// Checks which table answers for a tag: the built-in one for standard tags, and the registered
// vendor or cache callbacks for vendor tags. The callbacks are fakes that disagree on type, name
// and section, so an answer shows where it came from, and they count their calls in file-level
// atomics. Registration is global to the process, so the fixture clears the counters before a test
// and unregisters both tables after it. Tests register the tables first, then look tags up with
// and without a buffer, and use adds to see which type the library applies.
constexpr uint32_t kVendorTag = VENDOR_SECTION_START;
constexpr uint32_t kBadTypeTag = VENDOR_SECTION_START + 1;
constexpr metadata_vendor_id_t kCachedVendor = 7;

// The callbacks are plain function pointers and cannot capture the fixture, so what they record
// has to live at file level.
std::atomic<int> vendorCalls{0};
std::atomic<int> cacheCalls{0};
// Written by the section, name and type callbacks and not reset by SetUp, so it is meaningful just
// after a lookup in the same test.
std::atomic<const vendor_tag_ops_t*> lastOps{nullptr};

// The vendor table: kVendorTag is "com.vendor.alpha", int32; kBadTypeTag claims type 9.
int vendorCount(const vendor_tag_ops_t*) {
    ++vendorCalls;
    return 2;
}
// No length is passed, so the number of tags written here must equal what vendorCount returns,
// which is 2.
void vendorTags(const vendor_tag_ops_t*, uint32_t* tags) {
    ++vendorCalls;
    tags[0] = kVendorTag;
    tags[1] = kBadTypeTag;
}
const char* vendorSection(const vendor_tag_ops_t* v, uint32_t tag) {
    ++vendorCalls;
    lastOps = v;
    return tag == kVendorTag ? "com.vendor" : nullptr;
}
const char* vendorName(const vendor_tag_ops_t* v, uint32_t tag) {
    ++vendorCalls;
    lastOps = v;
    return tag == kVendorTag ? "alpha" : nullptr;
}
int vendorType(const vendor_tag_ops_t* v, uint32_t tag) {
    ++vendorCalls;
    lastOps = v;
    if (tag == kBadTypeTag) {
        return 9;
    }
    return tag == kVendorTag ? TYPE_INT32 : -1;
}
// Gives a type other than vendorType's int32, so a test can tell which of the two functions the
// library called.
int otherVendorType(const vendor_tag_ops_t*, uint32_t) {
    return TYPE_DOUBLE;
}

// The cache table: only kCachedVendor knows kVendorTag, as "com.cache.beta", rational.
int cacheCount(metadata_vendor_id_t) {
    ++cacheCalls;
    return 1;
}
void cacheTags(uint32_t* tags, metadata_vendor_id_t) {
    ++cacheCalls;
    tags[0] = kVendorTag;
}
// The cache callbacks take the vendor id where the vendor ones take the table pointer. Both tag
// and id must match, so the same tag under id 8 is unknown.
const char* cacheSection(uint32_t tag, metadata_vendor_id_t id) {
    ++cacheCalls;
    return tag == kVendorTag && id == kCachedVendor ? "com.cache" : nullptr;
}
const char* cacheName(uint32_t tag, metadata_vendor_id_t id) {
    ++cacheCalls;
    return tag == kVendorTag && id == kCachedVendor ? "beta" : nullptr;
}
int cacheType(uint32_t tag, metadata_vendor_id_t id) {
    ++cacheCalls;
    return tag == kVendorTag && id == kCachedVendor ? TYPE_RATIONAL : -1;
}

class MetadataTagLookup : public testing::Test {
protected:
    void SetUp() override {
        vendorCalls = 0;
        cacheCalls = 0;
    }
    // The tables are members of the fixture and go away with it, so they must be unregistered
    // before the next test runs.
    void TearDown() override {
        set_camera_metadata_vendor_ops(nullptr);
        set_camera_metadata_vendor_cache_ops(nullptr);
    }
    void installVendor() { ASSERT_EQ(set_camera_metadata_vendor_ops(&vendorOps), 0); }
    void installCache() { ASSERT_EQ(set_camera_metadata_vendor_cache_ops(&cacheOps), 0); }

    // The members are filled by position, in the order count, tags, section, name, type, and the
    // trailing braces zero the last one. Swapping section and name would still compile, as they
    // have the same signature.
    vendor_tag_ops_t vendorOps{vendorCount, vendorTags, vendorSection, vendorName, vendorType, {}};
    vendor_tag_cache_ops_t cacheOps{cacheCount, cacheTags, cacheSection, cacheName, cacheType, {}};
};

TEST_F(MetadataTagLookup, StandardTagsComeFromTheTableOnly) {
    installVendor();
    installCache();
    MetadataPtr m = allocateMetadata(1, 0);
    // With both tables registered and a known vendor id on the buffer, a standard tag sent down
    // the vendor path would reach a callback and be counted.
    set_camera_metadata_vendor_id(m.get(), kCachedVendor);
    const struct {
        uint32_t tag;
        const char* section;
        const char* name;
        int type;
    } cases[] = {
        {ANDROID_COLOR_CORRECTION_MODE, "android.colorCorrection", "mode", TYPE_BYTE},
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, "android.control", "aeAvailableModes", TYPE_BYTE},
        {ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, "android.request", "availableRequestKeys",
         TYPE_INT32},
        {ANDROID_COLOR_CORRECTION_TRANSFORM, "android.colorCorrection", "transform", TYPE_RATIONAL},
        {ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, "android.logicalMultiCamera", "physicalIds",
         TYPE_BYTE},
        {ANDROID_CONTROL_END, nullptr, nullptr, -1},
        {ANDROID_QUIRKS_START, nullptr, nullptr, -1},
        {ANDROID_SECTION_COUNT << 16, nullptr, nullptr, -1},
        {VENDOR_SECTION_START - 1, nullptr, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        // The buffer and a null pointer must give the same answers for standard tags. The casts
        // give both list elements one type, which the braced list needs.
        for (const camera_metadata_t* meta : {static_cast<const camera_metadata_t*>(m.get()),
                                              static_cast<const camera_metadata_t*>(nullptr)}) {
            EXPECT_EQ(get_local_camera_metadata_tag_type(c.tag, meta), c.type);
            const char* name = get_local_camera_metadata_tag_name(c.tag, meta);
            const char* section = get_local_camera_metadata_section_name(c.tag, meta);
            // EXPECT_STREQ accepts two null pointers as equal, so the rows for unknown tags need
            // no branch of their own.
            EXPECT_STREQ(name, c.name);
            EXPECT_STREQ(section, c.section);
        }
        EXPECT_EQ(get_camera_metadata_tag_type(c.tag), c.type);
        EXPECT_STREQ(get_camera_metadata_tag_name(c.tag), c.name);
        EXPECT_STREQ(get_camera_metadata_section_name(c.tag), c.section);
    }
    EXPECT_EQ(vendorCalls, 0);
    EXPECT_EQ(cacheCalls, 0);
    // Listed in the numeric order of the types, since the loop uses the type as the index.
    const char* const names[] = {"byte", "int32", "float", "int64", "double", "rational"};
    for (int type = 0; type < NUM_TYPES; ++type) {
        EXPECT_STREQ(camera_metadata_type_names[type], names[type]);
    }
}

// The cache answers for buffers that name a vendor (when it is set); the
// vendor operations answer otherwise.
TEST_F(MetadataTagLookup, VendorTagsResolveThroughTheRightTable) {
    const struct {
        const char* what;
        bool vendor;
        bool cache;
        // Says whether the lookups receive the buffer or null. The buffer is created in either
        // case because the add below needs one.
        bool buffer;
        metadata_vendor_id_t id;
        // The type is -1 where no table answers. For vendor 8 that holds although the vendor
        // operations know the tag: once the cache is asked, its miss is final.
        int type;
        const char* name;
    } cases[] = {
        {"vendor ops, no buffer", true, false, false, 0, TYPE_INT32, "alpha"},
        {"vendor ops, buffer with id", true, false, true, kCachedVendor, TYPE_INT32, "alpha"},
        {"both, buffer with id", true, true, true, kCachedVendor, TYPE_RATIONAL, "beta"},
        {"both, buffer of unknown vendor", true, true, true, 8, -1, nullptr},
        {"both, buffer without id", true, true, true, CAMERA_METADATA_INVALID_VENDOR_ID, TYPE_INT32,
         "alpha"},
        {"both, no buffer", true, true, false, 0, TYPE_INT32, "alpha"},
        {"cache only, buffer without id", false, true, true, CAMERA_METADATA_INVALID_VENDOR_ID, -1,
         nullptr},
        {"cache only, buffer with id", false, true, true, kCachedVendor, TYPE_RATIONAL, "beta"},
        {"none", false, false, true, kCachedVendor, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both registrations are set for each row, with null removing what the previous row left
        // behind.
        set_camera_metadata_vendor_ops(c.vendor ? &vendorOps : nullptr);
        set_camera_metadata_vendor_cache_ops(c.cache ? &cacheOps : nullptr);
        // Eight bytes of data hold the one rational that the largest row adds; an int32 is stored
        // inline and needs none.
        MetadataPtr m = allocateMetadata(1, 8);
        set_camera_metadata_vendor_id(m.get(), c.id);
        const camera_metadata_t* meta = c.buffer ? m.get() : nullptr;
        EXPECT_EQ(get_local_camera_metadata_tag_type(kVendorTag, meta), c.type);
        EXPECT_STREQ(get_local_camera_metadata_tag_name(kVendorTag, meta), c.name);
        EXPECT_STREQ(get_local_camera_metadata_section_name(kVendorTag, meta),
                     c.name == nullptr         ? nullptr
                     : c.type == TYPE_RATIONAL ? "com.cache"
                                               : "com.vendor");
        // An add takes the type the buffer's vendor gives.
        const camera_metadata_rational_t value{1, 2};
        const int added = add_camera_metadata_entry(m.get(), kVendorTag, &value, 1);
        camera_metadata_ro_entry_t e{};
        // In rows without a buffer the expected type describes a lookup with null, while the add
        // goes by the id stored in the buffer. Its result is therefore left unchecked when a type
        // is expected.
        if (c.buffer && c.type >= 0) {
            ASSERT_EQ(added, 0);
            ASSERT_EQ(find_camera_metadata_ro_entry(m.get(), kVendorTag, &e), 0);
            EXPECT_EQ(e.type, c.type);
        } else if (c.type < 0) {
            EXPECT_EQ(added, -EINVAL);
        }
    }
}

// The library keeps its own copy of the entries and hands back the pointer
// it was given; it calls no entry while registering.
TEST_F(MetadataTagLookup, RegistrationCopiesTheTable) {
    installVendor();
    installCache();
    EXPECT_EQ(vendorCalls, 0);
    EXPECT_EQ(cacheCalls, 0);
    // Changes the fixture's table after registration. The lookup must still give int32, and the
    // callback must still receive the address of this table and not that of the library's copy.
    vendorOps.get_tag_type = otherVendorType;
    EXPECT_EQ(get_camera_metadata_tag_type(kVendorTag), TYPE_INT32);
    EXPECT_EQ(lastOps, &vendorOps);
    // A type outside the six is no type.
    EXPECT_EQ(get_camera_metadata_tag_type(kBadTypeTag), -1);
    MetadataPtr m = allocateMetadata(1, 8);
    const int32_t value = 1;
    // The buffer has room for the value, so the refusal comes from the tag having no usable type.
    EXPECT_EQ(add_camera_metadata_entry(m.get(), kBadTypeTag, &value, 1), -EINVAL);

    // Registering the same address again takes a fresh copy, so the changed function now answers
    // with double.
    installVendor();
    EXPECT_EQ(get_camera_metadata_tag_type(kVendorTag), TYPE_DOUBLE);
    ASSERT_EQ(set_camera_metadata_vendor_ops(nullptr), 0);
    EXPECT_EQ(get_camera_metadata_tag_type(kVendorTag), -1);
    EXPECT_EQ(get_camera_metadata_tag_name(kVendorTag), nullptr);
}

}  // namespace
}  // namespace camdev34::test
