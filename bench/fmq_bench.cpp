// SPDX-License-Identifier: Apache-2.0
// Throughput of the message queue beside Boost's lock-free single-producer
// single-consumer queue, in two series.
//
// One thread: one block written to and read back from a queue, for blocks of
// 64 B to 256 KiB, beside memcpy into and out of a plain buffer (the floor
// any queue has to pay). Each queue holds two and a half blocks, so the
// blocks keep crossing the end of the ring.
//
// Two threads: a producer (the benchmark's thread) and a consumer, pinned to
// two CPUs of different physical cores, move messages of 64 B to 256 KiB
// through a ring of the same size for both queues, two and a half messages,
// so that the two threads work on neighbouring messages and every exchange
// of positions shows. A message goes in whole or waits, and comes out
// whole or waits, on both queues. The message queue runs in two setups:
// with one object used by both threads, and with the consumer on a second
// object mapped from the first one's descriptor, as in a peer process. Each
// repetition moves messages through the message queue and through Boost's in
// alternating slices, and its ratio is the one of the two throughputs.
//
// Goal: at least 1.2 times Boost's throughput from 64 B to 16 KiB, at least
// 1.0 at 256 KiB, in both setups. Run pinned to CPUs of at least two cores
// (taskset); the program picks the first two CPUs of different cores from
// the ones it may use, so `taskset -c 4,6` and `taskset -c 5,6` measure
// other pairs.
#include "platform/fmq/MessageQueue.h"

#include <boost/lockfree/spsc_queue.hpp>

#include "BenchGoals.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace cb = camdev34::bench;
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

// Two threads move messages through both queues in alternating slices of
// about a millisecond each, the message queue first in even rounds and
// Boost's queue first in odd ones. On a virtual machine the time a cache line
// takes between two CPUs can change several-fold from one second to the next
// (the host moves the virtual CPUs); two queues measured seconds apart then
// compare two machines, while two neighbouring slices see the same one.
//
// A slice ends when the consumer has taken its last message, so that no
// slice's tail overlaps the next one's start; the consumer then checks the
// last message, outside the timed slice. Each round also times a few
// exchanges of one cache line between the two threads, the machine's
// cross-core round trip at that moment, so that a repetition's figures can be
// read against it.
constexpr uint64_t kRounds = 40;
constexpr int kPingsPerRound = 16;

// Messages per slice: about 8 MiB, and never so few that the ring's filling
// and draining at the slice's edges show, nor so many that a small message's
// slice lasts long.
uint64_t messagesPerSlice(size_t size) {
    return std::clamp<uint64_t>((8u << 20) / size, 32, 8192);
}

// Lines that the two threads write to tell each other where they are, apart
// from every other datum.
struct Handshake {
    alignas(128) std::atomic<uint64_t> slicesTaken{0};
    alignas(128) std::atomic<uint64_t> slicesChecked{0};
    alignas(128) std::atomic<uint64_t> ping{0};
    alignas(128) std::atomic<uint64_t> pong{0};
    alignas(128) std::atomic<uint64_t> changedBlocks{0};
};

bool fmqFirst(uint64_t round) {
    return round % 2 == 0;
}

template <typename Ends>
void feed(Ends& ends, const Blocks& blocks, size_t size, uint64_t messages) {
    for (uint64_t i = 0; i < messages; ++i) {
        while (!ends.put(blocks.in.data(), size)) {
        }
    }
}

