// SPDX-License-Identifier: Apache-2.0
// Descriptors built from generated HALs, checked query by query against a
// model that applies the rules of a build one listing at a time: a tag takes
// its name and section from its last listing and its type from its first,
// every section listed is a section, and a (section, name) pair looks up the
// tag that was filed last, the one whose last listing comes latest.
#include <stdint.h>
#include <string.h>

#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::OK;
using ::android::String8;

struct ModelTag {
    std::string name;
    std::string section;
    int type = -1;
    size_t last = 0;  // position of the last listing
};

struct ByStrcmp {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcmp(a.c_str(), b.c_str()) < 0;
    }
};

struct Model {
    std::map<uint32_t, ModelTag> tags;
    std::set<std::string, ByStrcmp> sections;
    std::map<std::pair<std::string, std::string>, uint32_t> lookups;  // (section, name) -> tag
};

Model modelOf(const std::vector<FakeTag>& listing) {
    Model model;
    for (size_t position = 0; position < listing.size(); ++position) {
        const FakeTag& entry = listing[position];
        const bool first = model.tags.count(entry.tag) == 0;
        ModelTag& tag = model.tags[entry.tag];
        if (first) {
            tag.type = entry.type;
        }
        tag.name = entry.name;
        tag.section = entry.section;
        tag.last = position;
        model.sections.insert(entry.section);
    }
    // Filed in the order of last listings: a later one replaces an earlier one.
    std::map<size_t, uint32_t> byLast;
    for (const auto& [id, tag] : model.tags) {
        byLast[tag.last] = id;
    }
    for (const auto& [last, id] : byLast) {
        const ModelTag& tag = model.tags[id];
        model.lookups[{tag.section, tag.name}] = id;
    }
    return model;
}

// Texts that share long prefixes, end inside and right after eight bytes
// past them, and differ only far along, drawn from small pools so that
// names and sections repeat.
class ListingGenerator {
public:
    explicit ListingGenerator(uint32_t seed) : random(seed) {}

    std::vector<FakeTag> listing(size_t count, size_t tagRange, size_t sectionCount) {
        sectionTexts.clear();
        for (size_t i = 0; i < sectionCount; ++i) {
            sectionTexts.push_back(text("com.vendor.", i));
        }
        nameTexts.clear();
        for (size_t i = 0; i < count / 2 + 1; ++i) {
            nameTexts.push_back(text("", i));
        }
        std::vector<FakeTag> entries;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t tag = VENDOR_SECTION_START + pick(tagRange);
            entries.push_back({tag, sectionTexts[pick(sectionTexts.size())].c_str(),
                               nameTexts[pick(nameTexts.size())].c_str(),
                               static_cast<int>(pick(NUM_TYPES))});
        }
        return entries;
    }

private:
    uint32_t pick(size_t bound) {
        return static_cast<uint32_t>(std::uniform_int_distribution<size_t>(0, bound - 1)(random));
    }

    std::string text(const std::string& prefix, size_t i) {
        static const char* const kStems[] = {
            "", "a", "sensor", "sensorGain", "sensorGainRed", "\xc3\xa9tat", "ZZ"};
        std::string stem = kStems[pick(std::size(kStems))];
        switch (pick(4)) {
            case 0:
                return prefix + stem + std::to_string(i);
            case 1:
                return prefix + stem + std::string(pick(12), 'q') + std::to_string(i % 7);
            case 2:
                return prefix + stem;
            default:
                return prefix + std::to_string(i) + stem;
        }
    }

    std::mt19937 random;
    std::vector<std::string> sectionTexts;
    std::vector<std::string> nameTexts;
};

void expectMatchesModel(const HelperDescriptor& desc, const Model& model) {
    ASSERT_EQ(desc.getTagCount(), model.tags.empty() ? -1 : static_cast<int>(model.tags.size()));
    std::vector<uint32_t> array(model.tags.size());
    desc.getTagArray(array.data());
    std::vector<uint32_t> expectedIds;
    for (const auto& [id, tag] : model.tags) {
        expectedIds.push_back(id);
    }
    EXPECT_EQ(array, expectedIds);

    const auto& names = *desc.getAllSectionNames();
    std::vector<std::string> sections;
    for (size_t i = 0; i < names.size(); ++i) {
        sections.push_back(names[i].c_str());
    }
    EXPECT_EQ(sections, std::vector<std::string>(model.sections.begin(), model.sections.end()));

    for (const auto& [id, tag] : model.tags) {
        SCOPED_TRACE(id);
        EXPECT_EQ(desc.getTagName(id), tag.name);
        EXPECT_EQ(desc.getSectionName(id), tag.section);
        EXPECT_EQ(desc.getTagType(id), tag.type);
        const ssize_t index = desc.getSectionIndex(id);
        ASSERT_GE(index, 0);
        ASSERT_LT(static_cast<size_t>(index), sections.size());
        EXPECT_EQ(sections[index], tag.section);
    }

    // Every name of the HAL in every section, defined there or not.
    std::set<std::string> tagNames;
    for (const auto& [id, tag] : model.tags) {
        tagNames.insert(tag.name);
    }
    LogCapture logs;  // the misses below log a line each
    for (const std::string& section : model.sections) {
        for (const std::string& name : tagNames) {
            const auto found = model.lookups.find({section, name});
            uint32_t looked = 0;
            const bool ok =
                desc.lookupTag(String8(name.c_str()), String8(section.c_str()), &looked) == OK;
            ASSERT_EQ(ok, found != model.lookups.end()) << section << " / " << name;
            if (ok) {
                EXPECT_EQ(looked, found->second) << section << " / " << name;
            }
        }
    }
}

TEST(DescriptorModelTest, GeneratedHalsBuildWhatTheRulesSay) {
    struct Case {
        const char* label;
        uint32_t seed;
        size_t count;
        size_t tagRange;  // tags drawn from this many ids: smaller than count repeats tags
        size_t sections;
    };
    // Columns: label, seed, count, tagRange, sections.
    const Case cases[] = {
        {"one section, tags unique", 1, 300, 100000, 1},
        {"one section, tags repeated", 2, 300, 120, 1},
        {"a section per listing, tags unique", 3, 300, 100000, 300},
        {"many sections, tags repeated", 4, 600, 250, 40},
        {"few sections, many names alike", 5, 900, 600, 3},
        {"a handful", 6, 5, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ListingGenerator generator(c.seed);
        const std::vector<FakeTag> listing = generator.listing(c.count, c.tagRange, c.sections);
        FakeVendorTagOps hal(listing);
        sp<HelperDescriptor> desc = hal.build();
        ASSERT_NE(desc, nullptr);
        expectMatchesModel(*desc, modelOf(listing));
    }
}

}  // namespace
}  // namespace camdev34::test
