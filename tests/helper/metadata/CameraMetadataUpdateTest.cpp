// SPDX-License-Identifier: Apache-2.0
// The container's updates: growth, overflowing sizes, types, sources inside
// its own buffer, erase and append.
#include "helper/metadata/CameraMetadata.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/metadata/CameraMetadataFixture.h"

namespace android::hardware::camera::common::helper {
namespace {

// 10 entries in room for 12, 96 data bytes in room for 100.
camera_metadata_t* nearlyFullBuffer() {
    // The order matters: the first six tags get 16 values and the last four get one. The growth
    // test relies on this when it expects 16 values under kByteTag, the first tag, and a single 1
    // under the shading tag, the ninth.
    static const uint32_t tags[10] = {ANDROID_CONTROL_AE_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AF_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AVAILABLE_SCENE_MODES,
                                      ANDROID_CONTROL_AWB_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AE_LOCK_AVAILABLE,
                                      ANDROID_CONTROL_AWB_LOCK_AVAILABLE,
                                      ANDROID_CONTROL_AVAILABLE_MODES,
                                      ANDROID_REQUEST_AVAILABLE_CAPABILITIES,
                                      ANDROID_SHADING_AVAILABLE_MODES,
                                      ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES};
    static const uint8_t values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The room left over is two entries and 4 data bytes, which is what the cases of the growth
    // test are measured against. The caller owns the returned buffer and hands it to a
    // CameraMetadata.
    camera_metadata_t* buffer = allocate_camera_metadata(12, 100);
    for (size_t i = 0; i < 10; ++i) {
        // Six entries of 16 bytes fill 96 bytes of data; four single bytes take none.
        if (add_camera_metadata_entry(buffer, tags[i], values, i < 6 ? 16 : 1) != 0) {
            free_camera_metadata(buffer);
            return nullptr;
        }
    }
    return buffer;
}

TEST_F(CameraMetadataTest, GrowthDoublesTheNeedOnlyWhenItExceedsTheRoom) {
    // Entries and data are judged separately: the count in use plus the extra is compared with the
    // capacity, and only the one that does not fit is replaced by twice the sum. With 3 more
    // entries, 10 + 3 = 13 exceeds 12 and gives 26, while the data capacity stays at 100.
    struct Case {
        size_t extraEntries;
        size_t extraData;
        Capacity grown;
    };
    // Columns: extraEntries, extraData, grown.
    const Case cases[] = {
        {1, 12, {12, 216}},  // 108 bytes exceed 100: twice the need
        {1, 4, {12, 100}},   // exactly 100 bytes fit
        {2, 0, {12, 100}},   // exactly 12 entries fit
        {3, 0, {26, 100}},   // twice the 13 entries needed, not twice the room
        {0, 0, {12, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.extraEntries << " entries, " << c.extraData << " bytes");
        CameraMetadata metadata(nearlyFullBuffer());
        const camera_metadata_t* before = heldBufferOf(metadata);
        // The expected capacities are computed from these two counts, so a change in how the
        // entries are packed should stop the test here instead of in a confusing mismatch below.
        ASSERT_EQ(10u, get_camera_metadata_entry_count(before));
        ASSERT_EQ(96u, get_camera_metadata_data_count(before));

        EXPECT_EQ(OK, metadata.resizeIfNeeded(c.extraEntries, c.extraData));

        EXPECT_EQ(c.grown, capacityOf(metadata));
        // Both sides must agree: a capacity that is still {12, 100} means the very same buffer,
        // and any other capacity means a new one. This rules out needless reallocation, which
        // would invalidate pointers into the buffer.
        EXPECT_EQ(c.grown == (Capacity{12, 100}), heldBufferOf(metadata) == before);
        EXPECT_EQ(10u, metadata.entryCount());
        // The two entries checked are stored differently, 16 values in the data section and a
        // single byte within the entry itself, so both kinds have to survive the move to a larger
        // buffer.
        EXPECT_EQ(16u, metadata.find(kByteTag).count);
        EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, ANDROID_SHADING_AVAILABLE_MODES));
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, UpdateReservesOneEntryAndTheValuesRoom) {
    // The first update of an Empty container asks for twice what it needs.
    CameraMetadata metadata;
    const int32_t keys[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(OK, metadata.update(kInt32Tag, keys, 5));
    // Five int32 values are 20 bytes, which the library rounds up to 24 for alignment. With one
    // entry needed, the doubled capacity is 2 entries and 48 bytes. Values of 4 bytes or fewer
    // would need no data room at all, hence the assertion that this size is above zero.
    const size_t keyBytes = calculate_camera_metadata_entry_data_size(TYPE_INT32, 5);
    ASSERT_GT(keyBytes, 0u);
    EXPECT_EQ((Capacity{2, 2 * keyBytes}), capacityOf(metadata));

    // Overwriting a present tag still reserves a new entry first.
    CameraMetadata full(allocate_camera_metadata(1, 0));
    const uint8_t byte = 1;
    ASSERT_EQ(OK, full.update(kByteTag, &byte, 1));
    ASSERT_EQ((Capacity{1, 0}), capacityOf(full));
    ASSERT_EQ(OK, full.update(kByteTag, &byte, 1));
    EXPECT_EQ((Capacity{4, 0}), capacityOf(full));
    EXPECT_EQ(1u, full.entryCount());
}

TEST_F(CameraMetadataTest, FailedGrowthEmptiesTheContainer) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    // Twice this is half the address space: no allocation can succeed.
    EXPECT_EQ(NO_MEMORY, metadata.resizeIfNeeded(0, SIZE_MAX / 4));
    EXPECT_EQ(nullptr, heldBufferOf(metadata));
    EXPECT_EQ(Texts{"resizeIfNeeded: Can't allocate larger metadata buffer"}, logged());
}

// Sizes that overflow are refused before anything is allocated or read, and
// the held buffer is kept.
TEST_F(CameraMetadataTest, OverflowingSizesFailWithoutTouchingTheBuffer) {
    // updateImpl prints the full tag name and the number in hexadecimal, while the type mismatch
    // messages further down use the short name and decimal: 10013 here is the same tag as 65555
    // there.
    const std::string unableBytes =
        "updateImpl: Unable to update metadata entry android.control.aeAvailableModes (10013): ";
    const std::string unableInt32s =
        "updateImpl: Unable to update metadata entry android.request.availableRequestKeys "
        "(c000d): ";
    const std::string noRoom = "resizeIfNeeded: Can't allocate larger metadata buffer";
    // The arrays hold only four elements while the cases claim vastly more, so an update that
    // began to copy would run far past their end. The sizes must be refused before the values are
    // read.
    const uint8_t bytes[4] = {};
    const int32_t int32s[4] = {};
    // The counts are chosen so that unchecked arithmetic would wrap to a harmless-looking zero.
    // With a 64-bit size_t, SIZE_MAX / 4 + 1 is 2^62, and four bytes for each gives 2^64, which
    // wraps to 0; SIZE_MAX / 2 + 1 wraps to 0 when doubled; and SIZE_MAX entries plus the one
    // already present is 0 as well. A wrapped size would pass as fitting the room.
    struct Case {
        const char* name;
        std::function<status_t(CameraMetadata&)> run;
        status_t status;
        Texts messages;
    };
    // Columns: name, run, status, messages.
    const Case cases[] = {
        {"bytes",
         [&](auto& m) { return m.update(kByteTag, bytes, SIZE_MAX); },
         BAD_VALUE,
         {unableBytes + "Invalid argument (-22)"}},
        {"int32 count times four",
         [&](auto& m) { return m.update(kInt32Tag, int32s, SIZE_MAX / 4 + 1); },
         BAD_VALUE,
         {unableInt32s + "Invalid argument (-22)"}},
        {"entries", [](auto& m) { return m.resizeIfNeeded(SIZE_MAX, 0); }, NO_MEMORY, {noRoom}},
        {"doubled data",
         [](auto& m) { return m.resizeIfNeeded(0, SIZE_MAX / 2 + 1); },
         NO_MEMORY,
         {noRoom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraMetadata metadata = withBytes({1, 2, 3});
        const camera_metadata_t* before = heldBufferOf(metadata);
        log.clear();
        EXPECT_EQ(c.status, c.run(metadata));
        EXPECT_EQ(c.messages, logged());
        // The address is compared as well as the bytes, because a refusal must come before the old
        // buffer is given up.
        EXPECT_EQ(before, heldBufferOf(metadata));
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(metadata, kByteTag));
    }

    // Without a held buffer nothing is in use, so the count itself does not wrap; only its
    // doubling does. The container has to remain without a buffer.
    CameraMetadata empty;
    EXPECT_EQ(NO_MEMORY, empty.resizeIfNeeded(SIZE_MAX / 2 + 1, 0));
    EXPECT_EQ(nullptr, heldBufferOf(empty));
}

TEST_F(CameraMetadataTest, UpdateRefusesDataFromInsideItsOwnBuffer) {
    // The refused range begins one byte after the start of the buffer and reaches through its last
    // byte, so the cases stand at both edges. The start itself is let through.
    struct Case {
        const char* name;
        size_t offset;
        bool fromEnd;  // offset back from the buffer's end, else from its start
        status_t status;
    };
    // Columns: name, offset, fromEnd, status.
    const Case cases[] = {
        {"start", 0, false, OK},
        {"one byte past the start", 1, false, INVALID_OPERATION},
        {"last byte", 1, true, INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room enough that the update does not grow (and free) the buffer.
        CameraMetadata metadata(allocate_camera_metadata(4, 64));
        const uint8_t first = 1;
        ASSERT_EQ(OK, metadata.update(kByteTag, &first, 1));
        const camera_metadata_t* buffer = heldBufferOf(metadata);
        // get_camera_metadata_size gives the size of the whole allocation, so an offset of 1 from
        // the end names its last byte, whatever the layout inside.
        const size_t offset = c.fromEnd ? get_camera_metadata_size(buffer) - c.offset : c.offset;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer) + offset;
        log.clear();

        EXPECT_EQ(c.status, metadata.update(kOtherByteTag, data, 1));

        EXPECT_EQ(c.status == OK, metadata.exists(kOtherByteTag));
        // This holds for the accepted case too: one entry is present and one is added, which fits
        // the room of 4, and a single byte needs no data room.
        EXPECT_EQ(buffer, heldBufferOf(metadata));
        EXPECT_EQ(c.status == OK
                      ? Texts{}
                      : Texts{"updateImpl: Update attempted with data from the same metadata "
                              "buffer!"},
                  logged());
    }

    // An entry of the container's own buffer is the usual way to get there.
    CameraMetadata metadata = withBytes({1, 2, 3, 4, 5, 6, 7, 8});
    // as_const selects the find that returns a read-only entry, the form that update accepts.
    // Changing only the tag turns it into a request to store the same values under another tag.
    camera_metadata_ro_entry_t own = std::as_const(metadata).find(kByteTag);
    own.tag = kOtherByteTag;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(own));
    EXPECT_FALSE(metadata.exists(kOtherByteTag));
}

// The guard lets data at the buffer's very first byte through on purpose;
// when the update then grows the buffer, the values must not be read from
// the freed one.
TEST_F(CameraMetadataTest, UpdateFromTheBuffersFirstByteThatGrowsKeepsTheValues) {
    // Room for a single entry makes growth certain: the second update needs 1 + 1 = 2 entries and
    // 16 bytes of data, and neither fits.
    CameraMetadata metadata(allocate_camera_metadata(1, 0));
    const uint8_t first = 1;
    ASSERT_EQ(OK, metadata.update(kByteTag, &first, 1));
    const camera_metadata_t* buffer = heldBufferOf(metadata);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer);
    // The bytes at the start of the buffer are its own header, which serves as arbitrary data
    // here. They are copied before the update because data dangles once the buffer has been
    // replaced.
    const std::vector<uint8_t> expected(data, data + 16);
    log.clear();

