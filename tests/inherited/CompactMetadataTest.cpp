// SPDX-License-Identifier: Apache-2.0
// The compact form of a metadata buffer written in pieces straight from the buffer: what a
// reader takes out of the queue is, byte for byte, what copy_camera_metadata makes of the
// buffer, and the library accepts it; a queue without the room gets nothing.

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "inherited/CompactMetadata.h"
#include "support/CaseName.h"

namespace camdev34::test {
namespace {

using android::hardware::kSynchronizedReadWrite;
using android::hardware::MessageQueue;
using android::hardware::camera::device::V3_2::implementation::CompactPieces;
using Queue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

/** One buffer: its room, what it holds, and whether its compact form comes in pieces. */
struct PiecesCase {
    const char* name;
    size_t entryCapacity;
    size_t dataCapacity;
    size_t int32Entries;  // entries of ANDROID_REQUEST_ID with int32Values values each
    size_t int32Values;
    bool withInlineEntries;     // plus a byte entry, whose value lives in the entry itself
    bool withOutOfLineEntries;  // plus an int64 and a double entry, which take data room
    bool sorted;
    bool vendorId;
    /** False when the compact form's tag index has another size than the buffer's. */
    bool splits;
};

class CompactPiecesTest : public ::testing::TestWithParam<PiecesCase> {
public:
    void TearDown() override { free_camera_metadata(buffer); }

    /** The buffer of the case, filled as it asks. */
    void build(const PiecesCase& c) {
        buffer = allocate_camera_metadata(c.entryCapacity, c.dataCapacity);
        ASSERT_NE(buffer, nullptr);
        std::vector<int32_t> values(c.int32Values, 5);
        for (size_t i = 0; i < c.int32Entries; ++i) {
            values[0] = static_cast<int32_t>(i);
            ASSERT_EQ(
                add_camera_metadata_entry(buffer, ANDROID_REQUEST_ID, values.data(), values.size()),
                0);
        }
        if (c.withInlineEntries) {
            const uint8_t mode = 1;
            ASSERT_EQ(add_camera_metadata_entry(buffer, ANDROID_CONTROL_AE_MODE, &mode, 1), 0);
        }
        if (c.withOutOfLineEntries) {
            const int64_t exposure = 33'000'000;
            const double gps[3] = {1.5, 2.5, 3.5};
            ASSERT_EQ(add_camera_metadata_entry(buffer, ANDROID_SENSOR_EXPOSURE_TIME, &exposure, 1),
                      0);
            ASSERT_EQ(add_camera_metadata_entry(buffer, ANDROID_JPEG_GPS_COORDINATES, gps, 3), 0);
        }
        if (c.sorted) {
            ASSERT_EQ(sort_camera_metadata(buffer), 0);
        }
        if (c.vendorId) {
            set_camera_metadata_vendor_id(buffer, 0x1234'5678'9abcULL);
        }
    }

    /** The library's compact copy of the buffer. */
    std::vector<uint8_t> compactCopy() const {
        const size_t size = get_camera_metadata_compact_size(buffer);
        std::vector<uint64_t> room((size + 7) / 8);
        const camera_metadata_t* copy =
            copy_camera_metadata(room.data(), room.size() * sizeof(uint64_t), buffer);
        EXPECT_NE(copy, nullptr);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(room.data());
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    camera_metadata_t* buffer = nullptr;
};

TEST_P(CompactPiecesTest, QueueHoldsTheLibrarysCompactCopy) {
    const PiecesCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build(c));
    CompactPieces pieces;
    ASSERT_EQ(pieces.split(buffer), c.splits);
    if (!c.splits) {
        return;
    }
    const std::vector<uint8_t> expected = compactCopy();
    ASSERT_EQ(pieces.size(), expected.size());

    // A queue that already holds something, so that the pieces also wrap around its end.
    Queue queue(expected.size() + 24);
    ASSERT_TRUE(queue.isValid());
    const uint8_t filler[24] = {};
    ASSERT_TRUE(queue.write(filler, sizeof(filler)));
    uint8_t drained[24];
    ASSERT_TRUE(queue.read(drained, sizeof(drained)));
    ASSERT_TRUE(pieces.writeTo(queue));
    ASSERT_EQ(queue.availableToRead(), expected.size());
    std::vector<uint64_t> read((expected.size() + 7) / 8);
    ASSERT_TRUE(queue.read(reinterpret_cast<uint8_t*>(read.data()), expected.size()));
    EXPECT_EQ(std::memcmp(read.data(), expected.data(), expected.size()), 0);
    const auto* delivered = reinterpret_cast<const camera_metadata_t*>(read.data());
    const size_t size = expected.size();
    EXPECT_EQ(validate_camera_metadata_structure(delivered, &size), 0);
    EXPECT_EQ(get_camera_metadata_entry_count(delivered), get_camera_metadata_entry_count(buffer));
}

TEST_P(CompactPiecesTest, QueueWithoutTheRoomGetsNothing) {
    const PiecesCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(build(c));
    CompactPieces pieces;
    const size_t compactSize = get_camera_metadata_compact_size(buffer);
    // A buffer that does not split writes nothing, whatever the room.
    Queue queue(pieces.split(buffer) ? pieces.size() - 1 : compactSize * 2);
    // One byte short of the whole: not even the header may go in.
    ASSERT_TRUE(queue.isValid());
    EXPECT_FALSE(pieces.writeTo(queue));
    EXPECT_EQ(queue.availableToRead(), 0u);
}

const PiecesCase kPiecesCases[] = {
    {"already compact", 2, 16, 2, 2, false, false, false, false, true},
    {"spare data room", 2, 64 << 10, 2, 4, false, false, false, false, true},
    {"spare entry and data room", 6, 16 << 10, 1, 256, false, true, false, false, true},
    {"no entries", 4, 4096, 0, 0, false, false, false, false, true},
    {"only data-less entries", 5, 8192, 1, 1, true, false, false, false, true},
    {"a tag index that carries over", 24, 32 << 10, 20, 8, true, true, true, true, true},
    {"entry room of another tag index", 100, 32 << 10, 20, 8, false, false, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Buffers, CompactPiecesTest, ::testing::ValuesIn(kPiecesCases), CaseName());

TEST(CompactPieces, NullBufferDoesNotSplit) {
    CompactPieces pieces;
    EXPECT_FALSE(pieces.split(nullptr));
    Queue queue(64);
    EXPECT_FALSE(pieces.writeTo(queue));
    EXPECT_EQ(queue.availableToRead(), 0u);
}

}  // namespace
}  // namespace camdev34::test
