// SPDX-License-Identifier: Apache-2.0
/**
 * The bytes of a camera metadata buffer, for tests that show an operation
 * changed nothing (or copied everything) by comparing buffers byte for byte.
 */
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::test {

/** Every byte of a buffer, as get_camera_metadata_size counts them. */
inline std::vector<uint8_t> bytesOf(const camera_metadata_t* buffer) {
    const uint8_t* start = reinterpret_cast<const uint8_t*>(buffer);
    return std::vector<uint8_t>(start, start + get_camera_metadata_size(buffer));
}

}  // namespace camdev34::test
