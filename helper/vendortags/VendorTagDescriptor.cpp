// SPDX-License-Identifier: Apache-2.0
/*
 * The vendor tag descriptor: its containers, queries and listing, and the
 * construction of a descriptor from the vendor_tag_ops table of a HAL.
 */
#define LOG_TAG "CamComm1.0-VTDesc"

#include "helper/vendortags/VendorTagDescriptor.h"

#include <stdio.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <new>

#include <log/log.h>

namespace android {
namespace hardware {
namespace camera2 {
namespace params {

using TagIdsByName = KeyedVector<String8, uint32_t>;

namespace {

/*
 * The index of key in a map keyed by String8, or -1. String8 orders as strcmp
 * does, so this finds what indexOfKey finds, without building a String8 key.
 */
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
    return sectionNames[index].c_str();
}

ssize_t VendorTagDescriptor::getSectionIndex(uint32_t tag) const {
    const ssize_t index = sectionIndexOfTag.indexOfKey(tag);
    return index < 0 ? -1 : static_cast<ssize_t>(sectionIndexOfTag.valueAt(index));
}

const char* VendorTagDescriptor::getTagName(uint32_t tag) const {
    const ssize_t index = nameOfTag.indexOfKey(tag);
    return index < 0 ? nullptr : nameOfTag.valueAt(index).c_str();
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

}  // namespace params
}  // namespace camera2

namespace camera {
namespace common {
namespace helper {

namespace {

using TagIdsByName = KeyedVector<String8, uint32_t>;

/* The five entries createDescriptorFromOps calls, by name, for the missing-entry message. */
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
    // The count is the HAL's word: an allocation that fails must not abort the
    // process, so no throwing allocation is used here. A count whose bytes do
    // not fit in size_t (possible in a 32-bit process) is refused before the
    // new-expression, which would throw for it even in its nothrow form.
    const size_t count = static_cast<size_t>(tagCount);
    std::unique_ptr<uint32_t[]> tagArray(
        count <= SIZE_MAX / sizeof(uint32_t) ? new (std::nothrow) uint32_t[count]() : nullptr);
    if (tagArray == nullptr) {
        ALOGE("%s: too many (%u) vendor tags defined.", __func__, static_cast<unsigned>(tagCount));
        return BAD_VALUE;
    }
    ops->get_all_tags(ops, tagArray.get());

    sp<VendorTagDescriptor> desc = new VendorTagDescriptor();
    desc->reportedTagCount = tagCount;
    SortedVector<String8> sections;
    KeyedVector<uint32_t, String8> sectionOfTag;

    for (size_t i = 0; i < count; ++i) {
        const uint32_t tag = tagArray[i];
        if (tag < VENDOR_SECTION_START) {
            ALOGE("%s: vendor tag %d not in vendor tag section.", __func__, static_cast<int>(tag));
            return BAD_VALUE;
        }
        const char* tagName = ops->get_tag_name(ops, tag);
        if (tagName == nullptr) {
            ALOGE("%s: no tag name defined for vendor tag %d.", __func__, static_cast<int>(tag));
            return BAD_VALUE;
        }
        desc->nameOfTag.add(tag, String8(tagName));
        const char* sectionName = ops->get_section_name(ops, tag);
        if (sectionName == nullptr) {
            ALOGE("%s: no section name defined for vendor tag %d.", __func__,
                  static_cast<int>(tag));
            return BAD_VALUE;
        }
        const String8 section(sectionName);
        sections.add(section);
        sectionOfTag.add(tag, section);
        const int tagType = ops->get_tag_type(ops, tag);
        if (tagType < 0 || tagType >= NUM_TYPES) {
            ALOGE("%s: tag type %d from vendor ops does not exist.", __func__, tagType);
            return BAD_VALUE;
        }
        // A tag listed twice keeps the type of its first listing.
        desc->typeOfTag.insert({tag, tagType});
    }

    // Section indices are positions in the sorted list of every section named,
    // so they are only known once all tags have been read.
    desc->sectionNames = sections;

    for (size_t i = 0; i < count; ++i) {
        const uint32_t tag = tagArray[i];
        const String8& section = sectionOfTag.valueFor(tag);
        desc->sectionIndexOfTag.add(tag, static_cast<uint32_t>(sections.indexOf(section)));
        ssize_t sectionIndex = desc->tagIdsBySection.indexOfKey(section);
        if (sectionIndex < 0) {
            sectionIndex = desc->tagIdsBySection.add(section, new TagIdsByName());
        }
        desc->tagIdsBySection.editValueAt(sectionIndex)->add(desc->nameOfTag.valueFor(tag), tag);
    }

    descriptor = desc;
    return OK;
}

}  // namespace helper
}  // namespace common
}  // namespace camera
}  // namespace hardware
}  // namespace android
