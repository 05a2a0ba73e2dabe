// SPDX-License-Identifier: Apache-2.0
// Validation of untrusted buffers: a good buffer corrupted field by field.
#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "platform/camera_metadata/camera_metadata_internal.h"
#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

using camera_metadata_impl::Entry;

// A good buffer with inline and out-of-line entries and spare room.
MetadataPtr goodBuffer() {
    MetadataPtr m = allocateMetadata(6, 96);
    const struct {
        uint8_t type;
        size_t count;
    } adds[] = {{TYPE_BYTE, 1}, {TYPE_INT32, 3}, {TYPE_RATIONAL, 2}, {TYPE_DOUBLE, 1}};
    for (const auto& a : adds) {
        const std::vector<uint8_t> v = valueBytes(a.type, a.count, 5);
        EXPECT_EQ(add_camera_metadata_entry(m.get(), kTagOfType[a.type], v.data(), a.count), 0);
    }
    return m;
}

Entry* entryAt(camera_metadata_t* m, size_t i) {
    return camera_metadata_impl::entries(m) + i;
}

TEST(MetadataValidation, GoodBuffersPass) {
    MetadataPtr m = goodBuffer();
    const size_t size = get_camera_metadata_size(m.get());
    const size_t larger = size + 100;
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), &size), 0);
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), &larger), 0);
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), nullptr), 0);
    ASSERT_EQ(sort_camera_metadata(m.get()), 0);
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), &size), 0);
    // Tags the library does not know are accepted with any type.
    MetadataPtr unknown = goodBuffer();
    entryAt(unknown.get(), 1)->tag = ANDROID_CONTROL_END;
    entryAt(unknown.get(), 2)->tag = VENDOR_SECTION_START;
    EXPECT_EQ(validate_camera_metadata_structure(unknown.get(), &size), 0);
    MetadataPtr empty = allocateMetadata(0, 0);
    EXPECT_EQ(validate_camera_metadata_structure(empty.get(), nullptr), 0);
}

// Each case breaks one field of the good buffer; validation must refuse it.
TEST(MetadataValidation, EveryCorruptFieldIsRefused) {
    using Corrupt = std::function<void(camera_metadata_t*, size_t & expected)>;
    const struct {
        const char* what;
        Corrupt corrupt;
    } cases[] = {
        {"format version", [](camera_metadata_t* m, size_t&) { m->version += 1; }},
        {"unknown flag", [](camera_metadata_t* m, size_t&) { m->flags |= 1u << 7; }},
        {"reserved field", [](camera_metadata_t* m, size_t&) { m->reserved = 1; }},
        {"size below the header", [](camera_metadata_t* m, size_t&) { m->size = 47; }},
        {"size above expected", [](camera_metadata_t* m, size_t&) { m->size += 8; }},
        {"expected size below the header", [](camera_metadata_t*, size_t& e) { e = 47; }},
        {"expected size below the claimed size", [](camera_metadata_t*, size_t& e) { e -= 1; }},
        {"entry count above capacity",
         [](camera_metadata_t* m, size_t&) { m->entry_count = m->entry_capacity + 1; }},
        {"data count above capacity",
         [](camera_metadata_t* m, size_t&) { m->data_count = m->data_capacity + 8; }},
        {"entry array misaligned", [](camera_metadata_t* m, size_t&) { m->entries_offset += 4; }},
        {"entry array over the header",
         [](camera_metadata_t* m, size_t&) { m->entries_offset = 0; }},
        {"entry array over the data area",
         [](camera_metadata_t* m, size_t&) { m->entry_capacity += 1; }},
        {"entry capacity overflowing 32 bits",
         [](camera_metadata_t* m, size_t&) { m->entry_capacity = UINT32_MAX; }},
        {"data area misaligned", [](camera_metadata_t* m, size_t&) { m->data_offset += 4; }},
        {"data area past the end", [](camera_metadata_t* m, size_t&) { m->data_capacity += 1; }},
        {"data area offset overflowing 32 bits",
         [](camera_metadata_t* m, size_t&) { m->data_offset = UINT32_MAX - 7; }},
        {"entry type past the last",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 0)->type = NUM_TYPES; }},
        {"entry type 255", [](camera_metadata_t* m, size_t&) { entryAt(m, 2)->type = 0xff; }},
        {"entry type differs from its tag's",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 3)->type = TYPE_INT64; }},
        {"tag of another type",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 1)->tag = ANDROID_SHADING_MODE; }},
        {"values misaligned",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 2)->data.offset += 4; }},
        {"values overlapping the previous",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 2)->data.offset -= 8; }},
        {"values past the used data",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 3)->data.offset += 8; }},
        {"values far outside the buffer",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 3)->data.offset = 0xfffffff8u; }},
        {"count running past the used data",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 3)->count = 2; }},
        {"huge count", [](camera_metadata_t* m, size_t&) { entryAt(m, 1)->count = UINT32_MAX; }},
        {"out-of-line values turned inline",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 1)->count = 1; }},
        {"inline values turned out-of-line",
         [](camera_metadata_t* m, size_t&) { entryAt(m, 0)->count = 5; }},
        {"used data beyond the values", [](camera_metadata_t* m, size_t&) { m->data_count += 8; }},
        {"sorted flag on unsorted entries",
         [](camera_metadata_t* m, size_t&) { m->flags |= camera_metadata_impl::kFlagSorted; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataPtr m = goodBuffer();
        size_t expected = get_camera_metadata_size(m.get());
        c.corrupt(m.get(), expected);
        EXPECT_LT(validate_camera_metadata_structure(m.get(), &expected), 0);
    }
}

/*
 * A buffer with a tag index: room for 12 entries, 10 of them used, two with
 * one tag. The tags take one value of up to four bytes each.
 */
