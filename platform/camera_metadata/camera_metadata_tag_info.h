// SPDX-License-Identifier: Apache-2.0
/**
 * The standard tag table and the names of enumerated values, shared by the
 * library's sources (not installed).
 */
#pragma once

#include <stdint.h>

#include "platform/camera_metadata/camera_metadata_tags.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tag_info {
    const char* tag_name; /* without the section: "aeAvailableModes" */
    uint8_t tag_type;     /* TYPE_BYTE ... TYPE_RATIONAL */
} tag_info_t;

/**
 * tag_info[s][i] describes tag (s << 16) + i for every i below
 * camera_metadata_section_bounds[s][1] - camera_metadata_section_bounds[s][0].
 */
extern const tag_info_t* const tag_info[ANDROID_SECTION_COUNT];

/**
 * The name of value of an enumerated standard tag ("ON"), pointing into the
 * library's static table, or NULL when the tag has no name for it.
 */
const char* find_enum_value_name(uint32_t tag, uint32_t value);

#ifdef __cplusplus
}
#endif
