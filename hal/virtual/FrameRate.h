// SPDX-License-Identifier: Apache-2.0
// The frame rate a capture request runs at, from its settings and the
// operation mode of the session it belongs to.
#pragma once

#include <cstdint>

#include "hal/virtual/CameraProfile.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::hal::virtualcamera {

/**
 * Frames a second for a request with settings (the settings in effect; nullptr: none), 0 for as
 * fast as frames can be made. In normal operation mode (highSpeed nullptr) the vendor frameRate
 * tag decides, kDefaultFrameRate when it is absent. In a constrained high-speed session,
 * highSpeed being its configuration: the upper end of the request's AE target fps range when that
 * range is the configuration's; otherwise the vendor tag as above, where 0 and any rate above the
 * configuration's fpsMax become fpsMax, so that such a session is paced and never runs faster
 * than it advertises. settings is expected checked by RequestFaults::checkSettings.
 */
int32_t requestFrameRate(const camera_metadata_t* settings,
                         const HighSpeedConfiguration* highSpeed);

}  // namespace camdev34::hal::virtualcamera
