// SPDX-License-Identifier: Apache-2.0
// Throughput of the message queue beside Boost's lock-free single-producer
// single-consumer queue, in two series.
//
// One thread: one block written to and read back from a queue, for blocks of
// 1 KiB, 16 KiB and 256 KiB, beside memcpy into and out of a plain buffer
// (the floor any queue has to pay). Each queue holds two and a half blocks,
// so the blocks keep crossing the end of the ring.
//
// Two threads: a producer (the benchmark's thread) and a consumer, pinned to
// two CPUs of different physical cores, move messages of 64 B to 256 KiB
// through a ring of the same size for both queues, two and a half messages,
// so that the two threads work on neighbouring messages and every exchange
// of positions shows. A message goes in whole or waits, and comes out
// whole or waits, on both queues. The message queue runs twice: with one
// object used by both threads, and with the consumer on a second object mapped
// from the first one's descriptor, as in a peer process.
//
// Goal: at least 1.2 times Boost's throughput from 64 B to 16 KiB, at least
// 1.0 at 256 KiB, in both setups. Run pinned to CPUs of at least two cores
// (taskset); the program picks the two CPUs from the ones it may use.
#include "platform/fmq/MessageQueue.h"

#include <boost/lockfree/spsc_queue.hpp>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using android::hardware::kSynchronizedReadWrite;
using android::hardware::MessageQueue;

constexpr size_t kQueueBlocks = 2;

// size bytes that share no cache line, nor pair of lines, with other data,
// starting `offset` bytes into a page: where two threads' buffers fall in the
// heap must not decide how fast a queue looks (two small blocks from malloc
// can share a line, and buffers at equal page offsets alias in the caches).
class Buffer {
public:
    Buffer(size_t size, size_t offset) : storage(size + offset + 2 * kPage), bytes(size) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
        start = reinterpret_cast<uint8_t*>(((base + kPage - 1) & ~(kPage - 1)) + offset);
    }
    uint8_t* data() { return start; }
    const uint8_t* data() const { return start; }
    uint8_t& operator[](size_t i) { return start[i]; }
    bool operator!=(const Buffer& other) const {
        return bytes != other.bytes || memcmp(start, other.start, bytes) != 0;
    }

private:
    static constexpr size_t kPage = 4096;
    std::vector<uint8_t> storage;
    size_t bytes;
    uint8_t* start = nullptr;
};

// A block that does not fold into one repeated byte, and a place to read it
// to. The queue's ring starts 384 bytes into a page; these start elsewhere.
struct Blocks {
    explicit Blocks(size_t size) : in(size, 128), out(size, 640) {
        for (size_t i = 0; i < size; ++i) {
            in[i] = static_cast<uint8_t>(i * 31 + 7);
        }
    }
    Buffer in;
    Buffer out;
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

size_t ringBytes(size_t message) {
    return message * kQueueBlocks + message / 2;
}

// Two CPUs this process may run on that belong to different physical cores,
// or -1s when it may use only one core.
std::pair<int, int> twoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof(allowed), &allowed);
    std::set<std::string> coresSeen;
    std::vector<int> picked;
    for (int cpu = 0; cpu < CPU_SETSIZE && picked.size() < 2; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        // Thread siblings share one line of this file; one CPU per line.
        std::ifstream siblings("/sys/devices/system/cpu/cpu" + std::to_string(cpu) +
                               "/topology/thread_siblings_list");
        std::string core;
        std::getline(siblings, core);
        if (coresSeen.insert(core.empty() ? std::to_string(cpu) : core).second) {
            picked.push_back(cpu);
        }
    }
    return picked.size() == 2 ? std::make_pair(picked[0], picked[1]) : std::make_pair(-1, -1);
}

bool pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof(set), &set) == 0;
}

