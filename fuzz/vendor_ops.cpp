// SPDX-License-Identifier: Apache-2.0
// Feeds fuzz-chosen answers of a HAL's five vendor_tag_ops entries to
// createDescriptorFromOps, then puts a descriptor that was built into a cache
// and into both registrations, and looks its tags up by id (directly, through
// the metadata library) and by name. Every answer a built descriptor gives is
// checked against a model of the listings: a tag takes its name and section
// from its last listing and its type from its first. A crash, a sanitizer
// report or a broken invariant (checked with abort()) is a finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace {

using android::OK;
using android::sp;
using android::String8;
using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;
using android::hardware::camera::common::helper::VendorTagDescriptorCache;

constexpr size_t kMaxTags = 64;
// Names the HAL picks from: overlapping sections, a standard one, empty text.
const char* const kNames[] = {"vendor",          "vendor.cam", "vendor.cam.ext",
                              "android.control", "mode",       "gain",
                              "ext.gain",        "",           "a.b"};

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

// What the fake HAL answers: the k-th call of each entry gets the k-th answer.
struct Answers {
    int count = 0;
    std::vector<uint32_t> tags;
    std::vector<std::string> names;
    std::vector<std::string> sections;
    std::vector<bool> nullName;
    std::vector<bool> nullSection;
    std::vector<int> types;
    size_t nameCalls = 0;
    size_t sectionCalls = 0;
    size_t typeCalls = 0;
};

struct FakeHal {
    vendor_tag_ops ops;  // first member: the entries get &ops back
    Answers* answers;
};

Answers& of(const vendor_tag_ops* ops) {
    return *reinterpret_cast<const FakeHal*>(ops)->answers;
}

int halCount(const vendor_tag_ops* ops) {
    return of(ops).count;
}
void halAllTags(const vendor_tag_ops* ops, uint32_t* tagArray) {
    const Answers& a = of(ops);
    // Never past the count it reported, but possibly fewer.
    for (size_t i = 0; i < a.tags.size() && i < static_cast<size_t>(a.count); ++i) {
        tagArray[i] = a.tags[i];
    }
}
const char* halName(const vendor_tag_ops* ops, uint32_t) {
    Answers& a = of(ops);
    const size_t k = a.nameCalls++;
    return k < a.names.size() && !a.nullName[k] ? a.names[k].c_str() : nullptr;
}
const char* halSection(const vendor_tag_ops* ops, uint32_t) {
    Answers& a = of(ops);
    const size_t k = a.sectionCalls++;
    return k < a.sections.size() && !a.nullSection[k] ? a.sections[k].c_str() : nullptr;
}
int halType(const vendor_tag_ops* ops, uint32_t) {
    Answers& a = of(ops);
    const size_t k = a.typeCalls++;
    return k < a.types.size() ? a.types[k] : -1;
}

// A name as a C string carries it: up to its first NUL.
std::string fuzzName(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? std::string(in.PickValueInArray(kNames))
                            : std::string(in.ConsumeRandomLengthString(24).c_str());
}

Answers fuzzAnswers(FuzzedDataProvider& in) {
    Answers a;
    const size_t listed = in.ConsumeIntegralInRange<size_t>(0, kMaxTags);
    for (size_t i = 0; i < listed; ++i) {
        // Few distinct ids, so that tags are listed twice; now and then a standard id.
        const uint32_t tag =
            in.ConsumeProbability<double>() < 0.05
                ? in.ConsumeIntegral<uint32_t>()
                : VENDOR_SECTION_START + in.ConsumeIntegralInRange<uint32_t>(0, 12);
        a.tags.push_back(tag);
        a.names.push_back(fuzzName(in));
        a.sections.push_back(fuzzName(in));
        a.nullName.push_back(in.ConsumeProbability<double>() < 0.02);
        a.nullSection.push_back(in.ConsumeProbability<double>() < 0.02);
        a.types.push_back(in.ConsumeProbability<double>() < 0.03 ? in.ConsumeIntegral<int>()
                                                                 : in.ConsumeIntegralInRange(0, 5));
    }
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            a.count = -in.ConsumeIntegralInRange(1, INT_MAX);
            break;
        case 1:  // a count with little or nothing behind it
            a.count = in.ConsumeIntegralInRange(static_cast<int>(listed), INT_MAX);
            break;
        case 2:
            a.count = static_cast<int>(in.ConsumeIntegralInRange<size_t>(0, listed));
            break;
        default:
            a.count = static_cast<int>(listed);
            break;
    }
    return a;
}

// The model of a successful build: per tag its last listing's name and section, first type.
struct ModelTag {
    std::string name;
    std::string section;
    int type = -1;
    size_t last = 0;  // position of the tag's last listing
};

