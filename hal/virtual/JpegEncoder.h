// SPDX-License-Identifier: Apache-2.0
// JPEG encoding of RGB pictures with libjpeg, straight into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camdev34::hal::virtualcamera {

/** Encodes pictures as baseline JFIF JPEG. */
class JpegEncoder {
public:
    /**
     * Encodes the width x height RGB picture (3 bytes a pixel, rows top to bottom) at quality
     * (1 to 100) into dst. True with *size set to the JPEG's bytes; false when the JPEG does not
     * fit in capacity bytes or libjpeg reports an error (dst then holds nothing useful).
     */
    static bool encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality,
                       uint8_t* dst, size_t capacity, size_t* size);
};

}  // namespace camdev34::hal::virtualcamera
