// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"
#include "tests/support/MetadataBytes.h"

namespace camdev34::test {

struct MetadataDeleter {
    void operator()(camera_metadata_t* m) const { free_camera_metadata(m); }
};
/** Owns one buffer of the library. */
using MetadataPtr = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

inline MetadataPtr allocateMetadata(size_t entries, size_t data) {
    return MetadataPtr(allocate_camera_metadata(entries, data));
}

/** One standard tag of each type, indexed by type. */
constexpr uint32_t kTagOfType[NUM_TYPES] = {
    ANDROID_CONTROL_AE_AVAILABLE_MODES, ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS,
    ANDROID_COLOR_CORRECTION_GAINS,     ANDROID_SENSOR_EXPOSURE_TIME,
    ANDROID_JPEG_GPS_COORDINATES,       ANDROID_COLOR_CORRECTION_TRANSFORM,
};

/** count values of a type: distinct bytes starting at seed. */
inline std::vector<uint8_t> valueBytes(uint8_t type, size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(camera_metadata_type_size[type] * count);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i);
    }
    return bytes;
}

}  // namespace camdev34::test
