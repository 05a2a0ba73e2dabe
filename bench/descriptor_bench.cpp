// SPDX-License-Identifier: Apache-2.0
// Building a vendor tag descriptor from a HAL's vendor_tag_ops across tag
// counts: the cost should grow as n log n in the tags the HAL lists. Tags are
// listed in a shuffled order over a few dozen sections, as a HAL with many
// tags would list them.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "helper/vendortags/VendorTagDescriptor.h"

namespace {

using android::OK;
using android::sp;
using android::hardware::camera::common::helper::VendorTagDescriptor;

constexpr uint32_t kSections = 40;

/* A HAL with count tags, answering from precomputed names. */
struct SyntheticHal {
    vendor_tag_ops ops;  // first member: the entries get &ops back
    std::vector<uint32_t> tags;
    std::vector<std::string> names;
    std::vector<std::string> sections;

    static const SyntheticHal& of(const vendor_tag_ops* ops) {
        return *reinterpret_cast<const SyntheticHal*>(ops);
    }
    static uint32_t index(uint32_t tag) { return tag - VENDOR_SECTION_START; }
    static int count(const vendor_tag_ops* ops) { return static_cast<int>(of(ops).tags.size()); }
    static void all(const vendor_tag_ops* ops, uint32_t* out) {
        std::copy(of(ops).tags.begin(), of(ops).tags.end(), out);
    }
    static const char* section(const vendor_tag_ops* ops, uint32_t tag) {
        return of(ops).sections[index(tag) % kSections].c_str();
    }
    static const char* name(const vendor_tag_ops* ops, uint32_t tag) {
        return of(ops).names[index(tag)].c_str();
    }
    static int type(const vendor_tag_ops*, uint32_t tag) { return static_cast<int>(tag % 6); }

    explicit SyntheticHal(size_t tagCount) : ops{count, all, section, name, type, {}} {
        for (uint32_t s = 0; s < kSections; ++s) {
            sections.push_back("com.example.section" + std::to_string(s));
        }
        for (uint32_t i = 0; i < tagCount; ++i) {
            tags.push_back(VENDOR_SECTION_START + i);
            names.push_back("tag" + std::to_string(i));
        }
        std::shuffle(tags.begin(), tags.end(), std::mt19937(7));
    }
};

void BM_CreateDescriptorFromOps(benchmark::State& state) {
    const SyntheticHal hal(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        sp<VendorTagDescriptor> desc;
        if (VendorTagDescriptor::createDescriptorFromOps(&hal.ops, desc) != OK) {
            state.SkipWithError("createDescriptorFromOps failed");
            break;
        }
        benchmark::DoNotOptimize(desc.get());
    }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateDescriptorFromOps)
    ->RangeMultiplier(4)
    ->Range(1 << 8, 80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
