// SPDX-License-Identifier: Apache-2.0
// Whole buffers of the metadata library: sizes, sort and search, append,
// clone and copy, and what every operation does with an absent buffer.
#include <errno.h>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

// Exercises whole metadata buffers: each test fills small ones, runs an operation such as sort,
// append or clone, and checks the result through lookups, counts, capacities and a structural
// validation. Values are generated from a seed that comes back as their first byte, so reading one
// byte tells which add an entry came from. Where an operation must leave a buffer alone, a
// snapshot of its bytes is taken before and compared after. The vendor fixture registers type
// callbacks that belong to no single buffer, so it withdraws them after each test. A failed add
// ends only this helper; the calling test records the failure and runs on.
void addBytes(camera_metadata_t* m, uint32_t tag, size_t count, uint8_t seed) {
    const std::vector<uint8_t> v = valueBytes(TYPE_BYTE, count, seed);
    ASSERT_EQ(add_camera_metadata_entry(m, tag, v.data(), count), 0);
}

// Reads the value as bytes, so it is meant for byte tags. The entry starts zeroed and a failed
// find is not fatal, so a missing or empty entry gives 0 instead of a read through a null pointer.
uint8_t firstValue(const camera_metadata_t* m, uint32_t tag) {
    camera_metadata_ro_entry_t e{};
    EXPECT_EQ(find_camera_metadata_ro_entry(m, tag, &e), 0);
    return e.count > 0 ? e.data.u8[0] : 0;
}

// Checks the structure against the size the buffer itself reports; callers use it after every kind
// of change, since a wrong offset or count need not show in a single lookup.
void expectValid(const camera_metadata_t* m) {
    const size_t size = get_camera_metadata_size(m);
    EXPECT_EQ(validate_camera_metadata_structure(m, &size), 0);
}

TEST(MetadataBuffer, SizesThatOverflowAreRefused) {
    const struct {
        size_t entries;
        size_t data;
    } cases[] = {
        {SIZE_MAX, 0}, {0, SIZE_MAX}, {SIZE_MAX / 16 + 1, 0}, {UINT32_MAX / 16, 0}, {0, UINT32_MAX},
    };
    // SIZE_MAX / 16 + 1 entries of 16 bytes wrap to exactly 0 in size_t, so a check made after
    // multiplying would see a tiny size. UINT32_MAX / 16 entries take 4294967280 bytes, which fits
    // 32 bits until the rest of the buffer is added.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.data << " bytes");
        EXPECT_EQ(calculate_camera_metadata_size(c.entries, c.data), 0u);
        // A size of 0 must not turn into a small allocation; the smart pointer releases the buffer
        // should one come back after all.
        EXPECT_EQ(MetadataPtr(allocate_camera_metadata(c.entries, c.data)), nullptr);
    }
    MetadataPtr m = allocateMetadata(3, 40);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(get_camera_metadata_size(m.get()), calculate_camera_metadata_size(3, 40));
    EXPECT_EQ(get_camera_metadata_entry_capacity(m.get()), 3u);
    EXPECT_EQ(get_camera_metadata_data_capacity(m.get()), 40u);
    EXPECT_EQ(get_camera_metadata_vendor_id(m.get()), CAMERA_METADATA_INVALID_VENDOR_ID);
    expectValid(m.get());
}

