// SPDX-License-Identifier: Apache-2.0
#include "platform/fmq/MessageQueue.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace android::hardware {
namespace {

using ByteQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

// Each block travels as one write: this header, then its payload.
struct BlockHeader {
    uint32_t sequence;
    uint32_t length;
    uint64_t checksum;
};

uint64_t xorshift(uint64_t* state) {
    *state ^= *state << 13;
    *state ^= *state >> 7;
    *state ^= *state << 17;
    return *state;
}

uint64_t checksum(const uint8_t* data, size_t length) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    return hash;
}

constexpr size_t kCapacity = 64 * 1024;
constexpr size_t kMaxPayload = 24 * 1024;
constexpr uint64_t kTotalBytes = 256ull * 1024 * 1024;

// Writes blocks of random sizes and contents until kTotalBytes of payload went
// through; answers the number of blocks.
uint32_t produce(ByteQueue* queue) {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    std::vector<uint8_t> block(sizeof(BlockHeader) + kMaxPayload);
    uint32_t sequence = 0;
    for (uint64_t sent = 0; sent < kTotalBytes; ++sequence) {
        BlockHeader header{sequence, static_cast<uint32_t>(1 + xorshift(&state) % kMaxPayload), 0};
        uint8_t* payload = block.data() + sizeof(header);
        for (size_t i = 0; i < header.length; i += sizeof(uint64_t)) {
            uint64_t word = xorshift(&state);
            memcpy(payload + i, &word, std::min(sizeof(word), header.length - i));
        }
        header.checksum = checksum(payload, header.length);
        memcpy(block.data(), &header, sizeof(header));
        while (!queue->write(block.data(), sizeof(header) + header.length)) {
            sched_yield();
        }
        sent += header.length;
    }
    return sequence;
}

struct ConsumerReport {
    uint32_t blocks = 0;
    uint32_t outOfOrder = 0;
    uint32_t corrupt = 0;
};

// Reads blocks until expectedBlocks arrived (or one is malformed), checking
// order and contents.
ConsumerReport consume(ByteQueue* queue, const std::atomic<uint32_t>* expectedBlocks) {
    ConsumerReport report;
    std::vector<uint8_t> payload(kMaxPayload);
    for (;;) {
        BlockHeader header{};
        if (!queue->read(reinterpret_cast<uint8_t*>(&header), sizeof(header))) {
            if (report.blocks == expectedBlocks->load(std::memory_order_acquire)) {
                return report;
            }
            sched_yield();
            continue;
        }
        // A block is written as a whole, so its payload is there with its header.
        if (header.length == 0 || header.length > kMaxPayload ||
            !queue->read(payload.data(), header.length)) {
            ++report.corrupt;
            return report;
        }
        report.outOfOrder += header.sequence != report.blocks;
        report.corrupt += checksum(payload.data(), header.length) != header.checksum;
        ++report.blocks;
    }
}

// One producer thread and one consumer thread move a few hundred megabytes of
// variable-size checksummed blocks through a queue much smaller than the data.
TEST(MessageQueueConcurrentTest, ProducerAndConsumerThreadsMoveChecksummedBlocks) {
    ByteQueue queue(kCapacity);
    ASSERT_TRUE(queue.isValid());
    std::atomic<uint32_t> produced{UINT32_MAX};
    ConsumerReport report;
    std::thread consumer([&] { report = consume(&queue, &produced); });
    std::thread producer([&] { produced.store(produce(&queue), std::memory_order_release); });
    producer.join();
    consumer.join();
    EXPECT_EQ(report.blocks, produced.load());
    EXPECT_EQ(report.outOfOrder, 0u);
    EXPECT_EQ(report.corrupt, 0u);
    EXPECT_EQ(queue.availableToRead(), 0u);
}

}  // namespace
}  // namespace android::hardware
