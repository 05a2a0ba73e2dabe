// SPDX-License-Identifier: Apache-2.0
// The vendor tag descriptor: its containers, queries and listing, and the
// construction of a descriptor from the vendor_tag_ops table of a HAL.
#define LOG_TAG "CamComm1.0-VTDesc"

#include "helper/vendortags/VendorTagDescriptor.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <log/log.h>

#include "helper/vendortags/NamePool.h"
#include "helper/vendortags/TagIdArray.h"

namespace android::hardware {
namespace camera2::params {

using TagIdsByName = KeyedVector<String8, uint32_t>;
using ::android::hardware::camera::common::helper::NamePool;

namespace {

// The index of key in a map keyed by String8, or -1. String8 orders as strcmp
// does, so this finds what indexOfKey finds, without building a String8 key.
template <typename Value>
ssize_t indexOfName(const KeyedVector<String8, Value>& map, const char* key) {
    size_t low = 0;
    size_t high = map.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = strcmp(map.keyAt(middle).c_str(), key);
        if (order == 0) {
            return static_cast<ssize_t>(middle);
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return -1;
}

}  // namespace

VendorTagDescriptor::VendorTagDescriptor() : reportedTagCount(0), queryOps{} {}

VendorTagDescriptor::VendorTagDescriptor(const VendorTagDescriptor& src)
    : reportedTagCount(0), queryOps{} {
    copyFrom(src);
}

VendorTagDescriptor::~VendorTagDescriptor() {
    deleteInnerMaps();
}

VendorTagDescriptor& VendorTagDescriptor::operator=(const VendorTagDescriptor& src) {
    copyFrom(src);
    return *this;
}

void VendorTagDescriptor::deleteInnerMaps() {
    for (size_t i = 0; i < tagIdsBySection.size(); ++i) {
        delete tagIdsBySection.valueAt(i);
    }
    tagIdsBySection.clear();
}

void VendorTagDescriptor::copyFrom(const VendorTagDescriptor& src) {
    if (this == &src) {
        return;
    }
    deleteInnerMaps();
    for (size_t i = 0; i < src.tagIdsBySection.size(); ++i) {
        // Each descriptor owns its inner maps: never share one between two.
        tagIdsBySection.add(src.tagIdsBySection.keyAt(i),
                            new TagIdsByName(*src.tagIdsBySection.valueAt(i)));
    }
    nameOfTag = src.nameOfTag;
    sectionIndexOfTag = src.sectionIndexOfTag;
    typeOfTag = src.typeOfTag;
    sectionNames = src.sectionNames;
    reportedTagCount = src.reportedTagCount;
    queryOps = src.queryOps;
}

int VendorTagDescriptor::getTagCount() const {
    const size_t count = nameOfTag.size();
    return count > 0 ? static_cast<int>(count) : -1;
}

void VendorTagDescriptor::getTagArray(uint32_t* tagArray) const {
    if (tagArray == nullptr) {
        return;
    }
    for (size_t i = 0; i < nameOfTag.size(); ++i) {
        tagArray[i] = nameOfTag.keyAt(i);
    }
}

const char* VendorTagDescriptor::getSectionName(uint32_t tag) const {
    const ssize_t index = getSectionIndex(tag);
    if (index < 0 || static_cast<size_t>(index) >= sectionNames.size()) {
        return nullptr;
    }
    // The pool's copy: callers (the metadata library among them) may use the
    // name after this descriptor is replaced and freed.
    return NamePool::intern(sectionNames[index].c_str());
}

ssize_t VendorTagDescriptor::getSectionIndex(uint32_t tag) const {
    const ssize_t index = sectionIndexOfTag.indexOfKey(tag);
    return index < 0 ? -1 : static_cast<ssize_t>(sectionIndexOfTag.valueAt(index));
}

const char* VendorTagDescriptor::getTagName(uint32_t tag) const {
    const ssize_t index = nameOfTag.indexOfKey(tag);
    return index < 0 ? nullptr : NamePool::intern(nameOfTag.valueAt(index).c_str());
}

int VendorTagDescriptor::getTagType(uint32_t tag) const {
    const auto it = typeOfTag.find(tag);
    return it == typeOfTag.end() ? -1 : it->second;
}

const SortedVector<String8>* VendorTagDescriptor::getAllSectionNames() const {
    return &sectionNames;
}

status_t VendorTagDescriptor::lookupTag(const String8& name, const String8& section,
                                        uint32_t* tag) const {
    return lookupTag(name.c_str(), section, tag);
}

status_t VendorTagDescriptor::lookupTag(const char* name, const String8& section,
                                        uint32_t* tag) const {
    const ssize_t sectionIndex = indexOfName(tagIdsBySection, section.c_str());
    if (sectionIndex < 0) {
        ALOGE("%s: Section '%s' does not exist.", __func__, section.c_str());
        return BAD_VALUE;
    }
    const TagIdsByName* tagIds = tagIdsBySection.valueAt(sectionIndex);
    const ssize_t nameIndex = name != nullptr ? indexOfName(*tagIds, name) : -1;
    if (nameIndex < 0) {
        ALOGE("%s: Tag name '%s' does not exist.", __func__, name != nullptr ? name : "(null)");
        return BAD_VALUE;
    }
    if (tag != nullptr) {
        *tag = tagIds->valueAt(nameIndex);
    }
    return OK;
}

void VendorTagDescriptor::dump(int fd, int verbosity, int indentation) const {
    const size_t count = nameOfTag.size();
    if (count == 0) {
        dprintf(fd, "%*sDumping configured vendor tag descriptors: None set\n", indentation, "");
        return;
    }
    dprintf(fd, "%*sDumping configured vendor tag descriptors: %zu entries\n", indentation, "",
            count);
    const int tagIndentation = indentation + 2;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t tag = nameOfTag.keyAt(i);
        if (verbosity < 1) {
            dprintf(fd, "%*s0x%x\n", tagIndentation, "", tag);
            continue;
        }
        const int type = getTagType(tag);
        const char* typeName =
            (type >= 0 && type < NUM_TYPES) ? camera_metadata_type_names[type] : "UNKNOWN";
        // Every tag has a section under the descriptor's invariants; the
        // fallback only keeps a broken descriptor from printing a null string.
        const char* section = getSectionName(tag);
        dprintf(fd, "%*s0x%x (%s) with type %d (%s) defined in section %s\n", tagIndentation, "",
                tag, nameOfTag.valueAt(i).c_str(), type, typeName,
                section != nullptr ? section : "UNKNOWN");
    }
}

}  // namespace camera2::params

namespace camera::common::helper {

namespace {

using TagIdsByName = KeyedVector<String8, uint32_t>;

// One listing of a tag in a HAL's array, as the HAL answered for it.
struct Listing {
    uint32_t tag;
    String8 name;
    String8 section;
    size_t position;  // index in the HAL's array
};

bool byName(const String8& a, const String8& b) {
    return strcmp(a.c_str(), b.c_str()) < 0;
}

// Every distinct section name of the listings, sorted as String8 sorts.
std::vector<String8> distinctSections(const std::vector<Listing>& listings) {
    // Many tags share few sections: drop repeats by hashing, sort only the rest.
    std::unordered_set<std::string_view> seen;
    std::vector<String8> sections;
    for (const Listing& listing : listings) {
        if (seen.insert(std::string_view(listing.section.c_str())).second) {
            sections.push_back(listing.section);
        }
    }
    std::sort(sections.begin(), sections.end(), byName);
    return sections;
}

// The position of section in the sorted distinct sections, which hold it.
uint32_t sectionIndex(const std::vector<String8>& sections, const String8& section) {
    return static_cast<uint32_t>(
        std::lower_bound(sections.begin(), sections.end(), section, byName) - sections.begin());
}

// The last listing of each tag, in ascending tag order: a tag listed twice
// takes its name and section from its last listing.
std::vector<const Listing*> lastListingOfEachTag(const std::vector<Listing>& listings) {
    std::vector<const Listing*> order;
    order.reserve(listings.size());
    for (const Listing& listing : listings) {
        order.push_back(&listing);
    }
    // Stable: the listings of one tag stay in array order, the last one last.
    std::stable_sort(order.begin(), order.end(),
                     [](const Listing* a, const Listing* b) { return a->tag < b->tag; });
    std::vector<const Listing*> last;
    last.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 == order.size() || order[i + 1]->tag != order[i]->tag) {
            last.push_back(order[i]);
        }
    }
    return last;
}

// The tags to file by section and name, in ascending section then name
// order. Where several tags share a section and a name, the one whose last
// listing comes latest in the array is kept (it is the one filed last).
std::vector<const Listing*> filedTags(std::vector<const Listing*> tags) {
    std::sort(tags.begin(), tags.end(), [](const Listing* a, const Listing* b) {
        const int section = strcmp(a->section.c_str(), b->section.c_str());
        if (section != 0) {
            return section < 0;
        }
        const int name = strcmp(a->name.c_str(), b->name.c_str());
        return name != 0 ? name < 0 : a->position < b->position;
    });
    std::vector<const Listing*> kept;
    kept.reserve(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        const bool lastOfItsName = i + 1 == tags.size() ||
                                   tags[i + 1]->section != tags[i]->section ||
                                   tags[i + 1]->name != tags[i]->name;
        if (lastOfItsName) {
            kept.push_back(tags[i]);
        }
    }
    return kept;
}

// The five entries createDescriptorFromOps calls, by name, for the missing-entry message.
const char* missingEntry(const vendor_tag_ops* ops) {
    if (ops->get_tag_count == nullptr) {
        return "get_tag_count";
    }
    if (ops->get_all_tags == nullptr) {
        return "get_all_tags";
    }
    if (ops->get_section_name == nullptr) {
        return "get_section_name";
    }
    if (ops->get_tag_name == nullptr) {
        return "get_tag_name";
    }
    if (ops->get_tag_type == nullptr) {
        return "get_tag_type";
    }
    return nullptr;
}

}  // namespace

