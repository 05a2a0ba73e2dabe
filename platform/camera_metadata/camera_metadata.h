// SPDX-License-Identifier: Apache-2.0
/**
 * The camera metadata library: one contiguous, relocatable buffer per
 * metadata packet, holding a header, an array of entries and a data area.
 *
 * A buffer contains no pointers, only offsets, so its bytes can be copied,
 * sent through shared memory and used where they land (after
 * validate_camera_metadata_structure() has accepted them). Values of up to
 * four bytes live inside their entry; larger ones live in the data area,
 * aligned for their type. Data counts and capacities are in bytes.
 *
 * Every operation accepts an absent (NULL) buffer: searches report the entry
 * absent, sizes and counts are 0, and changes fail with a negative errno.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/Export.h"
#include "platform/camera_metadata/camera_metadata_tags.h"
#include "platform/camera_metadata/camera_vendor_tags.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Value types of entries. */
enum {
    TYPE_BYTE = 0,
    TYPE_INT32 = 1,
    TYPE_FLOAT = 2,
    TYPE_INT64 = 3,
    TYPE_DOUBLE = 4,
    TYPE_RATIONAL = 5,
    NUM_TYPES
};

typedef struct camera_metadata_rational {
    int32_t numerator;
    int32_t denominator;
} camera_metadata_rational_t;

/** A writable view of one entry; data points into the buffer. */
typedef struct camera_metadata_entry {
    size_t index;
    uint32_t tag;
    uint8_t type;
    size_t count;
    union {
        uint8_t* u8;
        int32_t* i32;
        float* f;
        int64_t* i64;
        double* d;
        camera_metadata_rational_t* r;
    } data;
} camera_metadata_entry_t;

/** A read-only view of one entry; data points into the buffer. */
typedef struct camera_metadata_ro_entry {
    size_t index;
    uint32_t tag;
    uint8_t type;
    size_t count;
    union {
        const uint8_t* u8;
        const int32_t* i32;
        const float* f;
        const int64_t* i64;
        const double* d;
        const camera_metadata_rational_t* r;
    } data;
} camera_metadata_ro_entry_t;

/** Opaque; see the layout notes in camera_metadata.cpp. */
typedef struct camera_metadata camera_metadata_t;

/** Size in bytes of one element of each type, indexed by type. */
extern CAMDEV34_EXPORT const size_t camera_metadata_type_size[NUM_TYPES];
/** "byte", "int32", "float", "int64", "double", "rational", indexed by type. */
extern CAMDEV34_EXPORT const char* camera_metadata_type_names[NUM_TYPES];

/** Standard section names ("android.control", ...), indexed by section number. */
extern CAMDEV34_EXPORT const char* camera_metadata_section_names[ANDROID_SECTION_COUNT];
/** [first tag, one past the last tag) of each standard section. */
extern CAMDEV34_EXPORT const uint32_t camera_metadata_section_bounds[ANDROID_SECTION_COUNT][2];

// ---- Buffers ----

/** A new empty buffer with room for the given entries and data bytes, or NULL. */
CAMDEV34_EXPORT camera_metadata_t* allocate_camera_metadata(size_t entry_capacity,
                                                            size_t data_capacity);

/** Bytes a buffer with these capacities occupies (0 when that would overflow). */
CAMDEV34_EXPORT size_t calculate_camera_metadata_size(size_t entry_count, size_t data_count);

/** Releases a buffer from allocate_ or clone_; NULL is ignored. */
CAMDEV34_EXPORT void free_camera_metadata(camera_metadata_t* metadata);

/** An independent copy with exactly the source's entries and data, or NULL. */
CAMDEV34_EXPORT camera_metadata_t* clone_camera_metadata(const camera_metadata_t* src);

/**
 * Copies src into the caller's memory dst of dst_size bytes (aligned for the
 * buffer header) as a compact buffer; NULL when it does not fit.
 */
CAMDEV34_EXPORT camera_metadata_t* copy_camera_metadata(void* dst, size_t dst_size,
                                                        const camera_metadata_t* src);

