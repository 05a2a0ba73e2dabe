// SPDX-License-Identifier: Apache-2.0
// Vendor tag lookups racing registrations whose tables are destroyed right
// after they are replaced. Meant for ThreadSanitizer and AddressSanitizer: a
// library that read the caller's table at lookup time would race with the
// writes below and read freed memory.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

constexpr uint32_t kVendorTag = VENDOR_SECTION_START + 3;
constexpr metadata_vendor_id_t kVendorId = 42;

// The entries never look at the table pointer: it may be gone by the time they run.
int tagCount(const vendor_tag_ops_t*) {
    return 1;
}
void allTags(const vendor_tag_ops_t*, uint32_t* tags) {
    tags[0] = kVendorTag;
}
const char* sectionName(const vendor_tag_ops_t*, uint32_t) {
    return "com.race";
}
const char* tagName(const vendor_tag_ops_t*, uint32_t) {
    return "tag";
}
int tagType(const vendor_tag_ops_t*, uint32_t) {
    return TYPE_INT32;
}
int cacheTagCount(metadata_vendor_id_t) {
    return 1;
}
void cacheAllTags(uint32_t* tags, metadata_vendor_id_t) {
    tags[0] = kVendorTag;
}
const char* cacheSectionName(uint32_t, metadata_vendor_id_t) {
    return "com.race";
}
const char* cacheTagName(uint32_t, metadata_vendor_id_t) {
    return "tag";
}
int cacheTagType(uint32_t, metadata_vendor_id_t) {
    return TYPE_INT64;
}

TEST(MetadataVendorOpsRace, LookupsWhileTablesAreReplacedAndFreed) {
    MetadataPtr withVendor = allocateMetadata(1, 8);
    set_camera_metadata_vendor_id(withVendor.get(), kVendorId);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const int type = get_camera_metadata_tag_type(kVendorTag);
                const char* name = get_camera_metadata_tag_name(kVendorTag);
                const int local = get_local_camera_metadata_tag_type(kVendorTag, withVendor.get());
                if ((type != -1 && type != TYPE_INT32) ||
                    (name != nullptr && std::string(name) != "tag") ||
                    (local != -1 && local != TYPE_INT32 && local != TYPE_INT64)) {
                    ++wrong;
                }
            }
        });
    }
    std::unique_ptr<vendor_tag_ops_t> ops;
    std::unique_ptr<vendor_tag_cache_ops_t> cacheOps;
    for (int i = 0; i < 3000; ++i) {
        auto nextOps = std::make_unique<vendor_tag_ops_t>(
            vendor_tag_ops_t{tagCount, allTags, sectionName, tagName, tagType, {}});
        auto nextCache = std::make_unique<vendor_tag_cache_ops_t>(vendor_tag_cache_ops_t{
            cacheTagCount, cacheAllTags, cacheSectionName, cacheTagName, cacheTagType, {}});
        EXPECT_EQ(set_camera_metadata_vendor_ops(i % 3 == 0 ? nullptr : nextOps.get()), 0);
        EXPECT_EQ(set_camera_metadata_vendor_cache_ops(i % 4 == 0 ? nullptr : nextCache.get()), 0);
        ops = std::move(nextOps);  // the table registered before is destroyed now
        cacheOps = std::move(nextCache);
    }
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    set_camera_metadata_vendor_ops(nullptr);
    set_camera_metadata_vendor_cache_ops(nullptr);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace camdev34::test
