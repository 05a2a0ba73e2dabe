// SPDX-License-Identifier: Apache-2.0
// The standard tag table: names, value types and bounds of the standard
// sections, expanded from camera_metadata_tags.def as camera_metadata_tags.h's
// enums are, so the two cannot drift apart.
//
// All rows sit in one array in id order; a section's rows start at its first
// tag's row, row k of section s describing tag (s << 16) + k. The
// static_asserts below hold every tag to that: its id is its section's start
// plus its position in the section.
#include "platform/camera_metadata/camera_metadata_tag_info.h"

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

const tag_info_t kRows[] = {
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

}  // namespace

extern "C" {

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
