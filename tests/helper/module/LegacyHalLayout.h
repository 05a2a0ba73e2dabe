// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One structure of the legacy HAL header as a C compiler lays it out. */
typedef struct legacy_hal_layout {
    const char* name;
    size_t size;
    size_t lastFieldOffset;
} legacy_hal_layout_t;

/** The layouts seen by a C translation unit that includes only the legacy HAL header; count
 * set to the number of entries. */
const legacy_hal_layout_t* legacyHalLayoutsFromC(size_t* count);

#ifdef __cplusplus
}
#endif
