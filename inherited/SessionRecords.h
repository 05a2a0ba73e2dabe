// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include "helper/module/legacy_camera_hal.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * The legacy stream record a session keeps for each configured stream: the record the HAL
 * sees (its address stays the same while the stream is configured) followed by the stream's
 * id, so that a stream pointer coming back from the HAL names its stream.
 */
struct Camera3Stream : public camera3_stream {
    int32_t id;
};

/**
 * What a precapture-cancel override changed in a request's settings, so that the results of
 * that frame can show the framework the values it asked for. Copied whole.
 */
struct AETriggerCancelOverride {
    uint8_t applyAeLock;
    uint8_t aeLock;
    uint8_t applyAePrecaptureTrigger;
    uint8_t aePrecaptureTrigger;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