    EXPECT_EQ(OK, metadata.update(kOtherByteTag, data, expected.size()));

    // A changed address confirms that the growth took place; without it the comparison of values
    // below would prove nothing about reading from the old buffer.
    EXPECT_NE(buffer, heldBufferOf(metadata));
    EXPECT_EQ(expected, bytesOf(metadata, kOtherByteTag));
    EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, kByteTag));
    EXPECT_EQ(Texts{}, logged());
}

// All 36 pairs of value type and tag type are tried. The six in which both agree must store two
// values, and the other thirty must store nothing and log one line.
TEST_F(CameraMetadataTest, TypedUpdatesRequireTheTagsOwnType) {
    for (int given = 0; given < NUM_TYPES; ++given) {
        for (int declared = 0; declared < NUM_TYPES; ++declared) {
            SCOPED_TRACE(testing::Message() << "given " << given << ", declared " << declared);
            CameraMetadata metadata;
            // The vendor table registered in SetUp declares the tag kVendorTag + n with type n, so
            // adding the declared type picks a tag of exactly that type.
            const uint32_t tag = kVendorTag + declared;
            log.clear();
            const status_t res = updateAs(metadata, given, tag);
            if (given == declared) {
                EXPECT_EQ(OK, res);
                EXPECT_EQ(2u, metadata.find(tag).count);
                EXPECT_TRUE(logged().empty());
                continue;
            }
            EXPECT_EQ(INVALID_OPERATION, res);
            EXPECT_FALSE(metadata.exists(tag));
            // decimal prints the tag as a signed number. Vendor tags have the top bit set, so the
            // first of them, 0x80000000, appears as -2147483648. The message ends with a space,
            // which the comparison includes.
            EXPECT_EQ(Texts{std::string("Mismatched tag type when updating entry ") +
                            kVendorTagNames[declared] + " (" + decimal(tag) + ") of type " +
                            camera_metadata_type_names[declared] + "; got type " +
                            camera_metadata_type_names[given] + " data instead "},
                      logged());
        }
    }
}

