// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/ImageWriter.h"

#include <algorithm>
#include <cstring>

#include "hal/virtual/JpegEncoder.h"
#include "hal/virtual/JpegTrailer.h"
#include "hal/virtual/StaticCharacteristics.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Needed at the top end: pure blue gives a Cb of 65536 >> 8 = 256, which would wrap to 0 without
// the clamp.
uint8_t clampByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Fixed point with 8 fractional bits; the offsets keep every sum positive before the shift.
Ycbcr convert(int r, int g, int b) {
    return Ycbcr{clampByte((77 * r + 150 * g + 29 * b + 128) >> 8),
                 clampByte((-43 * r - 85 * g + 128 * b + (128 << 8) + 128) >> 8),
                 clampByte((128 * r - 107 * g - 21 * b + (128 << 8) + 128) >> 8)};
}

}  // namespace

Ycbcr ImageWriter::toYcbcr(Rgb rgb) {
    return convert(rgb.r, rgb.g, rgb.b);
}

// A 5 x 3 picture takes 15 luma bytes and two chroma planes of 3 x 2, 27 bytes in all. The sizes
// are computed as size_t so that large dimensions do not overflow 32 bits, and they are checked
// before the first byte is written.
bool ImageWriter::writeYcbcr420(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                uint8_t* dst, size_t size) {
    const size_t lumaSize = size_t{width} * height;
    const size_t chromaWidth = (size_t{width} + 1) / 2;
    const size_t chromaHeight = (size_t{height} + 1) / 2;
    const size_t chromaSize = chromaWidth * chromaHeight;
    if (dst == nullptr || rgb.size() < lumaSize * 3 || size < lumaSize + 2 * chromaSize) {
        return false;
    }
    for (size_t i = 0; i < lumaSize; ++i) {
        dst[i] = convert(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]).y;
    }
    uint8_t* cbPlane = dst + lumaSize;
    uint8_t* crPlane = cbPlane + chromaSize;
    for (size_t cy = 0; cy < chromaHeight; ++cy) {
        for (size_t cx = 0; cx < chromaWidth; ++cx) {
            // The mean colour of the block (fewer pixels at an odd right or bottom edge).
            int r = 0, g = 0, b = 0, n = 0;
            for (size_t y = cy * 2; y < std::min<size_t>(height, cy * 2 + 2); ++y) {
                for (size_t x = cx * 2; x < std::min<size_t>(width, cx * 2 + 2); ++x) {
                    const uint8_t* p = rgb.data() + (y * width + x) * 3;
                    r += p[0];
                    g += p[1];
                    b += p[2];
                    ++n;
                }
            }
            // n is 4, 2 or 1 but never 0, since rounding the chroma size up leaves at least one
            // pixel in each block. Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives
            // 12 / 4 = 3.
            const Ycbcr colour = convert((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
            cbPlane[cy * chromaWidth + cx] = colour.cb;
            crPlane[cy * chromaWidth + cx] = colour.cr;
        }
    }
    return true;
}

// Channel 0 lands exactly on the black level and 255 exactly on the white level; the 127 rounds
// the values between to the nearest step.
uint16_t ImageWriter::rawSample(uint8_t channel) {
    return static_cast<uint16_t>(kRawBlackLevel +
                                 (channel * (kRawWhiteLevel - kRawBlackLevel) + 127) / 255);
}

bool ImageWriter::writeRaw16(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                             uint8_t* dst, size_t size) {
    const size_t pixels = size_t{width} * height;
    if (dst == nullptr || rgb.size() < pixels * 3 || size < pixels * 2) {
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t{y} * width + x;
            // RGGB: the channel index of the colour filter over this pixel.
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            const uint16_t sample = rawSample(rgb[i * 3 + channel]);
            // Copied bytewise because dst is a plain byte pointer with no promised 16-bit
            // alignment; samples keep the machine's byte order.
            std::memcpy(dst + i * 2, &sample, sizeof(sample));
        }
    }
    return true;
}

bool ImageWriter::writeJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                            int quality, uint8_t* dst, size_t size, size_t* jpegSize) {
    // A size below the trailer's must be refused first, or the unsigned subtraction below would
    // wrap to a huge capacity.
    if (dst == nullptr || size < kJpegTrailerSize || rgb.size() < size_t{width} * height * 3) {
        return false;
    }
    size_t written = 0;
    // The encoder sees only the room before the trailer, so a JPEG that is too long fails here and
    // cannot run into it. It also keeps written within that room, so the length zeroed next cannot
    // wrap.
    if (!JpegEncoder::encode(rgb.data(), width, height, quality, dst, size - kJpegTrailerSize,
                             &written)) {
        return false;
    }
    std::memset(dst + written, 0, size - kJpegTrailerSize - written);
    // The trailer sits at the end of the whole buffer and records the JPEG's length, so it has to
    // wait until the encoder has reported it.
    if (!writeJpegTrailer(dst, size, static_cast<uint32_t>(written))) {
        return false;
    }
    if (jpegSize != nullptr) {
        *jpegSize = written;
    }
    return true;
}

}  // namespace camdev34::hal::virtualcamera
