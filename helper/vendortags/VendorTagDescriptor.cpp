// SPDX-License-Identifier: Apache-2.0
// The vendor tag descriptor: its containers, queries and listing, and the
// construction of a descriptor from the vendor_tag_ops table of a HAL.
#define LOG_TAG "CamComm1.0-VTDesc"

#include "helper/vendortags/VendorTagDescriptor.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include <log/log.h>

#include "helper/vendortags/NamePool.h"
#include "helper/vendortags/TagIdArray.h"
#include "helper/vendortags/TagListings.h"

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

// How far ahead a walk in an order other than memory's asks for what it reads next.
constexpr size_t kAhead = 8;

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
    TagListings listings;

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
        TagListings::Listing& listing = listings.add(tag, tagName, sectionName);
        const int tagType = ops->get_tag_type(ops, tag);
        if (tagType < 0 || tagType >= NUM_TYPES) {
            ALOGE("%s: tag type %d from vendor ops does not exist.", __func__, tagType);
            return BAD_VALUE;
        }
        listing.type = tagType;
    }

    // Every table is filled in ascending key order from the sorted listings,
    // so each insertion appends (its search still costs log n): building
    // costs O(n log n) in the tags delivered. Strings are made in the order
    // the tables hold them, so that walking a table walks memory forward.
    const TagListings::Sections sections = listings.sections();
    desc->sectionNames.setCapacity(sections.texts.size());
    for (size_t rank = 0; rank < sections.texts.size(); ++rank) {
        // Sections were copied in the HAL's order and are read in name order.
        if (rank + kAhead < sections.texts.size()) {
            __builtin_prefetch(sections.texts[rank + kAhead]);
        }
        desc->sectionNames.add(String8(sections.texts[rank]));
    }
    const std::vector<uint32_t>& rankOf = sections.rankOf;

    // A tag listed twice takes its name and section from its last listing
    // and keeps the type of its first.
    const std::vector<TagListings::Tag> tags = listings.tagsInIdOrder(rankOf);
    desc->nameOfTag.setCapacity(tags.size());
    desc->sectionIndexOfTag.setCapacity(tags.size());
    desc->typeOfTag.reserve(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        // Names were copied in the HAL's order and are read in tag order.
        if (i + kAhead < tags.size()) {
            __builtin_prefetch(tags[i + kAhead].name);
        }
        const TagListings::Tag& tag = tags[i];
        desc->nameOfTag.add(tag.tag, String8(tag.name));
        desc->sectionIndexOfTag.add(tag.tag, tag.section);
        desc->typeOfTag.emplace(tag.tag, tag.type);
    }

    // Filed by section, then name; the tables share the strings made above
    // (tag i's name is the value at i: the tags are unique and ascending).
    const std::vector<uint32_t> filed = TagListings::filedOrder(tags);
    desc->tagIdsBySection.setCapacity(sections.texts.size());
    for (size_t begin = 0; begin < filed.size();) {
        const uint32_t section = tags[filed[begin]].section;
        size_t end = begin + 1;
        while (end < filed.size() && tags[filed[end]].section == section) {
            ++end;
        }
        TagIdsByName* inner = new TagIdsByName();
        inner->setCapacity(end - begin);
        desc->tagIdsBySection.add(desc->sectionNames[section], inner);
        for (; begin < end; ++begin) {
            if (begin + kAhead < filed.size()) {
                __builtin_prefetch(&desc->nameOfTag.valueAt(filed[begin + kAhead]));
            }
            inner->add(desc->nameOfTag.valueAt(filed[begin]), tags[filed[begin]].tag);
        }
    }

    descriptor = desc;
    return OK;
}

}  // namespace camera::common::helper
}  // namespace android::hardware
