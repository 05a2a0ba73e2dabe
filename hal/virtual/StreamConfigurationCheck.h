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

/**
 * 0 when profile's camera can stream list: normal operation mode, valid session parameters (or
 * none), distinct non-null streams, known rotations and stream types, at most one input stream,
 * and every stream an output of a size and format its camera (profile's, or the physical camera it
 * names, which must be one of profile's) lists. -EINVAL otherwise. Changes nothing.
 */
int checkStreamConfiguration(const CameraProfile& profile,
                             const camera3_stream_configuration_t& list);

}  // namespace camdev34::hal::virtualcamera