// Keeps the calling thread on one CPU until destroyed, then gives it back
// the CPUs it had.
class Pinned {
public:
    explicit Pinned(int cpu) {
        pthread_getaffinity_np(pthread_self(), sizeof(saved), &saved);
        ok = pinTo(cpu);
    }
    ~Pinned() { pthread_setaffinity_np(pthread_self(), sizeof(saved), &saved); }
    bool ok = false;

private:
    cpu_set_t saved;
};

// The two ends of one queue, with whole-message semantics on both.
struct FmqEnds {
    using Queue = MessageQueue<uint8_t, kSynchronizedReadWrite>;
    FmqEnds(size_t ring, bool mapped) : writer(ring), readEnd(&writer) {
        if (mapped && writer.isValid()) {
            second = std::make_unique<Queue>(*writer.getDesc(), false);
            readEnd = second.get();
        }
    }
    bool valid() const { return writer.isValid() && readEnd->isValid(); }
    bool put(const uint8_t* data, size_t size) { return writer.write(data, size); }
    bool take(uint8_t* data, size_t size) { return readEnd->read(data, size); }

    Queue writer;
    std::unique_ptr<Queue> second;
    Queue* readEnd;
};

struct BoostEnds {
    // Boost's ring keeps one slot free, hence the extra element.
    explicit BoostEnds(size_t ring) : queue(ring + 1) {}
    bool valid() const { return true; }
    bool put(const uint8_t* data, size_t size) {
        return queue.write_available() >= size && queue.push(data, size) == size;
    }
    bool take(uint8_t* data, size_t size) {
        return queue.read_available() >= size && queue.pop(data, size) == size;
    }
    boost::lockfree::spsc_queue<uint8_t> queue;
};

// The producer writes one message per iteration, waiting for room; the
// consumer takes as many messages as the producer will write and checks the
// last one.
template <typename Ends>
void twoThreads(benchmark::State& state, Ends& ends) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::pair<int, int> cpus = twoCores();
    if (cpus.first < 0) {
        state.SkipWithError("needs CPUs of two physical cores");
        return;
    }
    if (!ends.valid()) {
        state.SkipWithError("queue not created");
        return;
    }
    Blocks blocks(size);
    const uint64_t messages = static_cast<uint64_t>(state.max_iterations);
    std::thread consumer([&] {
        pinTo(cpus.second);
        for (uint64_t i = 0; i < messages; ++i) {
            while (!ends.take(blocks.out.data(), size)) {
            }
        }
    });
    {
        Pinned pinned(cpus.first);
        for (auto _ : state) {
            while (!ends.put(blocks.in.data(), size)) {
            }
        }
    }
    consumer.join();
    state.counters["cpus"] = cpus.first * 1000 + cpus.second;
    finish(state, blocks, size);
}

void BM_TwoThreadsMessageQueue(benchmark::State& state) {
    FmqEnds ends(ringBytes(static_cast<size_t>(state.range(0))), false);
    twoThreads(state, ends);
}

void BM_TwoThreadsMessageQueueMapped(benchmark::State& state) {
    FmqEnds ends(ringBytes(static_cast<size_t>(state.range(0))), true);
    twoThreads(state, ends);
}

void BM_TwoThreadsBoostSpscQueue(benchmark::State& state) {
    BoostEnds ends(ringBytes(static_cast<size_t>(state.range(0))));
    twoThreads(state, ends);
}

#define BLOCK_SIZES Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)
BENCHMARK(BM_Memcpy)->BLOCK_SIZES;
BENCHMARK(BM_MessageQueue)->BLOCK_SIZES;
BENCHMARK(BM_BoostSpscQueue)->BLOCK_SIZES;

#define MESSAGE_SIZES Arg(64)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)->UseRealTime()
BENCHMARK(BM_TwoThreadsMessageQueue)->MESSAGE_SIZES;
BENCHMARK(BM_TwoThreadsMessageQueueMapped)->MESSAGE_SIZES;
BENCHMARK(BM_TwoThreadsBoostSpscQueue)->MESSAGE_SIZES;

}  // namespace

BENCHMARK_MAIN();