MetadataPtr indexedBuffer() {
    MetadataPtr m = allocateMetadata(12, 0);
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t value = i;
        const uint32_t first = ANDROID_CONTROL_AE_ANTIBANDING_MODE;
        const uint32_t tag = i == 9 ? first : first + i;
        EXPECT_EQ(add_camera_metadata_entry(m.get(), tag, &value, 1), 0);
    }
    return m;
}

camera_metadata_impl::IndexSlot* slotOf(camera_metadata_t* m, uint32_t tag) {
    const camera_metadata_impl::IndexSlot* slot = camera_metadata_impl::probeIndex(m, tag);
    return const_cast<camera_metadata_impl::IndexSlot*>(slot);
}

/* The first free slot of the index. */
camera_metadata_impl::IndexSlot* freeSlot(camera_metadata_t* m) {
    camera_metadata_impl::IndexSlot* slots = camera_metadata_impl::indexSlots(m);
    return std::find(slots, slots + m->index_capacity, 0u);
}

// A tag index that would make a search miss an entry, find a later one of
// equal tags, or name an entry that is not there, is refused like any other
// corruption, and so is an index placed where it overlaps another area.
TEST(MetadataValidation, EveryCorruptTagIndexIsRefused) {
    using Corrupt = std::function<void(camera_metadata_t*)>;
    const uint32_t first = ANDROID_CONTROL_AE_ANTIBANDING_MODE;
    const struct {
        const char* what;
        Corrupt corrupt;
    } cases[] = {
        {"slot of an entry cleared", [&](camera_metadata_t* m) { *slotOf(m, first + 3) = 0; }},
        {"slot naming the later of equal tags",
         [&](camera_metadata_t* m) {
             *slotOf(m, first) = camera_metadata_impl::makeSlot(first, 9);
         }},
        {"slot naming an entry past the count",
         [&](camera_metadata_t* m) {
             *freeSlot(m) = camera_metadata_impl::makeSlot(first + 20, m->entry_count);
         }},
        {"slot whose fingerprint is not its entry's tag's",
         [&](camera_metadata_t* m) { *slotOf(m, first + 4) ^= 1u << 20; }},
        {"second slot for a tag",
         [&](camera_metadata_t* m) {
             *freeSlot(m) = camera_metadata_impl::makeSlot(first + 3, 3);
         }},
        {"entry retagged behind the index' back",
         [](camera_metadata_t* m) {
             // A tag the library does not know (any type goes), whose probe
             // does not pass the entry's slot.
             uint32_t& tag = camera_metadata_impl::entries(m)[2].tag;
             tag = ANDROID_CONTROL_END;
             while (*slotOf(m, tag) != 0) {
                 ++tag;
             }
         }},
        {"slot count not a power of two", [](camera_metadata_t* m) { m->index_capacity -= 8; }},
        {"slot count below twice the entry room",
         [](camera_metadata_t* m) { m->index_capacity /= 2; }},
        {"index over the entries", [](camera_metadata_t* m) { m->index_offset -= 8; }},
        {"index over the data area", [](camera_metadata_t* m) { m->index_offset += 8; }},
        {"index misaligned", [](camera_metadata_t* m) { m->index_offset += 4; }},
    };
    MetadataPtr good = indexedBuffer();
    ASSERT_NE(good->index_capacity, 0u);
    const size_t size = get_camera_metadata_size(good.get());
    ASSERT_EQ(validate_camera_metadata_structure(good.get(), &size), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataPtr m = indexedBuffer();
        c.corrupt(m.get());
        EXPECT_LT(validate_camera_metadata_structure(m.get(), &size), 0);
    }
}

// An entry count past the capacity over zero bytes: the extra "entry" read
// from the zero-filled data area looks like a well-formed inline entry of tag
// 0, so only the count check itself can refuse the buffer.
TEST(MetadataValidation, EntryCountAboveCapacityIsRefusedOverZeroBytes) {
    MetadataPtr m = allocateMetadata(1, 32);
    const uint8_t value = 1;
    ASSERT_EQ(add_camera_metadata_entry(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, &value, 1), 0);
    const size_t size = get_camera_metadata_size(m.get());
    ASSERT_EQ(validate_camera_metadata_structure(m.get(), &size), 0);
    m->entry_count = m->entry_capacity + 1;
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), &size), -EINVAL);
    EXPECT_EQ(validate_camera_metadata_structure(m.get(), nullptr), -EINVAL);
}

TEST(MetadataValidation, MisalignedBufferIsRefused) {
    MetadataPtr m = goodBuffer();
    const size_t size = get_camera_metadata_size(m.get());
    std::vector<uint64_t> memory(size / 8 + 2);
    uint8_t* shifted = reinterpret_cast<uint8_t*>(memory.data()) + 4;
    memcpy(shifted, m.get(), size);
    EXPECT_LT(
        validate_camera_metadata_structure(reinterpret_cast<camera_metadata_t*>(shifted), &size),
        0);
}

// A buffer cut short anywhere, in memory of exactly that length, is refused
// without a read past its end (AddressSanitizer watches the heap block).
TEST(MetadataValidation, TruncatedBuffersAreRefusedWithoutOverreads) {
    MetadataPtr m = goodBuffer();
    const size_t size = get_camera_metadata_size(m.get());
    for (size_t length = 0; length < size; ++length) {
        SCOPED_TRACE(length);
        void* cut = malloc(length == 0 ? 1 : length);
        memcpy(cut, m.get(), length);
        EXPECT_LT(validate_camera_metadata_structure(static_cast<camera_metadata_t*>(cut), &length),
                  0);
        free(cut);
    }
}

}  // namespace
}  // namespace camdev34::test
