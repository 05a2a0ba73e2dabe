// SPDX-License-Identifier: Apache-2.0
// Internal interface for bench/virtual_camera_bench.cpp: the benchmark times the JPEG path the
// virtual camera writes blob buffers with.
// Writes test pattern pictures into image buffers in the formats the virtual
// camera outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hal/virtual/TestPattern.h"

namespace camdev34::hal::virtualcamera {

/** One full-range (JFIF) BT.601 YCbCr colour. */
struct Ycbcr {
    uint8_t y;
    uint8_t cb;
    uint8_t cr;
};

/** Converts an RGB picture into the bytes of an output buffer. Stateless. */
class ImageWriter {
public:
    /** The YCbCr colour of an RGB colour, as writeYcbcr420 computes it. */
    static Ycbcr toYcbcr(Rgb rgb);

    /**
     * Writes the picture as YCbCr 4:2:0 planar: the luma plane (width x height), then the Cb
     * plane and the Cr plane (each ceil(width / 2) x ceil(height / 2), the mean of each 2 x 2
     * block). False when dst is smaller than that.
     */
    static bool writeYcbcr420(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                              uint8_t* dst, size_t size);

    /**
     * Writes the picture as an RGGB Bayer mosaic of 16-bit samples (R at even rows and even
     * columns, B at odd rows and odd columns, G elsewhere), each kRawBlackLevel plus its
     * channel scaled to the white level. False when dst is smaller than width x height x 2.
     */
    static bool writeRaw16(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                           uint8_t* dst, size_t size);

    /** The RAW16 sample value of a channel value. */
    static uint16_t rawSample(uint8_t channel);

    /**
     * Encodes the picture as JPEG at the start of dst and ends dst with the trailer
     * (JpegTrailer.h), zeroing the bytes between. *jpegSize (may be null) receives the JPEG's
     * bytes. False when the JPEG and trailer do not fit.
     */
    static bool writeJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                          int quality, uint8_t* dst, size_t size, size_t* jpegSize);
};

}  // namespace camdev34::hal::virtualcamera