VendorTagDescriptor::~VendorTagDescriptor() = default;

status_t VendorTagDescriptor::createDescriptorFromOps(const vendor_tag_ops* ops,
                                                      sp<VendorTagDescriptor>& descriptor) {
    if (ops == nullptr) {
        ALOGE("%s: vendor_tag_ops argument was NULL.", __func__);
        return BAD_VALUE;
    }
    // A HAL table with an unset entry would be called through a null pointer.
    if (const char* entry = missingEntry(ops)) {
        ALOGE("%s: vendor_tag_ops entry %s was NULL.", __func__, entry);
        return BAD_VALUE;
    }

    const int tagCount = ops->get_tag_count(ops);
    if (tagCount < 0) {
        ALOGE("%s: tag count %d from vendor ops is invalid.", __func__, tagCount);
        return BAD_VALUE;
    }
    // The count is the HAL's word: the array costs only what the HAL writes
    // into it, and no failure to get one aborts the process.
    const size_t count = static_cast<size_t>(tagCount);
    TagIdArray tagArray(count);
    if (tagArray.data() == nullptr) {
        ALOGE("%s: too many (%u) vendor tags defined.", __func__, static_cast<unsigned>(tagCount));
        return BAD_VALUE;
    }
    ops->get_all_tags(ops, tagArray.data());

    sp<VendorTagDescriptor> desc = new VendorTagDescriptor();
    desc->reportedTagCount = tagCount;
    // Grows with the tags that really pass, never with the count alone.
    std::vector<Listing> listings;

    for (size_t i = 0; i < count; ++i) {
        const uint32_t tag = tagArray.data()[i];
        if (tag < VENDOR_SECTION_START) {
            ALOGE("%s: vendor tag %d not in vendor tag section.", __func__, static_cast<int>(tag));
            return BAD_VALUE;
        }
        const char* tagName = ops->get_tag_name(ops, tag);
        if (tagName == nullptr) {
            ALOGE("%s: no tag name defined for vendor tag %d.", __func__, static_cast<int>(tag));
            return BAD_VALUE;
        }
        const char* sectionName = ops->get_section_name(ops, tag);
        if (sectionName == nullptr) {
            ALOGE("%s: no section name defined for vendor tag %d.", __func__,
                  static_cast<int>(tag));
            return BAD_VALUE;
        }
        listings.push_back({tag, String8(tagName), String8(sectionName), i});
        const int tagType = ops->get_tag_type(ops, tag);
        if (tagType < 0 || tagType >= NUM_TYPES) {
            ALOGE("%s: tag type %d from vendor ops does not exist.", __func__, tagType);
            return BAD_VALUE;
        }
        // A tag listed twice keeps the type of its first listing.
        desc->typeOfTag.insert({tag, tagType});
    }

    // The tables are filled from sorted lists, each in ascending key order, so
    // every insertion appends: building costs O(n log n) in the tags delivered.
    const std::vector<String8> sections = distinctSections(listings);
    desc->sectionNames.setCapacity(sections.size());
    for (const String8& section : sections) {
        desc->sectionNames.add(section);
    }
    const std::vector<const Listing*> tags = lastListingOfEachTag(listings);
    desc->nameOfTag.setCapacity(tags.size());
    desc->sectionIndexOfTag.setCapacity(tags.size());
    for (const Listing* listing : tags) {
        desc->nameOfTag.add(listing->tag, listing->name);
        desc->sectionIndexOfTag.add(listing->tag, sectionIndex(sections, listing->section));
    }
    TagIdsByName* inner = nullptr;
    for (const Listing* listing : filedTags(tags)) {
        if (inner == nullptr ||
            desc->tagIdsBySection.keyAt(desc->tagIdsBySection.size() - 1) != listing->section) {
            inner = new TagIdsByName();
            desc->tagIdsBySection.add(listing->section, inner);
        }
        inner->add(listing->name, listing->tag);
    }

    descriptor = desc;
    return OK;
}

}  // namespace camera::common::helper
}  // namespace android::hardware
