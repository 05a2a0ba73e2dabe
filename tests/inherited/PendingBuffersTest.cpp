// SPDX-License-Identifier: Apache-2.0
// The table of buffers a session has in flight, against an ordered map doing the same work:
// long runs of inserts and erases over a sliding window of frames (the table grows and its
// probe chains are broken and mended), and the search for a cache slot still handed out.

#include <cstdint>
#include <map>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "inherited/PendingBuffers.h"
#include "support/CaseName.h"

namespace camdev34::test {
namespace {

using android::hardware::camera::device::V3_2::implementation::PendingBuffer;
using android::hardware::camera::device::V3_2::implementation::PendingBuffers;
using Key = std::pair<int32_t, uint32_t>;

/** Checks that table and reference hold the same records. */
void expectSame(const PendingBuffers& table, const std::map<Key, uint64_t>& reference,
                int32_t streams, uint32_t lastFrame) {
    ASSERT_EQ(table.size(), reference.size());
    EXPECT_EQ(table.empty(), reference.empty());
    for (int32_t stream = 0; stream < streams; ++stream) {
        for (uint32_t frame = lastFrame > 300 ? lastFrame - 300 : 0; frame <= lastFrame; ++frame) {
            const PendingBuffer* found = table.find(stream, frame);
            const auto expected = reference.find({stream, frame});
            ASSERT_EQ(found != nullptr, expected != reference.end())
                << "stream " << stream << " frame " << frame;
            if (found != nullptr) {
                EXPECT_EQ(found->bufferId, expected->second);
                EXPECT_EQ(found->streamId, stream);
                EXPECT_EQ(found->frameNumber, frame);
            }
        }
    }
}

struct WindowCase {
    const char* name;
    int32_t streams;
    /** Frames in flight at once. */
    uint32_t window;
    uint32_t seed;
};

class PendingBuffersTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PendingBuffersTest, HoldsWhatAnOrderedMapHoldsOverASlidingWindow) {
    const WindowCase c = GetParam();
    PendingBuffers table;
    std::map<Key, uint64_t> reference;
    std::mt19937 random(c.seed);
    uint64_t nextId = 1;
    uint32_t frame = 0;
    for (; frame < 2000; ++frame) {
        for (int32_t stream = 0; stream < c.streams; ++stream) {
            PendingBuffer& record = table.insert(stream, frame);
            record.bufferId = nextId;
            reference[{stream, frame}] = nextId++;
        }
        // Buffers of older frames come back in an order of their own.
        if (frame >= c.window) {
            const uint32_t old = frame - c.window;
            for (int32_t i = 0; i < c.streams; ++i) {
                const int32_t stream = static_cast<int32_t>(random() % c.streams);
                EXPECT_EQ(table.erase(stream, old), reference.erase({stream, old}));
            }
            for (int32_t stream = 0; stream < c.streams; ++stream) {
                EXPECT_EQ(table.erase(stream, old), reference.erase({stream, old}));
            }
        }
        if (frame % 97 == 0) {
            ASSERT_NO_FATAL_FAILURE(expectSame(table, reference, c.streams, frame));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectSame(table, reference, c.streams, frame));
    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(0, frame - 1), nullptr);
}

// Columns: name; streams; frames in flight at once; seed of the return order.
INSTANTIATE_TEST_SUITE_P(Windows, PendingBuffersTest,
                         ::testing::Values(WindowCase{"one stream, two frames", 1, 2, 1},
                                           WindowCase{"four streams, eight frames", 4, 8, 2},
                                           WindowCase{"three streams, sixty frames", 3, 60, 3}),
                         CaseName());

TEST(PendingBuffersSlotTest, InsertingAKeyAgainGivesAFreshRecordAndASlotIsFoundByStream) {
    PendingBuffers table;
    buffer_handle_t handles[2] = {};
    PendingBuffer& first = table.insert(3, 7);
    first.bufferId = 11;
    first.buffer.buffer = &handles[0];
    EXPECT_TRUE(table.holdsSlot(3, &handles[0]));
    EXPECT_FALSE(table.holdsSlot(4, &handles[0]));
    EXPECT_FALSE(table.holdsSlot(3, &handles[1]));
    PendingBuffer& again = table.insert(3, 7);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(again.bufferId, 0u);
    EXPECT_FALSE(table.holdsSlot(3, &handles[0]));
    EXPECT_EQ(table.erase(3, 7), 1u);
    EXPECT_EQ(table.erase(3, 7), 0u);
    EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace camdev34::test
