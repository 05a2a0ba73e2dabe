// SPDX-License-Identifier: Apache-2.0
/**
 * Query tables through which the camera metadata library learns vendor tags.
 *
 * A vendor tag is a tag id of 0x80000000 or more. Whoever knows the vendor
 * tags of the process (a camera HAL, or the vendor tag registration of
 * libcamdev34) fills one of these tables and hands it to the library with
 * set_camera_metadata_vendor_ops() or set_camera_metadata_vendor_cache_ops().
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The first section number, and the first tag id, of the vendor range. */
#define VENDOR_SECTION 0x8000u
#define VENDOR_SECTION_START 0x80000000u

/** Vendor id of a metadata buffer that names no vendor. */
typedef uint64_t metadata_vendor_id_t;
#define CAMERA_METADATA_INVALID_VENDOR_ID UINT64_MAX

typedef struct vendor_tag_ops vendor_tag_ops_t;

/** One vendor's tags. Every entry receives the table itself as first argument. */
struct vendor_tag_ops {
    /** Number of vendor tags, or -1 on error. */
    int (*get_tag_count)(const vendor_tag_ops_t* v);
    /** Fills tag_array with get_tag_count() tag ids. */
    void (*get_all_tags)(const vendor_tag_ops_t* v, uint32_t* tag_array);
    /** Section name of a tag ("com.vendor.cam"), or NULL when undefined. */
    const char* (*get_section_name)(const vendor_tag_ops_t* v, uint32_t tag);
    /** Tag name without its section, or NULL when undefined. */
    const char* (*get_tag_name)(const vendor_tag_ops_t* v, uint32_t tag);
    /** Value type of a tag (TYPE_BYTE ... TYPE_RATIONAL), or -1 when undefined. */
    int (*get_tag_type)(const vendor_tag_ops_t* v, uint32_t tag);
    void* reserved[8];
};

/** Several vendors' tags, told apart by the vendor id a buffer carries. */
typedef struct vendor_tag_cache_ops {
    int (*get_tag_count)(metadata_vendor_id_t id);
    void (*get_all_tags)(uint32_t* tag_array, metadata_vendor_id_t id);
    const char* (*get_section_name)(uint32_t tag, metadata_vendor_id_t id);
    const char* (*get_tag_name)(uint32_t tag, metadata_vendor_id_t id);
    int (*get_tag_type)(uint32_t tag, metadata_vendor_id_t id);
    void* reserved[8];
} vendor_tag_cache_ops_t;

#ifdef __cplusplus
}
#endif
