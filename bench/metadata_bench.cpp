// SPDX-License-Identifier: Apache-2.0
// The metadata library's hot paths beside plain baselines measured here:
// find on sorted and unsorted buffers against a binary search over a plain
// sorted array of the same tags, clone and append against memcpy of the same
// bytes, and an in-place update.
//
// Goals: sorted find within 1.5x BM_BinarySearchBaseline, clone within 1.5x
// BM_CloneBaselineMallocMemcpy, both at the same entry count.
//
// The BM_Scaling series runs the container the way a HAL or the framework
// builds a result, at 16 to 4,096 entries of the vendor section of
// BenchVendorTags.h (the standard table has too few tags): building by
// update() in a shuffled tag order, find on the buffer sorted and as update()
// left it, update of an existing entry with as many values and with another
// count, and adding an entry then erasing it. per_entry is the time of one
// entry or one operation.
//
// Goals: building costs per entry at 4,096 entries at most twice what it
// costs at 16; an update of an existing same-size entry at most twice a find
// of it; a find as built at most 1.5x a sorted find.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchVendorTags.h"
#include "helper/metadata/CameraMetadata.h"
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

using android::hardware::camera::common::helper::CameraMetadata;
using camdev34::bench::benchTag;
using camdev34::bench::benchType;

/* Values enough for any entry of the series. */
const uint8_t* seriesValues() {
    static const std::vector<int64_t> values(64, 0x0102030405060708);
    return reinterpret_cast<const uint8_t*>(values.data());
}

camera_metadata_ro_entry_t seriesEntry(uint32_t i, size_t count) {
    camera_metadata_ro_entry_t e{};
    e.tag = benchTag(i);
    e.type = benchType(i);
    e.count = count;
    e.data.u8 = seriesValues();
    return e;
}

/* Bench tag numbers 0..n-1 in a fixed shuffled order. */
std::vector<uint32_t> shuffledSeries(size_t n) {
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) {
        order[i] = i;
    }
    std::mt19937 random(11);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

void buildSeries(CameraMetadata& md, const std::vector<uint32_t>& order) {
    for (uint32_t i : order) {
        md.update(seriesEntry(i, 1));
    }
}