TEST_F(CameraMetadataTest, MismatchedUpdateLeavesTheEntryUnchanged) {
    CameraMetadata metadata;
    const int32_t key = 7;
    ASSERT_EQ(OK, metadata.update(kInt32Tag, &key, 1));
    const uint8_t byte = 1;
    // The type check has to come before anything is written: storing one byte under an int32 tag
    // would leave an entry whose declared type and contents disagree.
    EXPECT_EQ(INVALID_OPERATION, metadata.update(kInt32Tag, &byte, 1));
    EXPECT_EQ(std::vector<int32_t>{7}, int32sOf(metadata, kInt32Tag));
    EXPECT_EQ(Texts{"Mismatched tag type when updating entry availableRequestKeys (786445) of "
                    "type int32; got type byte data instead "},
              logged());
}

TEST_F(CameraMetadataTest, UnknownTagsAndTypesAreRefused) {
    CameraMetadata metadata;
    const uint8_t byte = 1;
    // The same unknown tag gives two different statuses. The typed update looks up the tag's type
    // first and stops with INVALID_OPERATION, while updateImpl, called directly, skips that check
    // and reports BAD_VALUE from its own lookup.
    EXPECT_EQ(INVALID_OPERATION, metadata.update(kUnknownTag, &byte, 1));
    EXPECT_EQ(BAD_VALUE, metadata.updateImpl(kUnknownTag, &byte, 1));

    // An entry of a type outside the six (from a corrupt or foreign source).
    camera_metadata_ro_entry_t entry{};
    entry.tag = kByteTag;
    // This type is beyond the end of the table of type names, so the message must say "unknown"
    // and not index the table with it. Tag, count and data are valid, which leaves the type as the
    // only reason to refuse.
    entry.type = NUM_TYPES + 1;
    entry.count = 1;
    entry.data.u8 = &byte;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(entry));

    EXPECT_TRUE(metadata.isEmpty());
    EXPECT_EQ((Texts{"Update metadata entry: Unknown tag " + decimal(kUnknownTag),
                     "updateImpl: Tag " + decimal(kUnknownTag) + " not found",
                     "Mismatched tag type when updating entry aeAvailableModes (65555) of type "
                     "byte; got type unknown data instead "}),
              logged());
}

