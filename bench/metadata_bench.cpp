// SPDX-License-Identifier: Apache-2.0
// The metadata library's hot paths beside plain baselines measured here:
// find on sorted and unsorted buffers against a binary search over a plain
// sorted array of the same tags, clone and append against memcpy of the same
// bytes, and an in-place update.
//
// Goals: sorted find within 1.5x BM_BinarySearchBaseline, clone within 1.5x
// BM_CloneBaselineMallocMemcpy, both at the same entry count.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/camera_metadata/camera_metadata.h"

namespace {

/* Every standard tag of the table; buffers take the first n of them. */
std::vector<uint32_t> standardTags() {
    std::vector<uint32_t> tags;
    for (uint32_t s = 0; s < ANDROID_SECTION_COUNT; ++s) {
        for (uint32_t tag = camera_metadata_section_bounds[s][0];
             tag < camera_metadata_section_bounds[s][1]; ++tag) {
            tags.push_back(tag);
        }
    }
    return tags;
}

/* n distinct tags, in a fixed shuffled order. */
std::vector<uint32_t> shuffledTags(size_t n) {
    std::vector<uint32_t> tags = standardTags();
    std::mt19937 random(7);
    std::shuffle(tags.begin(), tags.end(), random);
    tags.resize(std::min(n, tags.size()));
    return tags;
}

/* A buffer with one entry of four values per tag, sorted when asked. */
camera_metadata_t* makeBuffer(const std::vector<uint32_t>& tags, bool sorted) {
    camera_metadata_t* m = allocate_camera_metadata(tags.size(), tags.size() * 32);
    const uint8_t values[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t tag : tags) {
        add_camera_metadata_entry(m, tag, values, 4);
    }
    if (sorted) {
        sort_camera_metadata(m);
    }
    return m;
}

void findBenchmark(benchmark::State& state, bool sorted) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    camera_metadata_t* m = makeBuffer(tags, sorted);
    size_t next = 0;
    for (auto _ : state) {
        camera_metadata_ro_entry_t e;
        benchmark::DoNotOptimize(find_camera_metadata_ro_entry(m, tags[next], &e));
        benchmark::DoNotOptimize(e.data.u8);
        next = next + 1 == tags.size() ? 0 : next + 1;
    }
    free_camera_metadata(m);
}

void BM_FindSorted(benchmark::State& state) {
    findBenchmark(state, true);
}

void BM_FindUnsorted(benchmark::State& state) {
    findBenchmark(state, false);
}

void BM_BinarySearchBaseline(benchmark::State& state) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    std::vector<uint32_t> sorted = tags;
    std::sort(sorted.begin(), sorted.end());
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), tags[next]));
        next = next + 1 == tags.size() ? 0 : next + 1;
    }
}

void BM_UpdateInPlace(benchmark::State& state) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    camera_metadata_t* m = makeBuffer(tags, true);
    camera_metadata_entry_t e;
    find_camera_metadata_entry(m, tags[tags.size() / 2], &e);
    const uint8_t values[32] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (auto _ : state) {
        benchmark::DoNotOptimize(update_camera_metadata_entry(m, e.index, values, 4, nullptr));
    }
    free_camera_metadata(m);
}

void BM_Clone(benchmark::State& state) {
    camera_metadata_t* m = makeBuffer(shuffledTags(static_cast<size_t>(state.range(0))), true);
    camera_metadata_t* compact = clone_camera_metadata(m);
    for (auto _ : state) {
        camera_metadata_t* c = clone_camera_metadata(compact);
        benchmark::DoNotOptimize(c);
        free_camera_metadata(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(get_camera_metadata_size(compact)));
    free_camera_metadata(compact);
    free_camera_metadata(m);
}

/* What a clone must at least do: allocate and copy the same bytes. */
void BM_CloneBaselineMallocMemcpy(benchmark::State& state) {
    camera_metadata_t* m = makeBuffer(shuffledTags(static_cast<size_t>(state.range(0))), true);
    const size_t size = get_camera_metadata_compact_size(m);
    camera_metadata_t* compact = clone_camera_metadata(m);
    for (auto _ : state) {
        void* c = malloc(size);
        memcpy(c, compact, size);
        benchmark::DoNotOptimize(c);
        free(c);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    free_camera_metadata(compact);
    free_camera_metadata(m);
}

/* The copy alone, into memory allocated once. */
void BM_CloneBaselineMemcpy(benchmark::State& state) {
    camera_metadata_t* m = makeBuffer(shuffledTags(static_cast<size_t>(state.range(0))), true);
    const size_t size = get_camera_metadata_compact_size(m);
    camera_metadata_t* compact = clone_camera_metadata(m);
    std::vector<uint64_t> target(size / 8 + 1);
    for (auto _ : state) {
        memcpy(target.data(), compact, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    free_camera_metadata(compact);
    free_camera_metadata(m);
}

/*
 * Appends a buffer into an empty one of the same room, as a container does
 * when it grows. Between iterations the
 * destination is emptied by copying back the header of a pristine empty buffer
 * of identical capacities (an empty buffer's compact size is its header).
 */
void BM_Append(benchmark::State& state) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    camera_metadata_t* src = makeBuffer(tags, true);
    const size_t entries = get_camera_metadata_entry_count(src);
    const size_t data = get_camera_metadata_data_count(src);
    camera_metadata_t* dst = allocate_camera_metadata(entries, data);
    camera_metadata_t* empty = allocate_camera_metadata(entries, data);
    const size_t header = get_camera_metadata_compact_size(empty);
    for (auto _ : state) {
        memcpy(dst, empty, header);
        benchmark::DoNotOptimize(append_camera_metadata(dst, src));
    }
    free_camera_metadata(empty);
    free_camera_metadata(dst);
    free_camera_metadata(src);
}

/* The bytes an append moves (entries and data), copied by memcpy. */
void BM_AppendBaselineMemcpy(benchmark::State& state) {
    camera_metadata_t* src = makeBuffer(shuffledTags(static_cast<size_t>(state.range(0))), true);
    const size_t bytes = get_camera_metadata_compact_size(src);
    std::vector<uint64_t> target(bytes / 8 + 1);
    for (auto _ : state) {
        memcpy(target.data(), src, bytes);
        benchmark::ClobberMemory();
    }
    free_camera_metadata(src);
}

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

/*
 * 64 and 256 entries; the minimum over repetitions is reported beside the
 * mean and median, as on a shared machine it is the least disturbed figure.
 */
void configure(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(256)->ComputeStatistics("min", minimum);
}

}  // namespace

BENCHMARK(BM_FindSorted)->Apply(configure);
BENCHMARK(BM_FindUnsorted)->Apply(configure);
BENCHMARK(BM_BinarySearchBaseline)->Apply(configure);
BENCHMARK(BM_UpdateInPlace)->Apply(configure);
BENCHMARK(BM_Clone)->Apply(configure);
BENCHMARK(BM_CloneBaselineMallocMemcpy)->Apply(configure);
BENCHMARK(BM_CloneBaselineMemcpy)->Apply(configure);
BENCHMARK(BM_Append)->Apply(configure);
BENCHMARK(BM_AppendBaselineMemcpy)->Apply(configure);

BENCHMARK_MAIN();
