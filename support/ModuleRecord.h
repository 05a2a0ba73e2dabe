// SPDX-License-Identifier: Apache-2.0
/**
 * The common header of a fake legacy camera module's record, shared by the
 * fakes that stand in for a HAL module in the tests.
 */
#pragma once

#include <stdint.h>

#include "helper/module/legacy_camera_hal.h"

namespace camdev34::test {

/**
 * A camera module's common header: the module tag and id, the given versions,
 * name and author, opened through methods; dso as a loader would have filled it.
 */
inline hw_module_t cameraModuleHeader(uint16_t moduleApiVersion, uint16_t halApiVersion,
                                      const char* name, const char* author,
                                      hw_module_methods_t* methods, void* dso) {
    hw_module_t common = {};
    common.tag = HARDWARE_MODULE_TAG;
    common.module_api_version = moduleApiVersion;
    common.hal_api_version = halApiVersion;
    common.id = CAMERA_HARDWARE_MODULE_ID;
    common.name = name;
    common.author = author;
    common.methods = methods;
    common.dso = dso;
    return common;
}

}  // namespace camdev34::test