// Sorting is stable, keeps every value with its entry, and searches then
// find the first of equal tags; absent tags around and between are absent.
TEST(MetadataBuffer, SortIsStableAndSearchFindsTheFirstOfEqualTags) {
    // Seven entries follow, each with 6 to 8 value bytes, so one of the eight slots stays free for
    // the add made after the sort.
    MetadataPtr m = allocateMetadata(8, 256);
    const uint32_t tags[] = {
        ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS,
        ANDROID_CONTROL_AE_AVAILABLE_MODES,
        ANDROID_SHADING_MODE,
        ANDROID_CONTROL_AE_AVAILABLE_MODES,
        ANDROID_CONTROL_AF_AVAILABLE_MODES,
        ANDROID_SHADING_MODE,
        ANDROID_CONTROL_AE_AVAILABLE_MODES,
    };
    uint8_t seed = 0;
    for (uint32_t tag : tags) {
        // Both the count and the first byte follow from the add position: the fifth add has seed
        // 4, so it gets 6 + 4 % 3 = 7 bytes starting with 40. No two adds share a first byte,
        // which is what makes equal tags distinguishable after sorting.
        addBytes(m.get(), tag, 6 + seed % 3, seed * 10);  // out-of-line values
        ++seed;
    }
    ASSERT_EQ(sort_camera_metadata(m.get()), 0);
    expectValid(m.get());
    const struct {
        uint32_t tag;
        uint8_t seed;  // of the value added first under this tag
    } order[] = {
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, 10},
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, 30},
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, 60},
        {ANDROID_CONTROL_AF_AVAILABLE_MODES, 40},
        {ANDROID_SHADING_MODE, 20},
        {ANDROID_SHADING_MODE, 50},
        {ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, 0},
    };
    for (size_t i = 0; i < 7; ++i) {
        camera_metadata_ro_entry_t e{};
        ASSERT_EQ(get_camera_metadata_ro_entry(m.get(), i, &e), 0);
        EXPECT_EQ(e.tag, order[i].tag) << i;
        EXPECT_EQ(e.data.u8[0], order[i].seed) << i;
        // Dividing the first byte by 10 gives back the add position: 50 means position 5, so the
        // count must be 6 + 5 % 3 = 8. A sort that moved tags without their counts would fail
        // here.
        EXPECT_EQ(e.count, 6u + (order[i].seed / 10) % 3) << i;
    }
    camera_metadata_ro_entry_t e{};
    ASSERT_EQ(find_camera_metadata_ro_entry(m.get(), ANDROID_SHADING_MODE, &e), 0);
    // Three aeAvailableModes entries and one afAvailableModes entry come before it, at indexes 0
    // to 3; the second shading entry, at index 5, must not be the one returned.
    EXPECT_EQ(e.index, 4u);
    ASSERT_EQ(find_camera_metadata_ro_entry(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, &e), 0);
    EXPECT_EQ(e.index, 0u);
    // The uint32_t braces give the list a single element type; enumerators mixed with unsigned
    // literals could not be deduced. The values 0 and 0xffffffff drive the search to either end of
    // the entries.
    for (uint32_t absent : {0u, uint32_t{ANDROID_CONTROL_AE_LOCK_AVAILABLE},
                            uint32_t{ANDROID_SHADING_AVAILABLE_MODES}, 0xffffffffu}) {
        EXPECT_EQ(find_camera_metadata_ro_entry(m.get(), absent, &e), -ENOENT) << absent;
    }

    // An add after sorting puts the buffer out of order: the new entry is still found.
    addBytes(m.get(), ANDROID_COLOR_CORRECTION_MODE, 1, 99);
    // colorCorrection tags sort before control tags, so this entry is stored last although it
    // belongs first. A binary search that still relied on the earlier sort would miss it.
    EXPECT_EQ(firstValue(m.get(), ANDROID_COLOR_CORRECTION_MODE), 99);
    expectValid(m.get());
}

