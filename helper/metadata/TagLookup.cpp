// SPDX-License-Identifier: Apache-2.0
// CameraMetadata::getTagFromName: full tag name ("section.tag") to tag id.
// A member of CameraMetadata (CameraMetadata.h declares it), in a file of its
// own because it needs none of the container and all of the tag tables and
// their search index, which the rest of CameraMetadata.cpp does not.
//
// The section is the longest candidate name that the full name begins with:
// the standard sections first (numbers 0 to ANDROID_SECTION_COUNT - 1), then
// the vendor descriptor's sections in their sorted order; on equal length the
// earlier candidate wins. The one character after the section is skipped
// unexamined, and the rest must name a tag of exactly that section: there is
// no retry with a shorter matching section.
//
// The standard tables never change, so their part of the search runs on an
// index built once, on first use; it answers exactly what a scan of the tables
// in number order would. The vendor part answers from the descriptor given.
#include <string.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace android::hardware::camera::common::helper {

namespace {

constexpr size_t kStandardSectionCount = ANDROID_SECTION_COUNT;
constexpr size_t kNoSection = SIZE_MAX;

// The standard sections and tags, arranged for prefix search and name lookup.
class StandardIndex {
public:
    StandardIndex() {
        collectSectionNames();
        arrangeCandidates();
        collectTagNames();
    }

    // The longest standard section name that name (of length nameLength) begins with.
    size_t longestSection(const char* name, size_t nameLength) const {
        const size_t prefixLength = commonPrefix.size();
        if (nameLength < prefixLength || memcmp(name, commonPrefix.data(), prefixLength) != 0) {
            return kNoSection;
        }
        if (nameLength > prefixLength) {
            const auto next = static_cast<unsigned char>(name[prefixLength]);
            for (size_t section : candidatesByNextByte[next]) {
                const std::string_view candidate = sectionName[section];
                if (candidate.size() <= nameLength &&
                    memcmp(name + prefixLength, candidate.data() + prefixLength,
                           candidate.size() - prefixLength) == 0) {
                    return section;
                }
            }
        }
        return prefixOnlySection;
    }

    // Length of the name of a standard section.
    size_t sectionLength(size_t section) const { return sectionName[section].size(); }

    // The lowest tag id of section with this name, or false.
    bool findTag(size_t section, std::string_view tagName, uint32_t* tag) const {
        const auto& tags = tagIdsByName[section];
        const auto it = tags.find(tagName);
        if (it == tags.end()) {
            return false;
        }
        *tag = it->second;
        return true;
    }

private:
    void collectSectionNames() {
        bool first = true;
        for (size_t section = 0; section < kStandardSectionCount; ++section) {
            const char* name = camera_metadata_section_names[section];
            if (name == nullptr) {
                continue;  // A section without a name can never match.
            }
            sectionName[section] = name;
            present[section] = true;
            if (first) {
                commonPrefix = sectionName[section];
                first = false;
                continue;
            }
            size_t common = 0;
            while (common < commonPrefix.size() && common < sectionName[section].size() &&
                   commonPrefix[common] == sectionName[section][common]) {
                ++common;
            }
            commonPrefix = commonPrefix.substr(0, common);
        }
    }

    // Every named section begins with commonPrefix. The candidates for a name
    // are those whose next byte equals the name's, longest first and, on equal
    // length, in number order: the first that matches is the longest match.
    // A section named exactly commonPrefix matches any name that gets past
    // the prefix test; it is the answer when no longer one matches.
    void arrangeCandidates() {
        const size_t prefixLength = commonPrefix.size();
        for (size_t section = 0; section < kStandardSectionCount; ++section) {
            if (!present[section]) {
                continue;
            }
            if (sectionName[section].size() == prefixLength) {
                if (prefixOnlySection == kNoSection) {
                    prefixOnlySection = section;
                }
                continue;
            }
            const auto next = static_cast<unsigned char>(sectionName[section][prefixLength]);
            candidatesByNextByte[next].push_back(section);
        }
        for (auto& candidates : candidatesByNextByte) {
            std::stable_sort(candidates.begin(), candidates.end(), [this](size_t a, size_t b) {
                return sectionName[a].size() > sectionName[b].size();
            });
        }
    }

    // Tag names per section; a name defined twice keeps its lowest id.
    void collectTagNames() {
        for (size_t section = 0; section < kStandardSectionCount; ++section) {
            const uint32_t begin = camera_metadata_section_bounds[section][0];
            const uint32_t end = camera_metadata_section_bounds[section][1];
            for (uint32_t tag = begin; tag < end; ++tag) {
                const char* name = get_camera_metadata_tag_name(tag);
                if (name != nullptr) {
                    tagIdsByName[section].emplace(name, tag);
                }
            }
        }
    }

    std::array<std::string_view, kStandardSectionCount> sectionName{};
    std::array<bool, kStandardSectionCount> present{};
    std::string_view commonPrefix;
    size_t prefixOnlySection = kNoSection;
    std::array<std::vector<size_t>, 256> candidatesByNextByte;
    // The names point into the library's static tag table.
    std::array<std::unordered_map<std::string_view, uint32_t>, kStandardSectionCount> tagIdsByName;
};

const StandardIndex& standardIndex() {
    // Built once, thread-safely, and deliberately never destroyed: lookups may
    // still run from destructors of other static objects.
    static const StandardIndex* const index = new StandardIndex();
    return *index;
}

}  // namespace

status_t CameraMetadata::getTagFromName(const char* name, const VendorTagDescriptor* vendorTags,
                                        uint32_t* tag) {
    if (name == nullptr || tag == nullptr) {
        return BAD_VALUE;
    }
    const size_t nameLength = strlen(name);
    const StandardIndex& index = standardIndex();

    const size_t standardSection = index.longestSection(name, nameLength);
    size_t chosenLength = standardSection == kNoSection ? 0 : index.sectionLength(standardSection);
    const String8* vendorSection = nullptr;
    if (vendorTags != nullptr) {
        // Only a strictly longer name displaces an earlier candidate.
        const SortedVector<String8>& sections = *vendorTags->getAllSectionNames();
        for (size_t i = 0; i < sections.size(); ++i) {
            const String8& section = sections[i];
            const size_t length = section.length();
            const bool longer = (standardSection == kNoSection && vendorSection == nullptr) ||
                                length > chosenLength;
            if (longer && length <= nameLength && memcmp(name, section.c_str(), length) == 0) {
                vendorSection = &section;
                chosenLength = length;
            }
        }
    }
    if (standardSection == kNoSection && vendorSection == nullptr) {
        return NAME_NOT_FOUND;
    }
    // The section, one separator character, and at least one character of tag name.
    if (chosenLength + 1 >= nameLength) {
        return BAD_VALUE;
    }
    const char* tagName = name + chosenLength + 1;

    uint32_t found = 0;
    if (vendorSection == nullptr) {
        const std::string_view tagPart(tagName, nameLength - chosenLength - 1);
        if (!index.findTag(standardSection, tagPart, &found)) {
            return NAME_NOT_FOUND;
        }
    } else if (vendorTags->lookupTag(tagName, *vendorSection, &found) != OK) {
        return NAME_NOT_FOUND;
    }
    *tag = found;
    return OK;
}

}  // namespace android::hardware::camera::common::helper