/**
 * 0 when the buffer is well formed: every count within its capacity, every
 * offset and size inside the buffer, every entry of a known type that matches
 * its tag, every out-of-line value inside the data area and aligned. When
 * expected_size is given the buffer may not claim more bytes than that, and
 * nothing beyond *expected_size bytes is read. Negative errno otherwise.
 */
CAMDEV34_EXPORT int validate_camera_metadata_structure(const camera_metadata_t* metadata,
                                                       const size_t* expected_size);

/** Total bytes of the buffer (0 for NULL). */
CAMDEV34_EXPORT size_t get_camera_metadata_size(const camera_metadata_t* metadata);
/** Bytes the buffer would need without spare capacity (0 for NULL). */
CAMDEV34_EXPORT size_t get_camera_metadata_compact_size(const camera_metadata_t* metadata);

CAMDEV34_EXPORT size_t get_camera_metadata_entry_count(const camera_metadata_t* metadata);
CAMDEV34_EXPORT size_t get_camera_metadata_entry_capacity(const camera_metadata_t* metadata);
CAMDEV34_EXPORT size_t get_camera_metadata_data_count(const camera_metadata_t* metadata);
CAMDEV34_EXPORT size_t get_camera_metadata_data_capacity(const camera_metadata_t* metadata);

/**
 * Appends copies of every entry of src to dst (src's vendor id is taken over
 * when dst has none). dst stays marked sorted only when the result is in tag
 * order. 0, or a negative errno when either buffer is absent, both are the
 * same buffer, dst lacks room (-ENOSPC), or a vendor entry of either buffer
 * would change type under the vendor id of the result (-EINVAL); dst is then
 * unchanged.
 */
CAMDEV34_EXPORT int append_camera_metadata(camera_metadata_t* dst, const camera_metadata_t* src);

/**
 * Sorts the entries by tag (stable) and marks the buffer sorted. 0, -EINVAL
 * for an absent buffer, -ENOMEM when the values cannot be moved (unchanged).
 */
CAMDEV34_EXPORT int sort_camera_metadata(camera_metadata_t* dst);

/**
 * Data bytes one entry of this type and count takes in the data area: 0 for
 * values stored inline or an invalid type, SIZE_MAX when the size overflows.
 */
CAMDEV34_EXPORT size_t calculate_camera_metadata_entry_data_size(uint8_t type, size_t data_count);

// ---- Entries ----

/**
 * Adds one entry; its type is the tag's type. 0, -EINVAL for an unknown tag
 * or bad arguments, -ENOSPC when the buffer lacks room.
 */
CAMDEV34_EXPORT int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag,
                                              const void* data, size_t data_count);

/** The entry at index (0..count-1). 0 or -ENOENT / -EINVAL. */
CAMDEV34_EXPORT int get_camera_metadata_entry(camera_metadata_t* src, size_t index,
                                              camera_metadata_entry_t* entry);
CAMDEV34_EXPORT int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                                 camera_metadata_ro_entry_t* entry);

/** The first entry with this tag: 0, or -ENOENT when absent (also for NULL). */
CAMDEV34_EXPORT int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                                               camera_metadata_entry_t* entry);
CAMDEV34_EXPORT int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                                  camera_metadata_ro_entry_t* entry);

/**
 * Replaces the values of the entry at index with data_count new ones, in
 * place when the size is unchanged. updated_entry, when not NULL, receives
 * the new view. 0, -EINVAL, -ENOENT, -ENOSPC, or -ENOMEM (a size change
 * with data from this same buffer); the buffer is unchanged on failure.
 */
CAMDEV34_EXPORT int update_camera_metadata_entry(camera_metadata_t* dst, size_t index,
                                                 const void* data, size_t data_count,
                                                 camera_metadata_entry_t* updated_entry);

/** Removes the entry at index, compacting the data area. 0 or -EINVAL / -ENOENT. */
CAMDEV34_EXPORT int delete_camera_metadata_entry(camera_metadata_t* dst, size_t index);

// ---- Tags ----

