// SPDX-License-Identifier: Apache-2.0
// Registration of vendor tag tables over many registrations: the table
// registered last answers, whether it is new, the one registered already, one
// replaced a moment ago or one registered after a withdrawal.
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"
#include "tests/platform/camera_metadata/VendorTables.h"

namespace camdev34::test {
namespace {

constexpr metadata_vendor_id_t kVendorId = 11;

class MetadataVendorOpsRegistration : public testing::Test {
protected:
    void SetUp() override {
        gBadEntryCalls = 0;
        set_camera_metadata_vendor_id(withVendor.get(), kVendorId);
    }
    void TearDown() override {
        set_camera_metadata_vendor_ops(nullptr);
        set_camera_metadata_vendor_cache_ops(nullptr);
        EXPECT_EQ(gBadEntryCalls, 0);
    }

    // The answers for kTableTag without a buffer and for a buffer that names a vendor.
    void expectAnswers(const char* name, const char* nameForVendor) {
        EXPECT_STREQ(get_camera_metadata_tag_name(kTableTag), name);
        EXPECT_STREQ(get_local_camera_metadata_tag_name(kTableTag, withVendor.get()),
                     nameForVendor);
    }

    MetadataPtr withVendor = allocateMetadata(1, 0);
};

TEST_F(MetadataVendorOpsRegistration, ThousandsOfDistinctTablesLeaveTheNewestAnswering) {
    const std::vector<NamedVendorTable> tables = makeVendorTables(5000);
    const char* cacheName = nullptr;
    for (size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(set_camera_metadata_vendor_ops(&tables[i].ops), 0);
        // The cache tables change now and then in between, so that both kinds
        // replace snapshots.
        if (i % 7 == 0) {
            const size_t set = (i / 7) % kEntrySets;
            ASSERT_EQ(set_camera_metadata_vendor_cache_ops(&kCacheTables[set]), 0);
            cacheName = kCacheTables[set].get_tag_name(kTableTag, kVendorId);
        }
        expectAnswers(tables[i].name, cacheName);
        EXPECT_EQ(get_camera_metadata_tag_type(kTableTag), tables[i].entrySet);
        if (HasFailure()) {
            return;
        }
    }
}

// Each row registers the tables it names, `times` times over, and checks the
// answers after each registration.
TEST_F(MetadataVendorOpsRegistration, ReregistrationAndWithdrawalKeepAnswering) {
    constexpr int kKeep = -2;  // the row leaves that kind as it is
    constexpr int kNone = -1;  // the row withdraws that kind
    const std::vector<NamedVendorTable> tables = makeVendorTables(3);
    // Columns: what, vendor table, cache table, times, the answers without a
    // buffer and for a buffer that names a vendor.
    const struct {
        const char* what;
        int vendor;
        int cache;
        int times;
        const char* name;
        const char* nameForVendor;
    } rows[] = {
        {"a first table", 0, kKeep, 1, "table0", "table0"},
        {"the same table again", 0, kKeep, 1000, "table0", "table0"},
        {"a second table", 1, kKeep, 1, "table1", "table1"},
        {"the first again, just replaced", 0, kKeep, 1, "table0", "table0"},
        {"the second again, just replaced", 1, kKeep, 1, "table1", "table1"},
        {"withdrawn", kNone, kKeep, 3, nullptr, nullptr},
        {"a third after the withdrawal", 2, kKeep, 1, "table2", "table2"},
        {"a cache table", kKeep, 0, 1, "table2", "cache0"},
        {"the same cache table again", kKeep, 0, 1000, "table2", "cache0"},
        {"another cache table", kKeep, 1, 1, "table2", "cache1"},
        {"the first cache table again", kKeep, 0, 1, "table2", "cache0"},
        {"the vendor table withdrawn, the cache stays", kNone, kKeep, 1, nullptr, "cache0"},
        {"the cache withdrawn too", kKeep, kNone, 1, nullptr, nullptr},
        {"both again", 1, 1, 1, "table1", "cache1"},
        {"both alternating with others", 0, 0, 1, "table0", "cache0"},
        {"and back", 1, 1, 1, "table1", "cache1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (int i = 0; i < row.times; ++i) {
            if (row.vendor != kKeep) {
                ASSERT_EQ(set_camera_metadata_vendor_ops(
                              row.vendor == kNone ? nullptr : &tables[row.vendor].ops),
                          0);
            }
            if (row.cache != kKeep) {
                ASSERT_EQ(set_camera_metadata_vendor_cache_ops(
                              row.cache == kNone ? nullptr : &kCacheTables[row.cache]),
                          0);
            }
            expectAnswers(row.name, row.nameForVendor);
            if (HasFailure()) {
                return;
            }
        }
    }
}

}  // namespace
}  // namespace camdev34::test
