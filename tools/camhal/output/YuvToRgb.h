// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace camhal {

/**
 * Converts a YCbCr 4:2:0 planar picture (a width x height luma plane, then the Cb and the Cr
 * planes of ceil(width/2) x ceil(height/2) each, rows packed) to 8-bit RGB, 3 bytes a pixel, rows
 * packed. Full-range BT.601 (JFIF). Returns false, with *rgb untouched, when size is smaller than
 * such a picture needs or a side is 0.
 */
[[nodiscard]] bool yuv420ToRgb(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                               std::vector<uint8_t>* rgb);

/** Bytes a YCbCr 4:2:0 planar picture of this size occupies (0 when a side is 0). */
size_t yuv420Size(uint32_t width, uint32_t height);

}  // namespace camhal
