// SPDX-License-Identifier: Apache-2.0
// Whether a virtual camera can stream a configuration.
#pragma once

#include "hal/virtual/CameraProfile.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

/** The physical camera id a stream names: its own text, or "" for the logical camera. */
inline const char* physicalIdOf(const camera3_stream_t& stream) {
    return stream.physical_camera_id != nullptr ? stream.physical_camera_id : "";
}

/** Most output streams a constrained high-speed configuration may have (preview and video). */
constexpr uint32_t kMaxHighSpeedStreams = 2;

/**
 * 0 when profile's camera can stream list: valid session parameters (or none), distinct non-null
 * streams, known rotations and stream types, at most one input stream, and
 *  - in normal operation mode, every stream an output of a size and format its camera (profile's,
 *    or the physical camera it names, which must be one of profile's) lists;
 *  - in constrained high-speed mode, one to kMaxHighSpeedStreams YUV or implementation-defined
 *    output streams of the logical camera, all of the size of one of its high-speed
 *    configurations.
 * -EINVAL otherwise, and for any other operation mode. Changes nothing.
 */
int checkStreamConfiguration(const CameraProfile& profile,
                             const camera3_stream_configuration_t& list);

/**
 * The high-speed configuration a list that checkStreamConfiguration accepted runs in, or nullptr
 * in normal operation mode.
 */
const HighSpeedConfiguration* highSpeedConfigurationOf(const CameraProfile& profile,
                                                       const camera3_stream_configuration_t& list);

}  // namespace camdev34::hal::virtualcamera
