// SPDX-License-Identifier: Apache-2.0
// Registration of vendor tag query tables with the metadata library: 20,000
// distinct tables one after the other, and one table 20,000 times. Each run
// reports the cost per registration over its first and its last 1,000
// registrations (early_ns, late_ns: equal when the cost does not grow with
// what was registered before) and what the heap and the resident set grew by
// over the run (heap_growth_kB, rss_growth_kB). A third case times a vendor
// tag lookup, which runs while registrations replace the tables.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace {

constexpr size_t kRegistrations = 20000;
constexpr size_t kBlock = 1000;
constexpr uint32_t kVendorTag = VENDOR_SECTION_START + 1;

int tagCount(const vendor_tag_ops_t*) {
    return 1;
}
void allTags(const vendor_tag_ops_t*, uint32_t* tags) {
    tags[0] = kVendorTag;
}
const char* sectionName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? "com.bench" : nullptr;
}
const char* tagName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? "value" : nullptr;
}
int tagType(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? TYPE_INT32 : -1;
}

// Bytes in use on the heap.
double heapBytes() {
    return static_cast<double>(mallinfo2().uordblks);
}

// Bytes of the resident set.
double residentBytes() {
    long pages = 0;
    long resident = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = 0;
    }
    fclose(statm);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Registers kRegistrations tables, tables[pick(i)] the i-th time, and reports
// the cost of the first and last blocks and the memory the run kept.
template <typename Pick>
void registerTables(benchmark::State& state, const std::vector<vendor_tag_ops_t>& tables,
                    Pick pick) {
    using Clock = std::chrono::steady_clock;
    double early = 0;
    double late = 0;
    const double heapBefore = heapBytes();
    const double residentBefore = residentBytes();
    for (auto _ : state) {
        for (size_t block = 0; block < kRegistrations / kBlock; ++block) {
            const Clock::time_point start = Clock::now();
            for (size_t i = block * kBlock; i < (block + 1) * kBlock; ++i) {
                benchmark::DoNotOptimize(set_camera_metadata_vendor_ops(&tables[pick(i)]));
            }
            const double ns =
                std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            if (block == 0) {
                early = ns / kBlock;
            }
            late = ns / kBlock;
        }
    }
    set_camera_metadata_vendor_ops(nullptr);
    state.counters["early_ns"] = early;
    state.counters["late_ns"] = late;
    state.counters["heap_growth_kB"] = (heapBytes() - heapBefore) / 1024;
    state.counters["rss_growth_kB"] = (residentBytes() - residentBefore) / 1024;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRegistrations));
}

std::vector<vendor_tag_ops_t> makeTables(size_t count) {
    return std::vector<vendor_tag_ops_t>(
        count, vendor_tag_ops_t{tagCount, allTags, sectionName, tagName, tagType, {}});
}

// Each registration a table at an address not registered before.
void BM_RegisterDistinctTables(benchmark::State& state) {
    const std::vector<vendor_tag_ops_t> tables = makeTables(kRegistrations);
    registerTables(state, tables, [](size_t i) { return i; });
}
BENCHMARK(BM_RegisterDistinctTables)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same table every time: after the first, nothing to copy.
void BM_RegisterSameTable(benchmark::State& state) {
    const std::vector<vendor_tag_ops_t> tables = makeTables(1);
    registerTables(state, tables, [](size_t) { return size_t{0}; });
}
BENCHMARK(BM_RegisterSameTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// One vendor tag's type through the registered table, from one or several threads.
void BM_VendorTagTypeLookup(benchmark::State& state) {
    static const vendor_tag_ops_t table{tagCount, allTags, sectionName, tagName, tagType, {}};
    // Each thread registers it, so that none looks up before it is there;
    // registering the table that is there already changes nothing.
    set_camera_metadata_vendor_ops(&table);
    for (auto _ : state) {
        benchmark::DoNotOptimize(get_camera_metadata_tag_type(kVendorTag));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_VendorTagTypeLookup)->Threads(1)->Threads(4);

}  // namespace

BENCHMARK_MAIN();
