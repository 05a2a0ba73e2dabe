// SPDX-License-Identifier: Apache-2.0
// Compiled as C: the legacy HAL header is included first and alone, so it has
// to bring everything it uses, and its structures get C's layout.
#include "helper/module/legacy_camera_hal.h"

#include "tests/helper/module/LegacyHalLayout.h"

static const legacy_hal_layout_t kLayouts[] = {
#define LAYOUT(type, last) {#type, sizeof(type), offsetof(type, last)},
// clang-format off
#include "tests/helper/module/LegacyHalLayouts.def"
// clang-format on
#undef LAYOUT
};

const legacy_hal_layout_t* legacyHalLayoutsFromC(size_t* count) {
    *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
    return kLayouts;
}