void perEntry(benchmark::State& state, size_t perIteration) {
    state.counters["per_entry"] = benchmark::Counter(
        static_cast<double>(perIteration),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScalingBuild(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<uint32_t> order = shuffledSeries(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CameraMetadata md;
        buildSeries(md, order);
        benchmark::DoNotOptimize(md.entryCount());
    }
    perEntry(state, order.size());
}

void scalingFind(benchmark::State& state, bool sorted) {
    camdev34::bench::registerBenchTags();
    const std::vector<uint32_t> order = shuffledSeries(static_cast<size_t>(state.range(0)));
    CameraMetadata md;
    buildSeries(md, order);
    if (sorted) {
        md.sort();
    }
    const CameraMetadata& reader = md;
    size_t next = 0;
    for (auto _ : state) {
        camera_metadata_ro_entry_t e = reader.find(benchTag(order[next]));
        benchmark::DoNotOptimize(e.data.u8);
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    perEntry(state, 1);
}

void BM_ScalingFindSorted(benchmark::State& state) {
    scalingFind(state, true);
}

void BM_ScalingFindAsBuilt(benchmark::State& state) {
    scalingFind(state, false);
}

/*
 * Each update writes one entry: one value again, or (resize) alternately 16
 * values and one, in a buffer that has room for all entries at 16 values.
 */
void scalingUpdate(benchmark::State& state, bool resize) {
    camdev34::bench::registerBenchTags();
    const std::vector<uint32_t> order = shuffledSeries(static_cast<size_t>(state.range(0)));
    CameraMetadata md;
    buildSeries(md, order);
    if (resize) {
        for (uint32_t i : order) {
            md.update(seriesEntry(i, 16));
        }
        for (uint32_t i : order) {
            md.update(seriesEntry(i, 1));
        }
    }
    size_t next = 0;
    size_t count = 16;
    for (auto _ : state) {
        benchmark::DoNotOptimize(md.update(seriesEntry(order[next], resize ? count : 1)));
        if (++next == order.size()) {
            next = 0;
            count = count == 16 ? 1 : 16;
        }
    }
    perEntry(state, 1);
}

void BM_ScalingUpdateSameSize(benchmark::State& state) {
    scalingUpdate(state, false);
}

void BM_ScalingUpdateResize(benchmark::State& state) {
    scalingUpdate(state, true);
}

void BM_ScalingAddErase(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const size_t n = static_cast<size_t>(state.range(0));
    CameraMetadata md;
    buildSeries(md, shuffledSeries(n));
    const uint32_t extra = static_cast<uint32_t>(n);
    for (auto _ : state) {
        md.update(seriesEntry(extra, 1));
        benchmark::DoNotOptimize(md.erase(benchTag(extra)));
    }
    perEntry(state, 1);
}

/* What a find has to beat: std::lower_bound over the same tags, sorted. */
void BM_ScalingLowerBoundBaseline(benchmark::State& state) {
    const std::vector<uint32_t> order = shuffledSeries(static_cast<size_t>(state.range(0)));
    std::vector<uint32_t> sorted;
    for (uint32_t i : order) {
        sorted.push_back(benchTag(i));
    }
    std::sort(sorted.begin(), sorted.end());
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::lower_bound(sorted.begin(), sorted.end(), benchTag(order[next])));
        next = next + 1 == order.size() ? 0 : next + 1;
    }
    perEntry(state, 1);
}

/*
 * The container's find and same-size update on standard tags (the ones most
 * results hold, whose type lookup needs no vendor table), at 64 and 256
 * entries of one value each.
 */
CameraMetadata standardContainer(const std::vector<uint32_t>& tags) {
    CameraMetadata md;
    for (uint32_t tag : tags) {
        camera_metadata_ro_entry_t e{};
        e.tag = tag;
        e.type = static_cast<uint8_t>(get_camera_metadata_tag_type(tag));
        e.count = 1;
        e.data.u8 = seriesValues();
        md.update(e);
    }
    return md;
}

void BM_ContainerFindStandard(benchmark::State& state) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    const CameraMetadata md = standardContainer(tags);
    size_t next = 0;
    for (auto _ : state) {
        camera_metadata_ro_entry_t e = md.find(tags[next]);
        benchmark::DoNotOptimize(e.data.u8);
        next = next + 1 == tags.size() ? 0 : next + 1;
    }
}

void BM_ContainerUpdateStandard(benchmark::State& state) {
    const std::vector<uint32_t> tags = shuffledTags(static_cast<size_t>(state.range(0)));
    CameraMetadata md = standardContainer(tags);
    const CameraMetadata& reader = md;
    std::vector<camera_metadata_ro_entry_t> updates;
    for (uint32_t tag : tags) {
        updates.push_back(reader.find(tag));
        updates.back().data.u8 = seriesValues();
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(md.update(updates[next]));
        next = next + 1 == tags.size() ? 0 : next + 1;
    }
}

void scaling(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(16, 4096)->ComputeStatistics("min", minimum);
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
BENCHMARK(BM_ContainerFindStandard)->Apply(configure);
BENCHMARK(BM_ContainerUpdateStandard)->Apply(configure);
BENCHMARK(BM_ScalingBuild)->Apply(scaling);
BENCHMARK(BM_ScalingFindSorted)->Apply(scaling);
BENCHMARK(BM_ScalingFindAsBuilt)->Apply(scaling);
BENCHMARK(BM_ScalingLowerBoundBaseline)->Apply(scaling);
BENCHMARK(BM_ScalingUpdateSameSize)->Apply(scaling);
BENCHMARK(BM_ScalingUpdateResize)->Apply(scaling);
BENCHMARK(BM_ScalingAddErase)->Apply(scaling);

BENCHMARK_MAIN();
