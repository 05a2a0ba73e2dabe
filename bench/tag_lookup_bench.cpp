// SPDX-License-Identifier: Apache-2.0
// Tag id from full tag name: CameraMetadata::getTagFromName for a standard tag
// of a late section and for a vendor tag, beside a std::unordered_map from
// every full name to its id, looked up with the same names (the baseline).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace {

using android::OK;
using android::sp;
using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

// One row of the vendor table. Both pointers refer to string literals, so the callbacks in
// makeOps() can return them without copying.
struct VendorTag {
    uint32_t tag;
    const char* section;
    const char* name;
};

// A HAL with a few sections, two of which are prefixes of others.
const VendorTag kVendorTags[] = {
    {0x80000000, "com.example.camera", "mode"},
    {0x80000001, "com.example.camera", "exposureBias"},
    {0x80000002, "com.example.camera", "sceneHint"},
    {0x80010000, "com.example.camera.ext", "hdrGain"},
    {0x80010001, "com.example.camera.ext", "nightMode"},
    {0x80020000, "com.example.sensor", "temperature"},
    {0x80020001, "com.example.sensor", "binning"},
    {0x80030000, "com.example.sensor.calibration", "offsets"},
};
// Derived from the array, so an added row reaches both get_tag_count and get_all_tags, which have
// to agree on the number of ids.
constexpr size_t kVendorTagCount = sizeof(kVendorTags) / sizeof(kVendorTags[0]);

// Scans the rows in order and gives null for an unlisted tag; the section and name callbacks turn
// that into a null string.
const VendorTag* findVendorTag(uint32_t tag) {
    for (const VendorTag& entry : kVendorTags) {
        if (entry.tag == tag) {
            return &entry;
        }
    }
    return nullptr;
}

// The lambdas capture nothing, which lets them convert to the plain function pointers of the C
// struct; they can therefore reach only file-scope data such as kVendorTags.
vendor_tag_ops makeOps() {
    vendor_tag_ops ops{};
    ops.get_tag_count = [](const vendor_tag_ops*) { return static_cast<int>(kVendorTagCount); };
    // Writes kVendorTagCount ids without a bound check, so the caller's array must have room for
    // the number get_tag_count returned.
    ops.get_all_tags = [](const vendor_tag_ops*, uint32_t* tags) {
        for (size_t i = 0; i < kVendorTagCount; ++i) {
            tags[i] = kVendorTags[i].tag;
        }
    };
    ops.get_section_name = [](const vendor_tag_ops*, uint32_t tag) {
        const VendorTag* entry = findVendorTag(tag);
        return entry != nullptr ? entry->section : nullptr;
    };
    ops.get_tag_name = [](const vendor_tag_ops*, uint32_t tag) {
        const VendorTag* entry = findVendorTag(tag);
        return entry != nullptr ? entry->name : nullptr;
    };
    ops.get_tag_type = [](const vendor_tag_ops*, uint32_t) { return static_cast<int>(TYPE_INT32); };
    return ops;
}

/* Every name both sides know, the names measured, and the descriptor. */
struct Fixture {
    Fixture() {
        const vendor_tag_ops ops = makeOps();
        VendorTagDescriptor::createDescriptorFromOps(&ops, vendorTags);
        // The bounds are half-open: a section whose begin equals its end adds no names and leaves
        // standardName and standardTag at the previous section's last tag.
        for (size_t section = 0; section < ANDROID_SECTION_COUNT; ++section) {
            const uint32_t begin = camera_metadata_section_bounds[section][0];
            const uint32_t end = camera_metadata_section_bounds[section][1];
            for (uint32_t tag = begin; tag < end; ++tag) {
                const std::string name = std::string(camera_metadata_section_names[section]) + "." +
                                         get_camera_metadata_tag_name(tag);
                byName.emplace(name, tag);
                // The last tag of the last section that has tags.
                standardName = name;
                standardTag = tag;
            }
        }
        for (const VendorTag& entry : kVendorTags) {
            // Keys are section, dot, name, as for the standard tags: "com.example.camera.ext" and
            // "hdrGain" give "com.example.camera.ext.hdrGain".
            byName.emplace(std::string(entry.section) + "." + entry.name, entry.tag);
        }
        // "com.example.camera" is also a prefix of this name, but would leave "ext.hdrGain", which
        // is no tag of that section; only the longer section fits. Name and id must stay equal to
        // the row in kVendorTags, or both vendor benchmarks stop with an error.
        vendorName = "com.example.camera.ext.hdrGain";
        vendorTag = 0x80010000;
    }

    sp<VendorTagDescriptor> vendorTags;
    std::unordered_map<std::string, uint32_t> byName;
    std::string standardName;
    uint32_t standardTag = 0;
    std::string vendorName;
    uint32_t vendorTag = 0;
};

// Built on the first call and shared by the benchmarks. They call it before their timed loops, so
// filling the map and creating the descriptor are not measured.
const Fixture& fixture() {
    static const Fixture instance;
    return instance;
}

void lookUpByName(benchmark::State& state, const std::string& name, uint32_t expected,
                  const VendorTagDescriptor* vendorTags) {
    state.SetLabel(name);
    for (auto _ : state) {
        // Reset in each iteration, so an id left from the previous lookup cannot pass for a fresh
        // answer.
        uint32_t tag = 0;
        const android::status_t res =
            CameraMetadata::getTagFromName(name.c_str(), vendorTags, &tag);
        benchmark::DoNotOptimize(res);
        benchmark::DoNotOptimize(tag);
        if (res != OK || tag != expected) {
            state.SkipWithError("getTagFromName answered wrongly");
            break;
        }
    }
}

// The key is already a std::string, so find() needs no temporary; hashing and comparing the name
// remain part of the measured time.
void lookUpInMap(benchmark::State& state, const std::string& name, uint32_t expected) {
    const auto& byName = fixture().byName;
    state.SetLabel(name);
    for (auto _ : state) {
        const auto it = byName.find(name);
        benchmark::DoNotOptimize(it);
        // The end() test has to come first, since the iterator may be dereferenced only when the
        // name was found.
        if (it == byName.end() || it->second != expected) {
            state.SkipWithError("map answered wrongly");
            break;
        }
    }
}

void BM_GetTagFromName_StandardLateSection(benchmark::State& state) {
    const Fixture& f = fixture();
    // The descriptor is passed for the standard name too, so this case and the vendor one differ
    // only in the name and the expected id.
    lookUpByName(state, f.standardName, f.standardTag, f.vendorTags.get());
}

void BM_UnorderedMap_StandardLateSection(benchmark::State& state) {
    const Fixture& f = fixture();
    lookUpInMap(state, f.standardName, f.standardTag);
}

void BM_GetTagFromName_Vendor(benchmark::State& state) {
    const Fixture& f = fixture();
    lookUpByName(state, f.vendorName, f.vendorTag, f.vendorTags.get());
}

void BM_UnorderedMap_Vendor(benchmark::State& state) {
    const Fixture& f = fixture();
    lookUpInMap(state, f.vendorName, f.vendorTag);
}

// Registration only records the functions during static initialisation; the fixture is not built
// until a benchmark body runs.
BENCHMARK(BM_GetTagFromName_StandardLateSection);
BENCHMARK(BM_UnorderedMap_StandardLateSection);
BENCHMARK(BM_GetTagFromName_Vendor);
BENCHMARK(BM_UnorderedMap_Vendor);

}  // namespace

BENCHMARK_MAIN();