std::map<uint32_t, ModelTag> modelOf(const Answers& a) {
    std::map<uint32_t, ModelTag> model;
    for (size_t i = 0; i < static_cast<size_t>(a.count); ++i) {
        ModelTag& t = model[a.tags[i]];
        t.name = a.names[i];
        t.section = a.sections[i];
        t.last = i;
        if (t.type == -1) {
            t.type = a.types[i];
        }
    }
    return model;
}

void checkDescriptor(const android::hardware::camera2::params::VendorTagDescriptor& desc,
                     const std::map<uint32_t, ModelTag>& model) {
    require(desc.getTagCount() == (model.empty() ? -1 : static_cast<int>(model.size())));
    std::vector<uint32_t> tags(model.size() + 1, 0);
    desc.getTagArray(tags.data());
    size_t i = 0;
    for (const auto& [tag, t] : model) {
        require(tags[i++] == tag);
        require(strcmp(desc.getTagName(tag), t.name.c_str()) == 0);
        require(strcmp(desc.getSectionName(tag), t.section.c_str()) == 0);
        require(desc.getTagType(tag) == t.type);
        // The name in its section finds, of the tags filed under both, the
        // one whose last listing comes latest.
        uint32_t winner = tag;
        for (const auto& [other, o] : model) {
            if (o.name == t.name && o.section == t.section && o.last > model.at(winner).last) {
                winner = other;
            }
        }
        uint32_t found = 0;
        require(desc.lookupTag(String8(t.name.c_str()), String8(t.section.c_str()), &found) == OK);
        require(found == winner);
    }
}

// The section names are every section of every listing, sorted, each once.
void checkSections(const android::hardware::camera2::params::VendorTagDescriptor& desc,
                   const Answers& a) {
    const std::set<std::string> listed(a.sections.begin(), a.sections.begin() + a.count);
    const android::SortedVector<String8>* sections = desc.getAllSectionNames();
    require(sections->size() == listed.size());
    size_t s = 0;
    for (const std::string& section : listed) {
        require(section == (*sections)[s++].c_str());
    }
}

// Through the metadata library, registered directly and through a cache.
void checkRegistered(const sp<VendorTagDescriptor>& desc, const std::map<uint32_t, ModelTag>& model,
                     metadata_vendor_id_t id) {
    sp<VendorTagDescriptorCache> cache = new VendorTagDescriptorCache();
    require(cache->addVendorDescriptor(id, desc) == OK);
    require(VendorTagDescriptor::setAsGlobalVendorTagDescriptor(desc) == OK);
    require(VendorTagDescriptorCache::setAsGlobalVendorTagCache(cache) == OK);
    camera_metadata_t* vendored = allocate_camera_metadata(1, 64);
    set_camera_metadata_vendor_id(vendored, id);
    for (const auto& [tag, t] : model) {
        const char* name = get_camera_metadata_tag_name(tag);
        const char* local = get_local_camera_metadata_tag_name(tag, vendored);
        require(name != nullptr && strcmp(name, t.name.c_str()) == 0);
        require(local != nullptr && strcmp(local, t.name.c_str()) == 0);
        require(get_local_camera_metadata_tag_type(tag, vendored) == t.type);
        CameraMetadata metadata;
        uint8_t values[8] = {};
        camera_metadata_ro_entry_t entry{};
        entry.tag = tag;
        entry.type = static_cast<uint8_t>(t.type);
        entry.count = 1;
        entry.data.u8 = values;
        require(metadata.update(entry) == OK);
        uint32_t byName = 0;
        const std::string full = t.section + "." + t.name;
        if (CameraMetadata::getTagFromName(full.c_str(), desc.get(), &byName) == OK &&
            byName >= VENDOR_SECTION_START) {
            require(desc->getTagName(byName) != nullptr);
        }
    }
    free_camera_metadata(vendored);
    VendorTagDescriptorCache::clearGlobalVendorTagCache();
    VendorTagDescriptor::clearGlobalVendorTagDescriptor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Answers answers = fuzzAnswers(in);
    const metadata_vendor_id_t id = in.ConsumeIntegral<uint64_t>();
    FakeHal hal{{halCount, halAllTags, halSection, halName, halType, {}}, &answers};
    sp<VendorTagDescriptor> desc;
    const android::status_t res = VendorTagDescriptor::createDescriptorFromOps(&hal.ops, desc);
    if (res != OK) {
        require(desc == nullptr);
        return 0;
    }
    // A build succeeds only when the HAL delivered every listed tag, all good.
    require(answers.count >= 0 && static_cast<size_t>(answers.count) <= answers.tags.size());
    const std::map<uint32_t, ModelTag> model = modelOf(answers);
    checkDescriptor(*desc, model);
    checkSections(*desc, answers);
    const android::hardware::camera2::params::VendorTagDescriptor copy(*desc);
    checkDescriptor(copy, model);
    checkSections(copy, answers);
    if (id != CAMERA_METADATA_INVALID_VENDOR_ID) {
        checkRegistered(desc, model, id);
    }
    return 0;
}
