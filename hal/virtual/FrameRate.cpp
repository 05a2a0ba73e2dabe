// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/FrameRate.h"

#include "hal/virtual/RequestFaults.h"

namespace camdev34::hal::virtualcamera {

namespace {

// True when settings asks for the fps range of the high-speed configuration.
bool asksForRange(const camera_metadata_t* settings, const HighSpeedConfiguration& highSpeed) {
    // Both ends must match: against a 120 to 120 configuration, a request for 30 to 120 does not
    // count. Null settings ask for nothing.
    camera_metadata_ro_entry_t range{};
    return settings != nullptr &&
           find_camera_metadata_ro_entry(settings, ANDROID_CONTROL_AE_TARGET_FPS_RANGE, &range) ==
               0 &&
           range.type == TYPE_INT32 && range.count == 2 && range.data.i32[0] == highSpeed.fpsMin &&
           range.data.i32[1] == highSpeed.fpsMax;
}

}  // namespace

int32_t requestFrameRate(const camera_metadata_t* settings,
                         const HighSpeedConfiguration* highSpeed) {
    // With an fpsMax of 120, a vendor rate of 60 stays 60, while 0 and 240 both become 120.
    const int32_t rate = RequestFaults::frameRateOf(settings);
    if (highSpeed == nullptr) {
        return rate;
    }
    // Checked first, so a matching range wins over the vendor rate.
    if (asksForRange(settings, *highSpeed)) {
        return highSpeed->fpsMax;
    }
    return rate <= 0 || rate > highSpeed->fpsMax ? highSpeed->fpsMax : rate;
}

}  // namespace camdev34::hal::virtualcamera
