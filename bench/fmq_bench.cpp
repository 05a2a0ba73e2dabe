// SPDX-License-Identifier: Apache-2.0
// Throughput of one block written to and read back from a queue, for blocks of
// 1 KiB, 16 KiB and 256 KiB, beside two references: memcpy into and out of a
// plain buffer (the floor any queue has to pay) and Boost's lock-free
// single-producer single-consumer queue. Each queue holds two blocks, so the
// blocks keep crossing the end of the ring.
#include "platform/fmq/MessageQueue.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using android::hardware::kSynchronizedReadWrite;
using android::hardware::MessageQueue;

constexpr size_t kQueueBlocks = 2;

// A block that does not fold into one repeated byte, and a place to read it to.
struct Blocks {
    explicit Blocks(size_t size) : in(size), out(size) {
        for (size_t i = 0; i < size; ++i) {
            in[i] = static_cast<uint8_t>(i * 31 + 7);
        }
    }
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

void finish(benchmark::State& state, const Blocks& blocks, size_t size) {
    if (blocks.out != blocks.in) {
        state.SkipWithError("block came back changed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_Memcpy(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    Blocks blocks(size);
    std::vector<uint8_t> buffer(size * kQueueBlocks);
    size_t offset = 0;
    for (auto _ : state) {
        memcpy(buffer.data() + offset, blocks.in.data(), size);
        benchmark::ClobberMemory();
        memcpy(blocks.out.data(), buffer.data() + offset, size);
        benchmark::ClobberMemory();
        offset += size;
        if (offset == buffer.size()) {
            offset = 0;
        }
    }
    finish(state, blocks, size);
}

void BM_MessageQueue(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    Blocks blocks(size);
    MessageQueue<uint8_t, kSynchronizedReadWrite> queue(size * kQueueBlocks + size / 2);
    if (!queue.isValid()) {
        state.SkipWithError("queue not created");
        return;
    }
    for (auto _ : state) {
        if (!queue.write(blocks.in.data(), size) || !queue.read(blocks.out.data(), size)) {
            state.SkipWithError("transfer refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    finish(state, blocks, size);
}

void BM_BoostSpscQueue(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    Blocks blocks(size);
    // Boost's ring keeps one slot free, hence the extra element.
    boost::lockfree::spsc_queue<uint8_t> queue(size * kQueueBlocks + size / 2 + 1);
    for (auto _ : state) {
        if (queue.push(blocks.in.data(), size) != size ||
            queue.pop(blocks.out.data(), size) != size) {
            state.SkipWithError("transfer refused");
            break;
        }
        benchmark::ClobberMemory();
    }
    finish(state, blocks, size);
}

#define BLOCK_SIZES Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)
BENCHMARK(BM_Memcpy)->BLOCK_SIZES;
BENCHMARK(BM_MessageQueue)->BLOCK_SIZES;
BENCHMARK(BM_BoostSpscQueue)->BLOCK_SIZES;

}  // namespace

BENCHMARK_MAIN();
