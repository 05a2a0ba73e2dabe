// SPDX-License-Identifier: Apache-2.0
// The message queue's shared memory means the same to every ABI: the control
// block's words lie at fixed offsets with fixed widths, and a queue created in
// one ABI is used by a process of the other that inherits its descriptor.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fmq/MessageQueue.h"
#include "tests/abi/PeerCommands.h"
#include "tests/abi/QueueExchange.h"
#include "tests/abi/Spawn.h"

namespace camdev34::test::abi {
namespace {

using ByteQueue =
    android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;

// The positions are 64-bit words shared with the peer: lock-free (so no lock
// lives in one process's memory) and laid out as plain words in both ABIs.
static_assert(android::hardware::fmq_detail::kControlBytes == kRingAt);
static_assert(sizeof(std::atomic<uint64_t>) == 8 && alignof(std::atomic<uint64_t>) == 8);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(kRingAt % android::hardware::fmq_detail::kMaxElementAlign == 0);

uint64_t word64(const uint8_t* base, size_t at) {
    uint64_t v = 0;
    std::memcpy(&v, base + at, sizeof(v));
    return v;
}

// What a peer of another ABI reads at the fixed offsets is what this queue did.
TEST(QueueAbiTest, ControlWordsAndRingLieAtTheSharedOffsets) {
    ByteQueue queue(16, true);
    ASSERT_TRUE(queue.isValid());
    const int fd = queue.getDesc()->getFd();
    void* mapped = mmap(nullptr, kRingAt + 16, PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const uint8_t* base = static_cast<const uint8_t*>(mapped);

    const uint8_t message[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(queue.write(message, 5));
    uint8_t taken[2] = {};
    ASSERT_TRUE(queue.read(taken, 2));
    queue.getEventFlagWord()->store(0x1234abcd);

    EXPECT_EQ(word64(base, kWritePositionAt), 5u);
    EXPECT_EQ(word64(base, kReadPositionAt), 2u);
    uint32_t flag = 0;
    std::memcpy(&flag, base + kEventFlagAt, sizeof(flag));
    EXPECT_EQ(flag, 0x1234abcdu);
    EXPECT_EQ(std::memcmp(base + kRingAt, message, sizeof(message)), 0);
    munmap(mapped, kRingAt + 16);
}

// The seals that keep the peer from resizing the memory under a mapping.
TEST(QueueAbiTest, MemorySealedAtItsSizeStaysThatSize) {
    ByteQueue queue(16);
    ASSERT_TRUE(queue.isValid());
    const int fd = queue.getDesc()->getFd();
    const int seals = fcntl(fd, F_GET_SEALS);
    ASSERT_GE(seals, 0);
    EXPECT_EQ(seals & (F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
              F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    EXPECT_NE(ftruncate(fd, 0), 0);
    EXPECT_NE(ftruncate(fd, 4096), 0);
    EXPECT_NE(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), 0);
}

TEST(QueueAbiTest, PeerUsesAQueueCreatedHere) {
    EXPECT_EQ(createQueueAndExchange(kForeignPeer), "") << "with " << kForeignAbi << " peer";
}

TEST(QueueAbiTest, QueueCreatedByThePeerIsUsedHere) {
    EXPECT_EQ(runPeer(kForeignPeer, "queue-create", kOwnPeer), 0)
        << "with " << kForeignAbi << " peer";
}

}  // namespace
}  // namespace camdev34::test::abi
