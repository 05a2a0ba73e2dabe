// SPDX-License-Identifier: Apache-2.0
// Building a vendor tag descriptor from a HAL's vendor_tag_ops across tag
// counts: the cost should grow as n log n in the tags the HAL lists. Tags are
// listed in a shuffled order, as a HAL with many tags would list them, in one
// of three layouts: all in one section, each in a section of its own, or
// spread over 40 sections.
//
// Beside each build runs the walk of the same HAL (every question the build
// asks, in the same order, answers only read): the floor of the build, and
// where the cache misses of the HAL's own tables show.
//
// Goals: the per-tag cost at 65,536 tags within 2.5 times that at 256, in one
// section and in sections of their own. The repetitions run interleaved, and
// each ratio is taken between the two sizes of the same repetition.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace {

namespace cb = camdev34::bench;

using android::OK;
using android::sp;
using android::hardware::camera::common::helper::VendorTagDescriptor;

constexpr double kTargetRatio = 2.5;
constexpr int kDefaultRepetitions = 12;
constexpr int64_t kSmall = 256;
constexpr int64_t kLarge = 65536;

/* How the tags of a synthetic HAL fall into sections. */
enum class Layout { OneSection, OwnSections, FortySections };

struct LayoutInfo {
    Layout layout;
    const char* name;
};

const LayoutInfo kLayouts[] = {{Layout::OneSection, "one-section"},
                               {Layout::OwnSections, "own-sections"},
                               {Layout::FortySections, "forty-sections"}};

/* A HAL with count tags, answering from precomputed names. */
struct SyntheticHal {
    vendor_tag_ops ops;  // first member: the entries get &ops back
    std::vector<uint32_t> tags;
    std::vector<std::string> names;
    std::vector<std::string> sections;
    std::vector<uint32_t> sectionOf;  // by tag index

    static const SyntheticHal& of(const vendor_tag_ops* ops) {
        return *reinterpret_cast<const SyntheticHal*>(ops);
    }
    static uint32_t index(uint32_t tag) { return tag - VENDOR_SECTION_START; }
    static int count(const vendor_tag_ops* ops) { return static_cast<int>(of(ops).tags.size()); }
    static void all(const vendor_tag_ops* ops, uint32_t* out) {
        std::copy(of(ops).tags.begin(), of(ops).tags.end(), out);
    }
    static const char* section(const vendor_tag_ops* ops, uint32_t tag) {
        const SyntheticHal& hal = of(ops);
        return hal.sections[hal.sectionOf[index(tag)]].c_str();
    }
    static const char* name(const vendor_tag_ops* ops, uint32_t tag) {
        return of(ops).names[index(tag)].c_str();
    }
    static int type(const vendor_tag_ops*, uint32_t tag) { return static_cast<int>(tag % 6); }

    SyntheticHal(size_t tagCount, Layout layout) : ops{count, all, section, name, type, {}} {
        const size_t sectionCount = layout == Layout::OneSection      ? 1
                                    : layout == Layout::FortySections ? 40
                                                                      : tagCount;
        for (size_t s = 0; s < sectionCount; ++s) {
            sections.push_back("com.example.section" + std::to_string(s));
        }
        for (uint32_t i = 0; i < tagCount; ++i) {
            tags.push_back(VENDOR_SECTION_START + i);
            names.push_back("tag" + std::to_string(i));
            sectionOf.push_back(static_cast<uint32_t>(i % sectionCount));
        }
        std::shuffle(tags.begin(), tags.end(), std::mt19937(7));
    }
};

void BM_Build(benchmark::State& state, Layout layout) {
    const SyntheticHal hal(static_cast<size_t>(state.range(0)), layout);
    for (auto _ : state) {
        sp<VendorTagDescriptor> desc;
        if (VendorTagDescriptor::createDescriptorFromOps(&hal.ops, desc) != OK) {
            state.SkipWithError("createDescriptorFromOps failed");
            break;
        }
        benchmark::DoNotOptimize(desc.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every question the build asks of the HAL, in the build's order; the answers
// are only read (a byte of each name), as the build reads them before copying.
void BM_HalWalk(benchmark::State& state, Layout layout) {
    const SyntheticHal hal(static_cast<size_t>(state.range(0)), layout);
    std::vector<uint32_t> tags;
    for (auto _ : state) {
        const vendor_tag_ops* ops = &hal.ops;
        tags.assign(static_cast<size_t>(ops->get_tag_count(ops)), 0);
        ops->get_all_tags(ops, tags.data());
        uint32_t sum = 0;
        for (const uint32_t tag : tags) {
            sum += static_cast<uint8_t>(ops->get_tag_name(ops, tag)[0]);
            sum += static_cast<uint8_t>(ops->get_section_name(ops, tag)[0]);
            sum += static_cast<uint32_t>(ops->get_tag_type(ops, tag));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Per repetition: the per-tag time at kLarge over the per-tag time at kSmall.
std::vector<double> perTagRatios(const cb::RecordingReporter& reporter, const std::string& family) {
    std::vector<double> values = cb::ratios(reporter.of(family + "/" + std::to_string(kLarge)),
                                            reporter.of(family + "/" + std::to_string(kSmall)));
    for (double& value : values) {
        value *= static_cast<double>(kSmall) / static_cast<double>(kLarge);
    }
    return values;
}

// A measurement without a target, in the goal line's shape.
void printReport(const std::string& name, const std::vector<double>& values) {
    if (values.empty()) {
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("report %s: %.2f [%.2f-%.2f]\n", name.c_str(), cb::median(values), *low, *high);
}

// One line per goal, and the walk's ratios and the forty-section series as
// reports; false when a goal lacks its measurements (and was not filtered out).
bool printGoals(const cb::RecordingReporter& reporter) {
    // The console table leaves a colour reset after its last line: start the
    // goal lines on a line of their own, where a script looks for them.
    std::printf("\n");
    bool complete = true;
    const std::string ratioName =
        "per-tag-" + std::to_string(kLarge) + "-vs-" + std::to_string(kSmall) + "-";
    for (const LayoutInfo& info : kLayouts) {
        const std::string layout = info.name;
        const std::string family = std::string("Build/") + info.name;
        const std::vector<double> build = perTagRatios(reporter, family);
        if (info.layout == Layout::FortySections) {
            printReport("descriptor-" + ratioName + layout, build);
        } else {
            const bool ran = !reporter.of(family + "/" + std::to_string(kLarge)).empty() ||
                             !reporter.of(family + "/" + std::to_string(kSmall)).empty();
            if (ran) {
                complete &= cb::printGoal("descriptor-" + ratioName + layout, build,
                                          cb::Direction::AtMost, kTargetRatio);
            }
        }
        printReport("descriptor-hal-walk-" + ratioName + layout,
                    perTagRatios(reporter, std::string("HalWalk/") + info.name));
    }
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    for (const LayoutInfo& info : kLayouts) {
        benchmark::RegisterBenchmark((std::string("Build/") + info.name).c_str(), BM_Build,
                                     info.layout)
            ->RangeMultiplier(4)
            ->Range(kSmall, kLarge)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("HalWalk/") + info.name).c_str(), BM_HalWalk,
                                     info.layout)
            ->RangeMultiplier(4)
            ->Range(kSmall, kLarge)
            ->Unit(benchmark::kMicrosecond);
    }
    // Interleaved repetitions unless the command line says otherwise.
    return cb::runWithGoals(argc, argv, kDefaultRepetitions, 0.1, printGoals);
}