// Appends copy every entry with its values after those already there and
// take over the vendor id only when the destination has none.
TEST(MetadataBuffer, AppendCopiesEntriesInOrder) {
    MetadataPtr src = allocateMetadata(4, 64);
    addBytes(src.get(), ANDROID_SHADING_MODE, 7, 30);
    addBytes(src.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, 2, 40);
    set_camera_metadata_vendor_id(src.get(), 0x55);
    // Sorting moves aeAvailableModes ahead of the shading mode, so the order expected after the
    // append is the source's stored order, not the order of the adds above.
    ASSERT_EQ(sort_camera_metadata(src.get()), 0);

    const struct {
        const char* what;
        metadata_vendor_id_t dstVendor;
        metadata_vendor_id_t expectedVendor;
    } cases[] = {
        {"destination without vendor", CAMERA_METADATA_INVALID_VENDOR_ID, 0x55},
        {"destination with vendor", 0x77, 0x77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataPtr dst = allocateMetadata(4, 64);
        set_camera_metadata_vendor_id(dst.get(), c.dstVendor);
        // The highest of the three tags goes in first, so appending lower ones leaves the
        // destination unsorted even though the source is sorted.
        addBytes(dst.get(), ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, 9, 10);
        ASSERT_EQ(append_camera_metadata(dst.get(), src.get()), 0);
        expectValid(dst.get());
        ASSERT_EQ(get_camera_metadata_entry_count(dst.get()), 3u);
        // Out-of-line values are padded to 8 bytes: 9 bytes take 16 and 7 take 8. The two bytes of
        // aeAvailableModes are held in the entry itself and add nothing.
        EXPECT_EQ(get_camera_metadata_data_count(dst.get()), 16u + 8u);
        const struct {
            uint32_t tag;
            uint8_t value;
        } want[] = {{ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, 10},
                    {ANDROID_CONTROL_AE_AVAILABLE_MODES, 40},
                    {ANDROID_SHADING_MODE, 30}};
        for (size_t i = 0; i < 3; ++i) {
            camera_metadata_ro_entry_t e{};
            ASSERT_EQ(get_camera_metadata_ro_entry(dst.get(), i, &e), 0);
            EXPECT_EQ(e.tag, want[i].tag);
            EXPECT_EQ(e.data.u8[0], want[i].value);
            // The destination is not sorted now: each tag is still found.
            EXPECT_EQ(firstValue(dst.get(), want[i].tag), want[i].value);
        }
        EXPECT_EQ(get_camera_metadata_vendor_id(dst.get()), c.expectedVendor);
    }
    // Growing a buffer appends it into a new one: an empty buffer keeps its vendor too.
    MetadataPtr empty = allocateMetadata(0, 0);
    set_camera_metadata_vendor_id(empty.get(), 0x99);
    MetadataPtr grown = allocateMetadata(2, 16);
    ASSERT_EQ(append_camera_metadata(grown.get(), empty.get()), 0);
    EXPECT_EQ(get_camera_metadata_vendor_id(grown.get()), 0x99u);
}

// The vendor tag kVendorTag is int32 for buffers without a vendor id (the
// vendor tables) and byte for vendor id kByteVendor (the cache tables).
constexpr uint32_t kVendorTag = VENDOR_SECTION_START + 3;
constexpr metadata_vendor_id_t kByteVendor = 7;

// Returns -1 for any other tag, meaning it has no type here.
int appendVendorType(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? TYPE_INT32 : -1;
}
// The same tag is one byte per value here but four in the table above, so two values are 2 or 8
// bytes depending on the vendor id. That is why changing the id under an existing entry would
// misread its values.
int appendCacheType(uint32_t tag, metadata_vendor_id_t id) {
    return tag == kVendorTag && id == kByteVendor ? TYPE_BYTE : -1;
}

class MetadataAppendVendor : public ::testing::Test {
protected:
    void SetUp() override {
        vendorOps.get_tag_type = appendVendorType;
        cacheOps.get_tag_type = appendCacheType;
        ASSERT_EQ(set_camera_metadata_vendor_ops(&vendorOps), 0);
        ASSERT_EQ(set_camera_metadata_vendor_cache_ops(&cacheOps), 0);
    }
    // Both tables are registered by address and are members of the fixture, so they have to be
    // withdrawn before it is destroyed.
    void TearDown() override {
        set_camera_metadata_vendor_ops(nullptr);
        set_camera_metadata_vendor_cache_ops(nullptr);
    }

    // A buffer with vendor id `id` holding kVendorTag as typed under that id.
    static MetadataPtr withVendorEntry(metadata_vendor_id_t id) {
        MetadataPtr m = allocateMetadata(4, 64);
        // The id is set before the add because the add takes the tag's type from the id the buffer
        // has at that moment.
        set_camera_metadata_vendor_id(m.get(), id);
        // Eight bytes of data serve both types: as int32 the two values use them all, as byte only
        // the first two.
        const std::vector<uint8_t> v = valueBytes(TYPE_INT32, 2, 1);
        EXPECT_EQ(add_camera_metadata_entry(m.get(), kVendorTag, v.data(), 2), 0);
        return m;
    }

    vendor_tag_ops_t vendorOps{};
    vendor_tag_cache_ops_t cacheOps{};
};

// The result of an append is typed under one vendor id; an append that would
// retype an entry of either side is refused and leaves the destination as it
// was, and one that retypes nothing still works.
TEST_F(MetadataAppendVendor, AppendThatWouldRetypeAVendorEntryIsRefused) {
    const metadata_vendor_id_t kNone = CAMERA_METADATA_INVALID_VENDOR_ID;
    const struct {
        const char* what;
        metadata_vendor_id_t dstVendor;
        bool dstHasVendorEntry;
        metadata_vendor_id_t srcVendor;
        bool srcHasVendorEntry;
        int result;
    } cases[] = {
        {"destination entry retyped by the vendor id taken over", kNone, true, kByteVendor, true,
         -EINVAL},
        {"source entry retyped by the destination's vendor id", kByteVendor, true, kNone, true,
         -EINVAL},
        {"same vendor id on both sides", kByteVendor, true, kByteVendor, true, 0},
        {"neither side names a vendor", kNone, true, kNone, true, 0},
        {"vendor id taken over by a destination without vendor entries", kNone, false, kByteVendor,
         true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A row without a vendor entry gets a fresh buffer whose id is not set from dstVendor, so
        // dstVendor has to be kNone in such a row.
        MetadataPtr dst =
            c.dstHasVendorEntry ? withVendorEntry(c.dstVendor) : allocateMetadata(4, 64);
        MetadataPtr src =
            c.srcHasVendorEntry ? withVendorEntry(c.srcVendor) : allocateMetadata(4, 64);
        set_camera_metadata_vendor_id(src.get(), c.srcVendor);
        // A platform tag has the same type under every vendor id, so the vendor entry alone
        // decides the result. It also means a refused append has a second entry that must not slip
        // through.
        addBytes(src.get(), ANDROID_SHADING_MODE, 1, 9);
        const std::vector<uint8_t> before = bytesOf(dst.get());

        // In the first row the destination holds an int32 entry and would take over id 7, under
        // which that tag is byte, so the append is refused. In the last row the destination has
        // nothing to retype and adopts id 7.
        EXPECT_EQ(append_camera_metadata(dst.get(), src.get()), c.result);
        expectValid(dst.get());
        if (c.result != 0) {
            EXPECT_EQ(bytesOf(dst.get()), before);
        }
    }
}

TEST(MetadataBuffer, AppendWithoutRoomChangesNothing) {
    MetadataPtr src = allocateMetadata(2, 16);
    addBytes(src.get(), ANDROID_SHADING_MODE, 7, 30);
    addBytes(src.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, 1, 40);
    const struct {
        const char* what;
        size_t entries;
        size_t data;
    } cases[] = {{"entries", 2, 64}, {"data", 8, 7}};
    // The source needs two entries and 8 data bytes. With 2 entry slots, one already used, the
    // entries do not fit; with 7 data bytes the entries fit but the data does not. The
    // destination's own single byte sits in its entry and uses no data space.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataPtr dst = allocateMetadata(c.entries, c.data);
        addBytes(dst.get(), ANDROID_SHADING_AVAILABLE_MODES, 1, 1);
        const std::vector<uint8_t> before = bytesOf(dst.get());
        EXPECT_EQ(append_camera_metadata(dst.get(), src.get()), -ENOSPC);
        EXPECT_EQ(bytesOf(dst.get()), before);
    }
}

// A clone is compact, carries the entries, values, vendor id and sort order,
// and shares nothing with its source.
TEST(MetadataBuffer, CloneAndCopyAreIndependentAndCompact) {
    MetadataPtr src = allocateMetadata(10, 200);
    addBytes(src.get(), ANDROID_SHADING_MODE, 12, 30);
    addBytes(src.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, 3, 40);
    set_camera_metadata_vendor_id(src.get(), 9);
    ASSERT_EQ(sort_camera_metadata(src.get()), 0);

    MetadataPtr clone(clone_camera_metadata(src.get()));
    ASSERT_NE(clone, nullptr);
    const size_t compact = get_camera_metadata_compact_size(src.get());
    // Elements of uint64_t give the memory 8-byte alignment, and the extra one covers a size that
    // is not a multiple of 8.
    std::vector<uint64_t> memory(compact / 8 + 1);
    EXPECT_EQ(copy_camera_metadata(memory.data(), compact - 1, src.get()), nullptr);
    // The copy lives inside memory, so the vector has to outlast it and the copy is not freed on
    // its own.
    camera_metadata_t* copy = copy_camera_metadata(memory.data(), compact, src.get());
    ASSERT_NE(copy, nullptr);

    // Index 0 is aeAvailableModes after the sort. Once it is gone the shading entry moves to index
    // 0, and the update rewrites that one, so both source entries change before the copies are
    // read.
    delete_camera_metadata_entry(src.get(), 0);
    update_camera_metadata_entry(src.get(), 0, "zz", 2, nullptr);
    for (const camera_metadata_t* c : {static_cast<const camera_metadata_t*>(clone.get()),
                                       static_cast<const camera_metadata_t*>(copy)}) {
        expectValid(c);
        EXPECT_EQ(get_camera_metadata_size(c), compact);
        EXPECT_EQ(get_camera_metadata_entry_capacity(c), 2u);
        // The 12 shading bytes are padded to 16 and the 3 mode bytes stay in their entry, so 2
        // entries and 16 data bytes remain of the source's 10 and 200.
        EXPECT_EQ(get_camera_metadata_data_capacity(c), 16u);
        EXPECT_EQ(get_camera_metadata_vendor_id(c), 9u);
        EXPECT_EQ(firstValue(c, ANDROID_CONTROL_AE_AVAILABLE_MODES), 40);
        EXPECT_EQ(firstValue(c, ANDROID_SHADING_MODE), 30);
    }
    // The clone of a compact buffer is the same bytes.
    MetadataPtr again(clone_camera_metadata(clone.get()));
    EXPECT_EQ(bytesOf(again.get()), bytesOf(clone.get()));
}

TEST(MetadataBuffer, AbsentBufferIsEmptyAndRefusesChanges) {
    MetadataPtr good = allocateMetadata(2, 16);
    addBytes(good.get(), ANDROID_SHADING_MODE, 1, 1);
    const std::vector<uint8_t> before = bytesOf(good.get());
    const uint8_t value = 1;
    camera_metadata_entry_t e{};
    camera_metadata_ro_entry_t ro{};

    EXPECT_EQ(get_camera_metadata_size(nullptr), 0u);
    EXPECT_EQ(get_camera_metadata_compact_size(nullptr), 0u);
    EXPECT_EQ(get_camera_metadata_entry_count(nullptr), 0u);
    EXPECT_EQ(get_camera_metadata_entry_capacity(nullptr), 0u);
    EXPECT_EQ(get_camera_metadata_data_count(nullptr), 0u);
    EXPECT_EQ(get_camera_metadata_data_capacity(nullptr), 0u);
    // A search by tag treats an absent buffer like an empty one, while access by index, as below,
    // calls it an invalid argument.
    EXPECT_EQ(find_camera_metadata_entry(nullptr, ANDROID_SHADING_MODE, &e), -ENOENT);
    EXPECT_EQ(find_camera_metadata_ro_entry(nullptr, ANDROID_SHADING_MODE, &ro), -ENOENT);
    EXPECT_EQ(get_camera_metadata_entry(nullptr, 0, &e), -EINVAL);
    EXPECT_EQ(get_camera_metadata_ro_entry(nullptr, 0, &ro), -EINVAL);
    EXPECT_EQ(add_camera_metadata_entry(nullptr, ANDROID_SHADING_MODE, &value, 1), -EINVAL);
    EXPECT_EQ(update_camera_metadata_entry(nullptr, 0, &value, 1, &e), -EINVAL);
    EXPECT_EQ(delete_camera_metadata_entry(nullptr, 0), -EINVAL);
    // From here some calls are held only to failing, not to a particular error code.
    EXPECT_NE(append_camera_metadata(nullptr, good.get()), 0);
    EXPECT_NE(append_camera_metadata(good.get(), nullptr), 0);
    EXPECT_NE(sort_camera_metadata(nullptr), 0);
    EXPECT_LT(validate_camera_metadata_structure(nullptr, nullptr), 0);
    EXPECT_EQ(clone_camera_metadata(nullptr), nullptr);
    EXPECT_EQ(get_camera_metadata_vendor_id(nullptr), CAMERA_METADATA_INVALID_VENDOR_ID);
    // These two return nothing; the check is that they come back at all.
    set_camera_metadata_vendor_id(nullptr, 5);
    free_camera_metadata(nullptr);
    EXPECT_EQ(bytesOf(good.get()), before);

    // Tag lookups fall back to the global tables.
    EXPECT_EQ(get_local_camera_metadata_tag_type(ANDROID_SHADING_MODE, nullptr), TYPE_BYTE);
    EXPECT_STREQ(get_local_camera_metadata_tag_name(ANDROID_SHADING_MODE, nullptr), "mode");
    EXPECT_STREQ(get_local_camera_metadata_section_name(ANDROID_SHADING_MODE, nullptr),
                 "android.shading");
}

}  // namespace
}  // namespace camdev34::test