/** Section name, tag name and type of a tag, from the standard table or the
 * registered vendor tag operations; NULL / -1 when unknown. */
CAMDEV34_EXPORT const char* get_camera_metadata_section_name(uint32_t tag);
CAMDEV34_EXPORT const char* get_camera_metadata_tag_name(uint32_t tag);
CAMDEV34_EXPORT int get_camera_metadata_tag_type(uint32_t tag);

/** The same, resolving vendor tags through the vendor id the buffer carries
 * (through the vendor cache operations when those are set). meta may be NULL. */
CAMDEV34_EXPORT const char* get_local_camera_metadata_section_name(uint32_t tag,
                                                                   const camera_metadata_t* meta);
CAMDEV34_EXPORT const char* get_local_camera_metadata_tag_name(uint32_t tag,
                                                               const camera_metadata_t* meta);
CAMDEV34_EXPORT int get_local_camera_metadata_tag_type(uint32_t tag, const camera_metadata_t* meta);

/** Vendor id carried by a buffer; CAMERA_METADATA_INVALID_VENDOR_ID when none. */
CAMDEV34_EXPORT metadata_vendor_id_t get_camera_metadata_vendor_id(const camera_metadata_t* meta);
CAMDEV34_EXPORT void set_camera_metadata_vendor_id(camera_metadata_t* meta,
                                                   metadata_vendor_id_t id);

/**
 * Installs the vendor tag operations (NULL withdraws them). The library keeps
 * its own copy of the table's entries and passes the given pointer back as
 * their first argument; it calls no entry from inside this function. 0, or
 * -ENOMEM when no copy could be made (the operations installed before stay).
 */
CAMDEV34_EXPORT int set_camera_metadata_vendor_ops(const vendor_tag_ops_t* query_ops);
/** The same for the per-vendor-id cache operations. 0, or -ENOMEM as above. */
CAMDEV34_EXPORT int set_camera_metadata_vendor_cache_ops(
    const vendor_tag_cache_ops_t* query_cache_ops);

// ---- Enumerated values ----

/**
 * Writes the name of value of an enumerated standard tag into dst, as the
 * dumps print it ("CONVERGED" for android.control.aeState 2), NUL-terminated
 * and cut to size - 1 characters. Values of int32 and int64 tags come as
 * their low 32 bits. 0 when the tag has a name for the value and it fits;
 * -ENOENT for an unknown value or a tag that is not enumerated (vendor tags
 * are not), dst untouched; -ENOSPC when the name was cut; -EINVAL for a NULL
 * dst with a size.
 */
CAMDEV34_EXPORT int camera_metadata_enum_snprint(uint32_t tag, uint32_t value, char* dst,
                                                 size_t size);

/**
 * The value of an enumerated standard tag that has the name held in the first
 * size characters of name (up to a NUL, if one comes first); names are exact,
 * case included. 0 with *value set (as the low 32 bits of a negative value),
 * -ENOENT when the tag has no value of that name, -EINVAL for NULL arguments.
 */
CAMDEV34_EXPORT int camera_metadata_enum_value(const char* name, size_t size, uint32_t tag,
                                               uint32_t* value);

/**
 * The index-th value of an enumerated standard tag and its name, in the
 * order of the library's table, for listing every value of a tag: 0 with
 * whichever of *value and *name are not NULL set, -ENOENT from the first
 * index past the tag's last value (at once for a tag that is not enumerated).
 */
CAMDEV34_EXPORT int camera_metadata_enum_value_at(uint32_t tag, size_t index, uint32_t* value,
                                                  const char** name);

// ---- Dump ----

/**
 * Writes a readable listing to fd: one line per entry (section.name, tag id,
 * type, count) and, with verbosity 2 or more, its values. Every line is
 * indented by indentation spaces.
 */
CAMDEV34_EXPORT void dump_camera_metadata(const camera_metadata_t* metadata, int fd, int verbosity);
CAMDEV34_EXPORT void dump_indented_camera_metadata(const camera_metadata_t* metadata, int fd,
                                                   int verbosity, int indentation);

#ifdef __cplusplus
}
#endif
