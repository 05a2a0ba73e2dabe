// SPDX-License-Identifier: Apache-2.0
#include "platform/fmq/MessageQueue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "support/OpenFds.h"

namespace android::hardware {
namespace {

using ByteQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;
using WordQueue = MessageQueue<uint16_t, kSynchronizedReadWrite>;

using camdev34::test::openFdCount;

std::vector<uint16_t> sequence(size_t count, uint16_t first) {
    std::vector<uint16_t> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Reads everything the queue holds.
std::vector<uint16_t> drain(WordQueue& queue) {
    std::vector<uint16_t> out(queue.availableToRead());
    EXPECT_TRUE(queue.read(out.data(), out.size()));
    return out;
}

// Every start offset of the ring, every block length up to the capacity: the
// blocks that run past the end must come back whole and in order.
TEST(MessageQueueTest, BlocksWrapAroundAtEveryOffset) {
    constexpr size_t kCapacity = 13;
    WordQueue queue(kCapacity);
    ASSERT_TRUE(queue.isValid());
    ASSERT_EQ(queue.getQuantumCount(), kCapacity);
    ASSERT_EQ(queue.getQuantumSize(), sizeof(uint16_t));
    uint64_t position = 0;
    uint16_t next = 1;
    for (size_t offset = 0; offset < kCapacity; ++offset) {
        for (size_t length = 1; length <= kCapacity; ++length) {
            // Move both positions to the wanted offset with single elements.
            for (; position % kCapacity != offset; ++position) {
                uint16_t value = 0;
                ASSERT_TRUE(queue.write(&next));
                ASSERT_TRUE(queue.read(&value));
                ASSERT_EQ(value, next);
            }
            std::vector<uint16_t> block = sequence(length, next);
            next = static_cast<uint16_t>(next + length);
            ASSERT_TRUE(queue.write(block.data(), block.size()));
            EXPECT_EQ(queue.availableToRead(), length);
            EXPECT_EQ(queue.availableToWrite(), kCapacity - length);
            std::vector<uint16_t> out(length);
            ASSERT_TRUE(queue.read(out.data(), out.size()));
            ASSERT_EQ(out, block) << "offset " << offset << " length " << length;
            position += length;
        }
    }
}

// A transfer that does not fit as a whole fails and leaves the queue as it was.
TEST(MessageQueueTest, TransfersAreAllOrNothing) {
    constexpr size_t kCapacity = 8;
    struct Case {
        size_t prefill;
        size_t writeCount;
        bool writeFits;
    };
    // Columns: prefill, writeCount, writeFits.
    const Case cases[] = {
        {0, kCapacity, true},  {0, kCapacity + 1, false}, {3, 5, true},         {3, 6, false},
        {kCapacity, 1, false}, {kCapacity - 1, 1, true},  {5, SIZE_MAX, false}, {0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "prefill " << c.prefill << " write " << c.writeCount);
        WordQueue queue(kCapacity);
        // Start off the ring's origin so the tried block would wrap.
        std::vector<uint16_t> skip = sequence(6, 0);
        ASSERT_TRUE(queue.write(skip.data(), skip.size()));
        ASSERT_TRUE(queue.read(skip.data(), skip.size()));
        std::vector<uint16_t> prefill = sequence(c.prefill, 100);
        ASSERT_TRUE(queue.write(prefill.data(), prefill.size()));
        std::vector<uint16_t> block = sequence(c.writeFits ? c.writeCount : kCapacity + 1, 500);
        EXPECT_EQ(queue.write(block.data(), c.writeCount), c.writeFits);
        std::vector<uint16_t> expected = prefill;
        if (c.writeFits) {
            expected.insert(expected.end(), block.begin(), block.begin() + c.writeCount);
        }
        ASSERT_EQ(queue.availableToRead(), expected.size());
        // Reading one more than is there fails and takes nothing.
        std::vector<uint16_t> out(kCapacity + 1, 0xdead);
        EXPECT_FALSE(queue.read(out.data(), expected.size() + 1));
        EXPECT_EQ(queue.availableToRead(), expected.size());
        EXPECT_EQ(drain(queue), expected);
    }
}

// The streaming copy at every alignment of its destination and its source,
// for lengths on both sides of a whole line and of the ring's threshold:
// every byte arrives and nothing around the destination changes.
TEST(MessageQueueTest, StreamingCopyCopiesEveryAlignmentAndLength) {
    constexpr size_t kGuard = 64;
    constexpr uint8_t kUntouched = 0xa5;
    const size_t lengths[] = {0, 1, 15, 63, 64, 65, 127, 128, 129, 4095, 4096, 4097, 9000};
    const size_t misalignments[] = {0, 1, 8, 16, 17, 63};
    for (size_t length : lengths) {
        for (size_t dstAt : misalignments) {
            for (size_t srcAt : {size_t{0}, size_t{5}}) {
                SCOPED_TRACE(testing::Message()
                             << "length " << length << " dst +" << dstAt << " src +" << srcAt);
                // One spare byte, so that even an empty source has an address.
                std::vector<uint8_t> src(length + srcAt + 1);
                for (size_t i = 0; i < src.size(); ++i) {
                    src[i] = static_cast<uint8_t>(i * 7 + 3);
                }
                // 64-byte alignment of the destination's start, then the misalignment.
                std::vector<uint8_t> dst(length + 4 * kGuard, kUntouched);
                const uintptr_t base = reinterpret_cast<uintptr_t>(dst.data()) + kGuard;
                uint8_t* to = reinterpret_cast<uint8_t*>((base + 63) & ~uintptr_t{63}) + dstAt;
                fmq_detail::streamingCopy(to, src.data() + srcAt, length);
                ASSERT_EQ(memcmp(to, src.data() + srcAt, length), 0);
                for (uint8_t* p = dst.data(); p < to; ++p) {
                    ASSERT_EQ(*p, kUntouched) << "before, at " << (to - p);
                }
                for (uint8_t* p = to + length; p < dst.data() + dst.size(); ++p) {
                    ASSERT_EQ(*p, kUntouched) << "after, at " << (p - to - length);
                }
            }
        }
    }
}

// Blocks large enough that the writer may stream them, of sizes that are no
// multiple of a line, keep crossing the end of the ring: whichever copy the
// writer takes for each (it tries both, then keeps to the cheaper one and
// tries the other now and then), every block comes back whole and in order.
TEST(MessageQueueTest, LargeBlocksComeBackWholeWhicheverCopyTheWriterTakes) {
    constexpr size_t kCapacity = 3 * fmq_detail::kStreamingBytes + 1000;
    ByteQueue queue(kCapacity);
    ASSERT_TRUE(queue.isValid());
    std::vector<uint8_t> block(kCapacity);
    std::vector<uint8_t> out(kCapacity);
    size_t position = 0;
    // More blocks than the writer takes between two tries of the other copy.
    for (uint32_t round = 0; round < 300; ++round) {
        const size_t length = fmq_detail::kStreamingBytes + (round * 997) % (kCapacity / 2);
        SCOPED_TRACE(testing::Message() << "round " << round << " offset " << position % kCapacity
                                        << " length " << length);
        for (size_t i = 0; i < length; ++i) {
            block[i] = static_cast<uint8_t>(i * 13 + round);
        }
        ASSERT_TRUE(queue.write(block.data(), length));
        ASSERT_EQ(queue.availableToRead(), length);
        ASSERT_TRUE(queue.read(out.data(), length));
        ASSERT_EQ(memcmp(out.data(), block.data(), length), 0);
        position += length;
    }
    EXPECT_EQ(queue.availableToWrite(), kCapacity);
}

TEST(MessageQueueTest, SingleElementsStopAtFullAndEmpty) {
    WordQueue queue(3);
    uint16_t value = 7;
    EXPECT_FALSE(queue.read(&value));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(queue.write(&value));
    }
    EXPECT_FALSE(queue.write(&value));
    EXPECT_FALSE(queue.write(nullptr, 1));
    EXPECT_FALSE(queue.read(nullptr, 1));
    EXPECT_EQ(drain(queue), std::vector<uint16_t>(3, 7));
}

void expectInvalid(WordQueue& queue) {
    uint16_t value = 1;
    EXPECT_FALSE(queue.isValid());
    EXPECT_EQ(queue.availableToWrite(), 0u);
    EXPECT_EQ(queue.availableToRead(), 0u);
    EXPECT_FALSE(queue.write(&value));
    EXPECT_FALSE(queue.read(&value));
    EXPECT_EQ(queue.getQuantumCount(), 0u);
    ASSERT_NE(queue.getDesc(), nullptr);
    EXPECT_FALSE(queue.getDesc()->isHandleValid());
    EXPECT_EQ(queue.getEventFlagWord(), nullptr);
}

TEST(MessageQueueTest, RefusedCapacitiesGiveInvalidQueues) {
    // Zero; a ring whose bytes overflow; a file size that overflows; a file size past any offset.
    for (size_t capacity : {size_t{0}, SIZE_MAX, SIZE_MAX / 2, SIZE_MAX / 4}) {
        SCOPED_TRACE(capacity);
        WordQueue queue(capacity);
        expectInvalid(queue);
    }
}

int memfdOfSize(size_t size, bool sealed) {
    int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    if (sealed) {
        EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    }
    return fd;
}

TEST(MessageQueueTest, DescriptorsThatDescribeNoQueueGiveInvalidQueues) {
    constexpr size_t kCapacity = 32;
    constexpr size_t kFileSize = fmq_detail::kControlBytes + kCapacity * sizeof(uint16_t);
    WordQueue source(kCapacity);
    ASSERT_TRUE(source.isValid());
    auto dupSource = [&] { return fcntl(source.getDesc()->getFd(), F_DUPFD_CLOEXEC, 0); };
    using Desc = WordQueue::Descriptor;
    struct Case {
        const char* name;
        std::function<Desc()> make;
    };
    const Case cases[] = {
        {"empty", [] { return Desc(); }},
        {"pipe",
         [] {
             int fds[2];
             EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
             close(fds[1]);
             return Desc(fds[0], kCapacity, sizeof(uint16_t));
         }},
        {"regular file",
         [] {
             FILE* file = tmpfile();
             int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
             fclose(file);
             EXPECT_EQ(ftruncate(fd, kFileSize), 0);
             return Desc(fd, kCapacity, sizeof(uint16_t));
         }},
        {"unsealed memfd",
         [] { return Desc(memfdOfSize(kFileSize, false), kCapacity, sizeof(uint16_t)); }},
        {"short memfd",
         [] { return Desc(memfdOfSize(kFileSize - 1, true), kCapacity, sizeof(uint16_t)); }},
        {"capacity above file", [&] { return Desc(dupSource(), kCapacity + 1, sizeof(uint16_t)); }},
        {"capacity below file", [&] { return Desc(dupSource(), kCapacity - 1, sizeof(uint16_t)); }},
        {"zero capacity", [&] { return Desc(dupSource(), 0, sizeof(uint16_t)); }},
        {"other element size", [&] { return Desc(dupSource(), kCapacity * 2, 1); }},
        {"zero element size", [&] { return Desc(dupSource(), kCapacity, 0); }},
        {"overflowing ring", [&] { return Desc(dupSource(), SIZE_MAX / 2 + 1, sizeof(uint16_t)); }},
        {"overflowing file", [&] { return Desc(dupSource(), SIZE_MAX / 2, sizeof(uint16_t)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordQueue queue(c.make());
        expectInvalid(queue);
    }
    // The same memory with a matching descriptor maps, so the refusals above are the sizes'.
    WordQueue mapped(Desc(dupSource(), kCapacity, sizeof(uint16_t)));
    EXPECT_TRUE(mapped.isValid());
}

// Positions that the peer left further apart than the capacity are refused
// rather than taken as room or data.
TEST(MessageQueueTest, ImpossiblePositionsRefuseTransfers) {
    WordQueue queue(16);
    ASSERT_TRUE(queue.isValid());
    void* control = mmap(nullptr, fmq_detail::kControlBytes, PROT_READ | PROT_WRITE, MAP_SHARED,
                         queue.getDesc()->getFd(), 0);
    ASSERT_NE(control, MAP_FAILED);
    // Every byte different: any two 8-byte positions are far apart.
    auto* bytes = static_cast<uint8_t*>(control);
    for (size_t i = 0; i < fmq_detail::kControlBytes; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    uint16_t value = 1;
    EXPECT_EQ(queue.availableToRead(), 0u);
    EXPECT_EQ(queue.availableToWrite(), 0u);
    EXPECT_FALSE(queue.write(&value));
    EXPECT_FALSE(queue.read(&value));
    munmap(control, fmq_detail::kControlBytes);
    // Mapping again with resetPointers repairs the queue.
    WordQueue reset(*queue.getDesc(), true);
    EXPECT_EQ(queue.availableToWrite(), 16u);
}

// A mapping that resets the queue empties it for the sides that were already
// running too: neither may go on from the positions it saw before.
TEST(MessageQueueTest, ResetByAnotherMappingEmptiesTheQueueForBothSides) {
    WordQueue queue(8);
    ASSERT_TRUE(queue.isValid());
    const std::vector<uint16_t> block = sequence(6, 10);
    ASSERT_TRUE(queue.write(block.data(), block.size()));
    uint16_t value = 0;
    ASSERT_TRUE(queue.read(&value));
    ASSERT_TRUE(queue.write(block.data(), 3));  // full: 8 waiting

    WordQueue reset(*queue.getDesc(), true);
    ASSERT_TRUE(reset.isValid());
    EXPECT_FALSE(queue.read(&value));
    EXPECT_EQ(queue.availableToRead(), 0u);
    const std::vector<uint16_t> fresh = sequence(8, 50);
    ASSERT_TRUE(queue.write(fresh.data(), fresh.size()));
    EXPECT_EQ(drain(queue), fresh);
}

TEST(MessageQueueTest, SecondMappingSharesQueueAndDescriptorOwnsItsFd) {
    const int baseline = openFdCount();
    {
        WordQueue writer(8, true);
        ASSERT_TRUE(writer.isValid());
        WordQueue::Descriptor copy(*writer.getDesc());
        EXPECT_TRUE(copy.isHandleValid());
        EXPECT_NE(copy.getFd(), writer.getDesc()->getFd());
        EXPECT_EQ(copy.getSize(), 8 * sizeof(uint16_t));
        EXPECT_EQ(copy.getQuantum(), sizeof(uint16_t));
        WordQueue::Descriptor moved(std::move(copy));
        EXPECT_FALSE(copy.isHandleValid());

        std::vector<uint16_t> block = sequence(5, 40);
        ASSERT_TRUE(writer.write(block.data(), block.size()));
        WordQueue reader(moved, false);
        ASSERT_TRUE(reader.isValid());
        EXPECT_EQ(drain(reader), block);
        EXPECT_EQ(writer.availableToWrite(), 8u);

        ASSERT_NE(writer.getEventFlagWord(), nullptr);
        writer.getEventFlagWord()->store(0x5a);
        EXPECT_EQ(reader.getEventFlagWord()->load(), 0x5au);
        WordQueue noFlag(4);
        EXPECT_EQ(noFlag.getEventFlagWord(), nullptr);
    }
    EXPECT_EQ(openFdCount(), baseline);
}

// What the child finds wrong; 0 when all went well.
int childEcho(const ByteQueue::Descriptor& inDesc, const ByteQueue::Descriptor& outDesc,
              size_t total) {
    ByteQueue in(inDesc, false);
    ByteQueue out(outDesc, false);
    if (!in.isValid() || !out.isValid()) {
        return 2;
    }
    uint32_t sum = 0;
    std::vector<uint8_t> chunk(100);
    // Bounded wait for the parent, so a broken queue ends the child instead of hanging it.
    for (size_t received = 0, spins = 0; received < total; ++spins) {
        if (spins > 20'000'000) {
            return 3;
        }
        size_t n = std::min(chunk.size(), total - received);
        if (!in.read(chunk.data(), n)) {
            sched_yield();
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            if (chunk[i] != static_cast<uint8_t>(received + i)) {
                return 4;
            }
            sum += chunk[i];
        }
        received += n;
    }
    return out.write(reinterpret_cast<const uint8_t*>(&sum), sizeof(sum)) ? 0 : 5;
}

// A child process maps both queues from their descriptors (the fds are
// inherited across fork): it reads what the parent writes after the fork,
// more than the queue holds at once, and answers through the other queue.
TEST(MessageQueueTest, ForkedChildMapsQueuesFromDescriptors) {
    constexpr size_t kTotal = 10'000;
    ByteQueue toChild(256);
    ByteQueue toParent(16);
    ASSERT_TRUE(toChild.isValid());
    ASSERT_TRUE(toParent.isValid());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        _exit(childEcho(*toChild.getDesc(), *toParent.getDesc(), kTotal));
    }
    uint32_t expectedSum = 0;
    std::vector<uint8_t> block(64);
    for (size_t sent = 0; sent < kTotal;) {
        size_t n = std::min(block.size(), kTotal - sent);
        for (size_t i = 0; i < n; ++i) {
            block[i] = static_cast<uint8_t>(sent + i);
        }
        if (!toChild.write(block.data(), n)) {
            // A child that stopped early would leave the queue full for ever.
            ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "child ended early";
            sched_yield();
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            expectedSum += block[i];
        }
        sent += n;
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    uint32_t sum = 0;
    ASSERT_TRUE(toParent.read(reinterpret_cast<uint8_t*>(&sum), sizeof(sum)));
    EXPECT_EQ(sum, expectedSum);
}

}  // namespace
}  // namespace android::hardware
