// SPDX-License-Identifier: Apache-2.0
// The result metadata of the virtual camera's frames: the 3A states of the
// first partial result, the full final result and each physical camera's own.
#pragma once

#include <cstdint>
#include <string>

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/CaptureRequest.h"
#include "hal/virtual/MetadataBuilder.h"

namespace camdev34::hal::virtualcamera {

/** What the sensor did for one frame. */
struct FrameFacts {
    uint64_t timestamp = 0;       // start of exposure, CLOCK_BOOTTIME nanoseconds
    int64_t frameCounter = 0;     // frames produced since open, this one included
    int64_t frameDurationNs = 0;  // time since the previous frame started
};

/** Builds result metadata. Stateless. */
class ResultMetadata {
public:
    /** The first partial result: the AE, AF and AWB states the settings lead to. */
    static MetadataPtr firstPartial(const CaptureRequest& request);

    /**
     * The final partial result: the settings echoed (fault tags left out), the timestamp, the
     * frame number, exposure, sensitivity, frame duration, pipeline depth, flash and lens
     * states and the vendor sensor values. No 3A state: those are in the first partial.
     */
    static MetadataPtr finalPartial(const CameraProfile& profile, const CaptureRequest& request,
                                    const FrameFacts& facts);

    /**
     * The result of one physical camera: its own settings echoed (when the request had some),
     * timestamp, exposure, sensitivity, frame duration and its sensor temperature.
     */
    static MetadataPtr physicalResult(const CaptureRequest& request, const std::string& id,
                                      const FrameFacts& facts);

    /** The sensor temperature reported for a camera at a frame, degrees Celsius. */
    static float temperature(int cameraId, int64_t frameCounter);
};

}  // namespace camdev34::hal::virtualcamera
