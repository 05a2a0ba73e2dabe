// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/YuvToRgb.h"

#include <algorithm>

namespace camhal {
namespace {

// The conversion can leave the byte range: luma 255 with a centred Cr of 127 gives red 433, which
// becomes 255.
uint8_t clampByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

size_t yuv420Size(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) {
        return 0;
    }
    // Odd sides round up, so a 5 x 3 picture has 3 x 2 chroma planes and takes 15 + 2 * 6 = 27
    // bytes. Widening comes before the addition so that the largest width does not wrap in 32
    // bits.
    size_t chromaWidth = (static_cast<size_t>(width) + 1) / 2;
    size_t chromaHeight = (static_cast<size_t>(height) + 1) / 2;
    return static_cast<size_t>(width) * height + 2 * chromaWidth * chromaHeight;
}

bool yuv420ToRgb(const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                 std::vector<uint8_t>* rgb) {
    size_t needed = yuv420Size(width, height);
    if (needed == 0 || data == nullptr || size < needed) {
        return false;
    }
    size_t chromaWidth = (static_cast<size_t>(width) + 1) / 2;
    size_t chromaHeight = (static_cast<size_t>(height) + 1) / 2;
    const uint8_t* yPlane = data;
    const uint8_t* cbPlane = yPlane + static_cast<size_t>(width) * height;
    const uint8_t* crPlane = cbPlane + chromaWidth * chromaHeight;
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            // Each 2 x 2 block of pixels shares one chroma sample. In a 5 x 3 picture, row 2,
            // column 4 reads index 1 * 3 + 2 = 5, the last of the six.
            size_t chroma = (row / 2) * chromaWidth + column / 2;
            int y = yPlane[static_cast<size_t>(row) * width + column];
            // Chroma is stored with 128 as its zero, so it is centred into a signed int before it
            // is scaled.
            int cb = cbPlane[chroma] - 128;
            int cr = crPlane[chroma] - 128;
            // JFIF coefficients in 16.16 fixed point, rounded.
            uint8_t* pixel = &out[(static_cast<size_t>(row) * width + column) * 3];
            pixel[0] = clampByte(y + ((91881 * cr + 32768) >> 16));
            pixel[1] = clampByte(y - ((22554 * cb + 46802 * cr - 32768) >> 16));
            pixel[2] = clampByte(y + ((116130 * cb + 32768) >> 16));
        }
    }
    rgb->swap(out);
    return true;
}

}  // namespace camhal
