// SPDX-License-Identifier: Apache-2.0
// The standard tag table: names, value types and bounds of the standard
// sections, expanded from camera_metadata_tags.def as camera_metadata_tags.h's
// enums are, so the two cannot drift apart; and the names of the values of the
// enumerated tags, expanded from camera_metadata_enums.def likewise.
//
// All rows sit in one array in id order; a section's rows start at its first
// tag's row, row k of section s describing tag (s << 16) + k. The
// static_asserts below hold every tag to that: its id is its section's start
// plus its position in the section.
//
// The value names sit in one array too, in tag order with each tag's values
// together, so that a binary search finds a tag's values; the static_asserts
// after it hold the list to that order, each value to a tag of its section and
// to the range of the tag's type, and each tag to distinct names and values.
#include "platform/camera_metadata/camera_metadata_tag_info.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "platform/camera_metadata/camera_metadata.h"

namespace {

// The position of every tag's row in kRows, and of each section's first row
// and end. The markers of a section take no row: each is followed by an
// enumerator that steps the count back.
enum Row : int {
#define METADATA_SECTION(section, name) \
    kFirstRowOf_##section, kBeforeFirstRowOf_##section = kFirstRowOf_##section - 1,
#define METADATA_TAG(section, tag, id, name, type) kRowOf_##tag,
#define METADATA_SECTION_END(section) \
    kEndRowOf_##section, kBeforeEndRowOf_##section = kEndRowOf_##section - 1,
#include "platform/camera_metadata/camera_metadata_tags.def"
    kRowCount
};

constexpr tag_info_t kRows[] = {
#define METADATA_TAG(section, tag, id, name, type) {name, type},
#include "platform/camera_metadata/camera_metadata_tags.def"
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kRowCount, "one row per tag");

#define METADATA_TAG(section, tag, id, name, type)                                 \
    static_assert(tag == section##_START + (kRowOf_##tag - kFirstRowOf_##section), \
                  #tag ": ids of a section run from its start without gaps");
#define METADATA_SECTION_END(section)                                                             \
    static_assert(section##_END - section##_START == kEndRowOf_##section - kFirstRowOf_##section, \
                  #section ": the end follows the last tag");
#include "platform/camera_metadata/camera_metadata_tags.def"

// One value of an enumerated tag. The value is kept as the int32 the
// enumerator has; lookups compare it as the uint32_t the entry points take,
// which is how negative values of int32 and int64 tags arrive there.
struct EnumRow {
    uint32_t tag;
    int32_t value;
    const char* name;
};

constexpr EnumRow kEnumRows[] = {
#define METADATA_ENUM_VALUE(section, tag, name, value) {tag, value, #name},
#include "platform/camera_metadata/camera_metadata_enums.def"
};
constexpr size_t kEnumRowCount = sizeof(kEnumRows) / sizeof(kEnumRows[0]);

constexpr bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Rows of one tag are adjacent and tags ascend; a tag's rows differ in both
// value and name, so a lookup either way has one answer.
constexpr bool enumRowsOrderedAndDistinct() {
    for (size_t i = 0; i < kEnumRowCount; ++i) {
        if (i > 0 && kEnumRows[i - 1].tag > kEnumRows[i].tag) {
            return false;
        }
        for (size_t j = i + 1; j < kEnumRowCount && kEnumRows[j].tag == kEnumRows[i].tag; ++j) {
            if (kEnumRows[j].value == kEnumRows[i].value ||
                sameText(kEnumRows[j].name, kEnumRows[i].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(
    enumRowsOrderedAndDistinct(),
    "camera_metadata_enums.def lists tags in id order, each with distinct values and names");

// Values of byte tags fit a byte; int32 and int64 tags take any int32 listed.
constexpr bool valueFitsType(uint8_t type, int32_t value) {
    return type == TYPE_BYTE ? value >= 0 && value <= 0xff
                             : type == TYPE_INT32 || type == TYPE_INT64;
}

#define METADATA_ENUM_VALUE(section, tag, name, value)                                \
    static_assert(static_cast<uint32_t>(tag) >> 16 == static_cast<uint32_t>(section), \
                  #tag "_" #name ": listed in its tag's section");                    \
    static_assert(valueFitsType(kRows[kRowOf_##tag].tag_type, value),                 \
                  #tag "_" #name ": an enumerated tag is of an integer type the value fits");
#include "platform/camera_metadata/camera_metadata_enums.def"

// The rows of tag: [first, last), empty when the tag is not enumerated.
std::pair<const EnumRow*, const EnumRow*> enumRowsOf(uint32_t tag) {
    return std::equal_range(kEnumRows, kEnumRows + kEnumRowCount, EnumRow{tag, 0, nullptr},
                            [](const EnumRow& a, const EnumRow& b) { return a.tag < b.tag; });
}

}  // namespace

extern "C" {

const char* find_enum_value_name(uint32_t tag, uint32_t value) {
    const auto [first, last] = enumRowsOf(tag);
    for (const EnumRow* row = first; row != last; ++row) {
        if (static_cast<uint32_t>(row->value) == value) {
            return row->name;
        }
    }
    return nullptr;
}

int camera_metadata_enum_snprint(uint32_t tag, uint32_t value, char* dst, size_t size) {
    if (dst == nullptr && size != 0) {
        return -EINVAL;
    }
    const char* name = find_enum_value_name(tag, value);
    if (name == nullptr) {
        return -ENOENT;
    }
    const size_t length = strlen(name);
    if (size == 0) {
        return -ENOSPC;
    }
    const size_t written = std::min(length, size - 1);
    memcpy(dst, name, written);
    dst[written] = '\0';
    return written == length ? 0 : -ENOSPC;
}

int camera_metadata_enum_value(const char* name, size_t size, uint32_t tag, uint32_t* value) {
    if (name == nullptr || value == nullptr) {
        return -EINVAL;
    }
    // The name ends at size bytes or at a NUL before them.
    const size_t length = strnlen(name, size);
    const auto [first, last] = enumRowsOf(tag);
    for (const EnumRow* row = first; row != last; ++row) {
        if (strlen(row->name) == length && memcmp(row->name, name, length) == 0) {
            *value = static_cast<uint32_t>(row->value);
            return 0;
        }
    }
    return -ENOENT;
}

int camera_metadata_enum_value_at(uint32_t tag, size_t index, uint32_t* value, const char** name) {
    const auto [first, last] = enumRowsOf(tag);
    if (index >= static_cast<size_t>(last - first)) {
        return -ENOENT;
    }
    if (value != nullptr) {
        *value = static_cast<uint32_t>(first[index].value);
    }
    if (name != nullptr) {
        *name = first[index].name;
    }
    return 0;
}

const char* camera_metadata_section_names[ANDROID_SECTION_COUNT] = {
#define METADATA_SECTION(section, name) name,
#include "platform/camera_metadata/camera_metadata_tags.def"
};

const uint32_t camera_metadata_section_bounds[ANDROID_SECTION_COUNT][2] = {
#define METADATA_SECTION(section, name) {section##_START, section##_END},
#include "platform/camera_metadata/camera_metadata_tags.def"
};

// Sections without tags have no rows: their entry is null and their bounds are empty.
const tag_info_t* const tag_info[ANDROID_SECTION_COUNT] = {
#define METADATA_SECTION(section, name) \
    kFirstRowOf_##section == kEndRowOf_##section ? nullptr : kRows + kFirstRowOf_##section,
#include "platform/camera_metadata/camera_metadata_tags.def"
};

}  // extern "C"
