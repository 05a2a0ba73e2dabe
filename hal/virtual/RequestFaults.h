// SPDX-License-Identifier: Apache-2.0
// The one-shot faults a capture request's own settings can ask the virtual
// camera for, and the checks of the vendor settings a request carries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::hal::virtualcamera {

/**
 * The faults of one request (all off by default). The first five are faults a correct camera
 * reports (error notifications, buffer statuses); the last four are protocol faults, the mistakes
 * a buggy camera makes and reports nothing about.
 */
struct RequestFaults {
    int32_t dropBuffer = -1;  // index of the output buffer to lose, -1 for none
    bool failRequest = false;
    bool failResult = false;
    bool reversePartials = false;
    int32_t delayMs = 0;
    int32_t loseBuffer = -1;       // index of the output buffer never returned, -1 for none
    int32_t duplicateBuffer = -1;  // index of the output buffer returned twice, -1 for none
    bool lateShutter = false;      // results and buffers before the shutter
    bool badPartial = false;       // first partial numbered kPartialResultCount + 1

    /**
     * Checks the vendor entries of settings (nullptr: nothing to check) for a request with
     * numOutputBuffers buffers: each of the right type and one value, in its range (frame rate
     * 0 to kMaxFrameRate, a buffer index that exists or -1, a delay 0 to kMaxFaultDelayMs, flags
     * 0 or 1). Unknown vendor tags are left alone. 0, or -EINVAL at the first bad entry.
     */
    static int checkSettings(const camera_metadata_t* settings, size_t numOutputBuffers);

    /** The faults settings asks for (settings checked by checkSettings; nullptr: none). */
    static RequestFaults fromSettings(const camera_metadata_t* settings);

    /** The frame rate settings asks for, kDefaultFrameRate when it names none. */
    static int32_t frameRateOf(const camera_metadata_t* settings);

    /** True when any fault is asked for. */
    bool any() const {
        return dropBuffer >= 0 || failRequest || failResult || reversePartials || delayMs > 0 ||
               loseBuffer >= 0 || duplicateBuffer >= 0 || lateShutter || badPartial;
    }

    /** True when the output buffer at index is lost: never returned, never reported. */
    bool loses(size_t index) const {
        return loseBuffer >= 0 && static_cast<size_t>(loseBuffer) == index;
    }
};

}  // namespace camdev34::hal::virtualcamera
