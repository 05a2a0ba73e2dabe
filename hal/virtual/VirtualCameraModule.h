// SPDX-License-Identifier: Apache-2.0
// The virtual legacy camera module: two public cameras (a back logical
// multi-camera over two physical cameras, and a front camera of an older
// device API), exported as the module record HMI.
#pragma once

#include "helper/module/legacy_camera_hal.h"

extern "C" {

/** The module record, as a module .so exports it (HAL_MODULE_INFO_SYM). */
extern camera_module_t HAL_MODULE_INFO_SYM;
}
