// SPDX-License-Identifier: Apache-2.0
// What the code making a frame asks of the device that runs it: waits that a
// flush or close can cut short.
#pragma once

#include <chrono>

namespace camdev34::hal::virtualcamera {

/** The device side of frame production. */
class FrameControl {
public:
    virtual ~FrameControl() = default;

    /** Waits until deadline; false when a flush or close cut the wait short. */
    virtual bool sleepUntil(std::chrono::steady_clock::time_point deadline) = 0;

    /** True while a flush or close asks the frame in progress to give up. */
    virtual bool cancelled() const = 0;
};

}  // namespace camdev34::hal::virtualcamera