// Takes a slice's messages, tells the producer, then checks the last one and
// clears it for the next slice.
template <typename Ends>
void drain(Ends& ends, Blocks& blocks, size_t size, uint64_t messages, Handshake& shake) {
    for (uint64_t i = 0; i < messages; ++i) {
        while (!ends.take(blocks.out.data(), size)) {
        }
    }
    shake.slicesTaken.fetch_add(1, std::memory_order_release);
    if (blocks.out != blocks.in) {
        shake.changedBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    std::memset(blocks.out.data(), 0, size);
    shake.slicesChecked.fetch_add(1, std::memory_order_release);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The benchmark's thread produces, a second thread consumes; one benchmark
// iteration is one round of two slices.
void BM_TwoThreads(benchmark::State& state, bool mapped) {
    const size_t size = static_cast<size_t>(state.range(0));
    const std::pair<int, int> cpus = twoCores();
    if (cpus.first < 0) {
        state.SkipWithError("needs CPUs of two physical cores");
        return;
    }
    FmqEnds fmq(ringBytes(size), mapped);
    BoostEnds boost(ringBytes(size));
    if (!fmq.valid()) {
        state.SkipWithError("queue not created");
        return;
    }
    Blocks blocks(size);
    Handshake shake;
    const uint64_t rounds = static_cast<uint64_t>(state.max_iterations);
    const uint64_t perSlice = messagesPerSlice(size);
    std::thread consumer([&] {
        pinTo(cpus.second);
        for (uint64_t round = 0; round < rounds; ++round) {
            for (int i = 1; i <= kPingsPerRound; ++i) {
                const uint64_t want = round * kPingsPerRound + static_cast<uint64_t>(i);
                while (shake.ping.load(std::memory_order_acquire) != want) {
                }
                shake.pong.store(want, std::memory_order_release);
            }
            for (int slice = 0; slice < 2; ++slice) {
                if (fmqFirst(round) == (slice == 0)) {
                    drain(fmq, blocks, size, perSlice, shake);
                } else {
                    drain(boost, blocks, size, perSlice, shake);
                }
            }
        }
    });
    double fmqSeconds = 0;
    double boostSeconds = 0;
    double pingSeconds = 0;
    {
        Pinned pinned(cpus.first);
        uint64_t round = 0;
        uint64_t slices = 0;
        for (auto _ : state) {
            while (shake.slicesChecked.load(std::memory_order_acquire) != slices) {
            }
            const auto pingStart = std::chrono::steady_clock::now();
            for (int i = 1; i <= kPingsPerRound; ++i) {
                const uint64_t want = round * kPingsPerRound + static_cast<uint64_t>(i);
                shake.ping.store(want, std::memory_order_release);
                while (shake.pong.load(std::memory_order_acquire) != want) {
                }
            }
            pingSeconds += secondsSince(pingStart);
            double roundSeconds = 0;
            for (int slice = 0; slice < 2; ++slice) {
                const bool onFmq = fmqFirst(round) == (slice == 0);
                while (shake.slicesChecked.load(std::memory_order_acquire) != slices) {
                }
                const auto start = std::chrono::steady_clock::now();
                if (onFmq) {
                    feed(fmq, blocks, size, perSlice);
                } else {
                    feed(boost, blocks, size, perSlice);
                }
                ++slices;
                while (shake.slicesTaken.load(std::memory_order_acquire) != slices) {
                }
                const double seconds = secondsSince(start);
                (onFmq ? fmqSeconds : boostSeconds) += seconds;
                roundSeconds += seconds;
            }
            state.SetIterationTime(roundSeconds);
            ++round;
        }
    }
    consumer.join();
    if (shake.changedBlocks.load(std::memory_order_relaxed) != 0) {
        state.SkipWithError("block came back changed");
        return;
    }
    const double bytes = static_cast<double>(rounds * perSlice * size);
    state.counters["fmq_GBps"] = bytes / fmqSeconds / 1e9;
    state.counters["boost_GBps"] = bytes / boostSeconds / 1e9;
    state.counters["ratio"] = boostSeconds / fmqSeconds;
    state.counters["rtt_ns"] = pingSeconds * 1e9 / static_cast<double>(rounds * kPingsPerRound);
    state.counters["cpus"] = cpus.first * 1000 + cpus.second;
}

#define BLOCK_SIZES Arg(64)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)
BENCHMARK(BM_Memcpy)->BLOCK_SIZES;
BENCHMARK(BM_MessageQueue)->BLOCK_SIZES;
BENCHMARK(BM_BoostSpscQueue)->BLOCK_SIZES;

#define MESSAGE_SIZES Arg(64)->Arg(1 << 10)->Arg(16 << 10)->Arg(256 << 10)
BENCHMARK_CAPTURE(BM_TwoThreads, shared, false)
    ->MESSAGE_SIZES->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwoThreads, mapped, true)
    ->MESSAGE_SIZES->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

constexpr int kDefaultRepetitions = 15;

struct Goal {
    const char* size;
    int bytes;
    double target;
};
constexpr Goal kGoals[] = {
    {"64B", 64, 1.2}, {"1KiB", 1 << 10, 1.2}, {"16KiB", 16 << 10, 1.2}, {"256KiB", 256 << 10, 1.0}};

// One line per goal that ran: the median over the repetitions of the ratio
// of the message queue's throughput to Boost's, each taken within one
// repetition's interleaved slices. Then, for each, every repetition's ratio
// beside Boost's throughput in it, slowest first: Boost's throughput tells
// how far apart the two CPUs were at the time, and so which ratios were
// measured on the same machine. Last, the one-thread memcpy per size, the
// floor of any queue's copies.
void printGoals(const cb::RecordingReporter& reporter) {
    for (const char* setup : {"shared", "mapped"}) {
        for (const Goal& goal : kGoals) {
            const std::string name =
                std::string("BM_TwoThreads/") + setup + "/" + std::to_string(goal.bytes);
            cb::printGoal(std::string("queue-") + goal.size + "-" + setup,
                          reporter.counterOf(name, "ratio"), cb::Direction::AtLeast, goal.target);
        }
    }
    for (const char* setup : {"shared", "mapped"}) {
        for (const Goal& goal : kGoals) {
            const std::string name =
                std::string("BM_TwoThreads/") + setup + "/" + std::to_string(goal.bytes);
            const std::vector<double>& ratios = reporter.counterOf(name, "ratio");
            const std::vector<double>& boost = reporter.counterOf(name, "boost_GBps");
            std::vector<std::pair<double, double>> runs;
            for (size_t i = 0; i < std::min(ratios.size(), boost.size()); ++i) {
                runs.emplace_back(boost[i], ratios[i]);
            }
            if (runs.empty()) {
                continue;
            }
            std::sort(runs.begin(), runs.end());
            std::printf("report queue-%s-%s: ratio (Boost GB/s)", goal.size, setup);
            for (const auto& [gbps, ratio] : runs) {
                std::printf(" %.2f (%.1f)", ratio, gbps);
            }
            std::printf("\n");
        }
    }
    for (const Goal& goal : kGoals) {
        const std::vector<double>& times = reporter.of("BM_Memcpy/" + std::to_string(goal.bytes));
        if (!times.empty()) {
            // Times are in nanoseconds per block, so bytes per nanosecond are GB/s.
            std::printf("report memcpy-in-and-out-%s: %.1f GB/s\n", goal.size,
                        goal.bytes / cb::median(times));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return cb::runWithGoals(argc, argv, kDefaultRepetitions, 0.1,
                            [](const cb::RecordingReporter& r) {
                                printGoals(r);
                                return true;
                            });
}