TEST_F(CameraMetadataTest, StringAndVectorForms) {
    CameraMetadata metadata;
    // The string form stores the terminating zero as well, so "abc" takes four bytes. A reader of
    // this tag depends on it to tell where one id ends and the next begins.
    ASSERT_EQ(OK, metadata.update(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, String8("abc")));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', '\0'}),
              bytesOf(metadata, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS));

    Vector<int32_t> keys;
    keys.add(4);
    keys.add(5);
    keys.add(6);
    ASSERT_EQ(OK, metadata.update(kInt32Tag, keys));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(metadata, kInt32Tag));
}

TEST_F(CameraMetadataTest, EraseRemovesAndAbsentTagIsFine) {
    CameraMetadata empty;
    // Erasing succeeds when there is nothing to erase, both here, where no buffer is held at all,
    // and below, where a buffer exists but lacks the tag.
    EXPECT_EQ(OK, empty.erase(kByteTag));

    CameraMetadata metadata = withBytes({1, 2, 3});
    EXPECT_EQ(OK, metadata.erase(kInt32Tag));
    EXPECT_EQ(OK, metadata.erase(kByteTag));
    EXPECT_FALSE(metadata.exists(kByteTag));
    // An absent tag is reported as a count of 0 with a null pointer and not as an error, so
    // callers have to check the count before reading the data.
    const camera_metadata_ro_entry_t gone = std::as_const(metadata).find(kByteTag);
    EXPECT_EQ(0u, gone.count);
    EXPECT_EQ(nullptr, gone.data.u8);
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, AppendCopiesEntriesAndRefusesAnAbsentSource) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    CameraMetadata source;
    const int32_t keys[3] = {4, 5, 6};
    ASSERT_EQ(OK, source.update(kInt32Tag, keys, 3));
    // The entries are copied: source still holds its own afterwards, and what metadata had before
    // stays beside them.
    EXPECT_EQ(OK, metadata.append(source));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(metadata, kInt32Tag));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(metadata, kByteTag));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(source, kInt32Tag));

    CameraMetadata empty;
    // A source that holds no buffer is an error, not an append of nothing. The two entries
    // gathered so far have to survive it.
    EXPECT_NE(OK, metadata.append(empty));
    EXPECT_EQ(2u, metadata.entryCount());
    // An Empty destination grows (to no room at all) and still fails.
    EXPECT_NE(OK, empty.append(empty));
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(CameraMetadataTest, AppendFromItselfDoesNotReadTheFreedBuffer) {
    CameraMetadata metadata(allocate_camera_metadata(1, 0));
    const uint8_t byte = 1;
    ASSERT_EQ(OK, metadata.update(kByteTag, &byte, 1));
    // The growth this needs replaces the buffer that is also the source.
    EXPECT_NE(OK, metadata.append(metadata));
    EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, kByteTag));
}

