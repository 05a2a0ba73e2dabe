// SPDX-License-Identifier: Apache-2.0
/**
 * Standard sections and tags of the camera metadata library, and the values
 * of its enumerated tags.
 *
 * The sections and tags themselves, with their ids, names and value types,
 * are listed once, in camera_metadata_tags.def, and the values of the
 * enumerated tags with their names once, in camera_metadata_enums.def; the
 * enums here are expanded from those lists. Section i holds the tags
 * (i << 16) up to its _END value (exclusive). The file is plain C so that C
 * sources can use it.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/** Standard sections, in number order. */
typedef enum camera_metadata_section {
#define METADATA_SECTION(section, name) section,
#include "platform/camera_metadata/camera_metadata_tags.def"
    ANDROID_SECTION_COUNT
} camera_metadata_section_t;

/** First tag id of each standard section: the section number shifted left by 16. */
typedef enum camera_metadata_section_start {
#define METADATA_SECTION(section, name) section##_START = section << 16,
#include "platform/camera_metadata/camera_metadata_tags.def"
} camera_metadata_section_start_t;

/** Every standard tag, by id; after the tags of a section, its _END value. */
enum {
#define METADATA_TAG(section, tag, id, name, type) tag = id,
#define METADATA_SECTION_END(section) section##_END,
#define METADATA_EMPTY_SECTION(section, name) section##_END = section##_START,
#include "platform/camera_metadata/camera_metadata_tags.def"
};

/**
 * Values of the enumerated tags, one anonymous enum a section: the value ON of
 * ANDROID_CONTROL_AE_MODE is ANDROID_CONTROL_AE_MODE_ON.
 */
// Left unformatted: clang-format would part the closing brace from its semicolon.
// clang-format off
#define METADATA_ENUM_SECTION(section) enum {
#define METADATA_ENUM_VALUE(section, tag, name, value) tag##_##name = value,
#define METADATA_ENUM_SECTION_END(section) };
// clang-format on
#include "platform/camera_metadata/camera_metadata_enums.def"

#ifdef __cplusplus
}
#endif
