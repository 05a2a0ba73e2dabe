// SPDX-License-Identifier: Apache-2.0
// Lookups through the metadata library on several threads while another
// thread keeps registering and clearing descriptors and caches.
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/FakeVendorTagOps.h"

namespace camdev34::test {
namespace {

using ::android::OK;
using ::android::hardware::camera::common::helper::CameraMetadata;

constexpr uint32_t kModeTag = 0x80000004;
constexpr metadata_vendor_id_t kVendorId = 7;
constexpr int kRegistrationRounds = 2000;
constexpr int kReaderThreads = 4;
constexpr int kMinimumReads = 2000;

bool isOneOf(const char* text, const char* a, const char* b) {
    return text == nullptr || strcmp(text, a) == 0 || strcmp(text, b) == 0;
}

TEST(VendorTagConcurrentTest, LookupsRaceWithRegistrationChanges) {
    // Both descriptors outlive the threads, so every name handed out stays valid.
    FakeVendorTagOps halA({{kModeTag, "vendor.a", "mode", TYPE_INT32}});
    FakeVendorTagOps halB({{kModeTag, "vendor.b", "gain", TYPE_INT32}});
    sp<HelperDescriptor> descA = halA.build();
    sp<HelperDescriptor> descB = halB.build();
    sp<HelperCache> cache = new HelperCache();
    ASSERT_EQ(cache->addVendorDescriptor(kVendorId, descB), OK);

    // Buffers that hold the vendor tag, one of them with the cached vendor id.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(descA), OK);
    const int32_t value = 3;
    camera_metadata_t* plain = allocate_camera_metadata(2, 16);
    camera_metadata_t* vendored = allocate_camera_metadata(2, 16);
    set_camera_metadata_vendor_id(vendored, kVendorId);
    ASSERT_EQ(add_camera_metadata_entry(plain, kModeTag, &value, 1), 0);
    ASSERT_EQ(add_camera_metadata_entry(vendored, kModeTag, &value, 1), 0);
    HelperDescriptor::clearGlobalVendorTagDescriptor();

    std::atomic<bool> registering{true};
    std::atomic<int> wrongAnswers{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaderThreads; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; registering.load() || i < kMinimumReads; ++i) {
                const char* name = get_camera_metadata_tag_name(kModeTag);
                const int type = get_camera_metadata_tag_type(kModeTag);
                const char* local = get_local_camera_metadata_tag_name(kModeTag, vendored);
                const int localType = get_local_camera_metadata_tag_type(kModeTag, vendored);
                // A cache callback that finds the cache just cleared answers type 0.
                if (!isOneOf(name, "mode", "gain") || (type != -1 && type != TYPE_INT32) ||
                    !isOneOf(local, "mode", "gain") ||
                    (localType != -1 && localType != 0 && localType != TYPE_INT32)) {
                    ++wrongAnswers;
                }
                const int validPlain = validate_camera_metadata_structure(plain, nullptr);
                const int validVendored = validate_camera_metadata_structure(vendored, nullptr);
                if (validPlain > 0 || validVendored > 0) {
                    ++wrongAnswers;
                }
                CameraMetadata metadata;
                if (metadata.update(kModeTag, &value, 1) == OK && metadata.entryCount() != 1) {
                    ++wrongAnswers;
                }
            }
        });
    }

    for (int round = 0; round < kRegistrationRounds; ++round) {
        HelperDescriptor::setAsGlobalVendorTagDescriptor(round % 2 == 0 ? descA : descB);
        HelperCache::setAsGlobalVendorTagCache(cache);
        HelperDescriptor::clearGlobalVendorTagDescriptor();
        HelperCache::clearGlobalVendorTagCache();
    }
    registering = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_EQ(HelperDescriptor::getGlobalVendorTagDescriptor(), nullptr);
    free_camera_metadata(plain);
    free_camera_metadata(vendored);
}

// Readers keep reading the names they got while every registration frees
// the descriptor before it: the names must stay readable memory throughout.
TEST(VendorTagConcurrentTest, NamesStayReadableWhileDescriptorsAreReplaced) {
    std::atomic<bool> registering{true};
    std::atomic<int> wrongNames{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaderThreads; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; registering.load() || i < kMinimumReads; ++i) {
                const char* name = get_camera_metadata_tag_name(kModeTag);
                const char* section = get_camera_metadata_section_name(kModeTag);
                // Read them again after the registration may have moved on.
                std::this_thread::yield();
                if ((name != nullptr && strlen(name) != strlen("mode")) ||
                    (section != nullptr && strncmp(section, "vendor.", 7) != 0)) {
                    ++wrongNames;
                }
            }
        });
    }
    for (int round = 0; round < kRegistrationRounds; ++round) {
        FakeVendorTagOps hal({{kModeTag, round % 2 == 0 ? "vendor.a" : "vendor.b",
                               round % 2 == 0 ? "mode" : "gain", TYPE_INT32}});
        // The registration holds the only reference, so the next one frees it.
        HelperDescriptor::setAsGlobalVendorTagDescriptor(hal.build());
    }
    registering = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
    HelperDescriptor::clearGlobalVendorTagDescriptor();
    EXPECT_EQ(wrongNames.load(), 0);
}

}  // namespace
}  // namespace camdev34::test