// kVendorTag + TYPE_INT32 is byte for the buffers of vendor id kByteVendor.
constexpr metadata_vendor_id_t kByteVendor = 7;
// The same tag has two types depending on the vendor id: int32 by the table from SetUp, which
// serves buffers without an id, and byte by this function for kByteVendor. Other combinations
// yield -1, meaning no such tag.
int cacheTagType(uint32_t tag, metadata_vendor_id_t id) {
    return tag == kVendorTag + TYPE_INT32 && id == kByteVendor ? TYPE_BYTE : -1;
}

TEST_F(CameraMetadataTest, AppendThatWouldRetypeAVendorEntryFailsAndKeepsTheEntries) {
    vendor_tag_cache_ops_t cacheOps{};
    cacheOps.get_tag_type = cacheTagType;
    ASSERT_EQ(0, set_camera_metadata_vendor_cache_ops(&cacheOps));
    CameraMetadata metadata;
    const int32_t values[2] = {5, 6};
    // The two int32 values occupy 8 bytes in the data section. Under the type byte, a count of 2
    // would mean two bytes within the entry itself, so the stored offset would be taken for
    // values.
    ASSERT_EQ(OK, metadata.update(kVendorTag + TYPE_INT32, values, 2));
    // The source has no entries; its vendor id is all it could bring to the destination. That
    // isolates the conflict, since no copied entry can be the cause of the failure.
    CameraMetadata source(allocate_camera_metadata(1, 8));
    const camera_metadata_t* raw = heldBufferOf(source);
    set_camera_metadata_vendor_id(const_cast<camera_metadata_t*>(raw), kByteVendor);

    EXPECT_NE(OK, metadata.append(source));

    const camera_metadata_t* buffer = heldBufferOf(metadata);
    // The validation compares the buffer with the size given here and checks the entries against
    // the types their tags have under the buffer's vendor id. It would fail if the append had left
    // kByteVendor behind.
    const size_t size = get_camera_metadata_size(buffer);
    EXPECT_EQ(0, validate_camera_metadata_structure(buffer, &size));
    // The destination must still be without a vendor id, since adopting the source's would change
    // the type of the entry it already holds.
    EXPECT_EQ(CAMERA_METADATA_INVALID_VENDOR_ID, get_camera_metadata_vendor_id(buffer));
    EXPECT_EQ((std::vector<int32_t>{5, 6}), int32sOf(metadata, kVendorTag + TYPE_INT32));
}

}  // namespace
}  // namespace android::hardware::camera::common::helper
