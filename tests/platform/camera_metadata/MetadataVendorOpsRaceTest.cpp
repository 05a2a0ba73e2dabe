// SPDX-License-Identifier: Apache-2.0
// Vendor tag lookups racing registrations: of tables destroyed right after
// they are replaced, of thousands of distinct tables (whose snapshots the
// library frees as it goes), and while a lookup is held inside an entry.
// Meant for ThreadSanitizer and AddressSanitizer: a library that read the
// caller's table at lookup time, or freed a snapshot a lookup still holds,
// would race with the writes below and read freed memory.
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"
#include "tests/platform/camera_metadata/VendorTables.h"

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

// Waits until the readers have made atLeast lookups between them.
void awaitLookups(const std::atomic<int>& lookups, int atLeast) {
    while (lookups.load() < atLeast) {
        std::this_thread::yield();
    }
}

TEST(MetadataVendorOpsRace, LookupsWhileThousandsOfDistinctTablesAreRegistered) {
    const std::vector<NamedVendorTable> tables = makeVendorTables(2000);
    MetadataPtr withVendor = allocateMetadata(1, 0);
    set_camera_metadata_vendor_id(withVendor.get(), kVendorId);
    gBadEntryCalls = 0;
    constexpr int kReaders = 4;
    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            auto isName = [](const char* name, const char* prefix) {
                return name == nullptr || strncmp(name, prefix, strlen(prefix)) == 0;
            };
            while (!done.load()) {
                const int type = get_camera_metadata_tag_type(kTableTag);
                const char* name = get_camera_metadata_tag_name(kTableTag);
                const char* local = get_local_camera_metadata_tag_name(kTableTag, withVendor.get());
                if (type < -1 || type >= kEntrySets || !isName(name, "table") ||
                    !(isName(local, "table") || isName(local, "cache"))) {
                    ++wrong;
                }
                ++lookups;
            }
        });
    }
    awaitLookups(lookups, kReaders);
    for (size_t i = 0; i < 20000; ++i) {
        const NamedVendorTable* next = i % 101 == 0 ? nullptr : &tables[i % tables.size()];
        EXPECT_EQ(set_camera_metadata_vendor_ops(next != nullptr ? &next->ops : nullptr), 0);
        if (i % 3 == 0) {
            EXPECT_EQ(set_camera_metadata_vendor_cache_ops(
                          i % 13 == 0 ? nullptr : &kCacheTables[i % kEntrySets]),
                      0);
        }
    }
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    // Lookups after the race answer from the table registered last.
    ASSERT_EQ(set_camera_metadata_vendor_ops(&tables[7].ops), 0);
    EXPECT_STREQ(get_camera_metadata_tag_name(kTableTag), "table7");
    set_camera_metadata_vendor_ops(nullptr);
    set_camera_metadata_vendor_cache_ops(nullptr);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gBadEntryCalls, 0);
}

// The entry of a lookup held inside it takes a lock that the registering
// thread holds across its registrations, as the callbacks of the vendor tag
// registration do: the registrations must go on without waiting for it.
std::mutex gRegistrationLock;
std::atomic<bool> gEntered{false};

int lockingTagType(const vendor_tag_ops_t*, uint32_t) {
    gEntered = true;
    const std::lock_guard<std::mutex> lock(gRegistrationLock);
    return TYPE_DOUBLE;
}

TEST(MetadataVendorOpsRace, RegistrationsGoOnWhileALookupIsInsideAnEntry) {
    const vendor_tag_ops_t locking{tagCount, allTags, sectionName, tagName, lockingTagType, {}};
    const std::vector<NamedVendorTable> tables = makeVendorTables(1000);
    gBadEntryCalls = 0;
    gEntered = false;
    ASSERT_EQ(set_camera_metadata_vendor_ops(&locking), 0);
    int heldAnswer = -1;
    std::thread held;
    {
        const std::lock_guard<std::mutex> lock(gRegistrationLock);
        held = std::thread([&] { heldAnswer = get_camera_metadata_tag_type(kVendorTag); });
        while (!gEntered.load()) {
            std::this_thread::yield();
        }
        // Each registration retires the snapshot before it; none may be freed
        // under the held lookup, and none may wait for it.
        // (No fatal assertion here: the held thread must be joined.)
        for (const NamedVendorTable& table : tables) {
            EXPECT_EQ(set_camera_metadata_vendor_ops(&table.ops), 0);
            EXPECT_STREQ(get_camera_metadata_tag_name(kTableTag), table.name);
        }
        EXPECT_EQ(set_camera_metadata_vendor_ops(&locking), 0);
        EXPECT_EQ(set_camera_metadata_vendor_ops(&tables[3].ops), 0);
    }
    held.join();
    EXPECT_EQ(heldAnswer, TYPE_DOUBLE);
    // Registrations after it has returned (which free what it held back)
    // answer as before.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(set_camera_metadata_vendor_ops(&tables[i].ops), 0);
        EXPECT_STREQ(get_camera_metadata_tag_name(kTableTag), tables[i].name);
    }
    set_camera_metadata_vendor_ops(nullptr);
    EXPECT_EQ(gBadEntryCalls, 0);
}

}  // namespace
}  // namespace camdev34::test
