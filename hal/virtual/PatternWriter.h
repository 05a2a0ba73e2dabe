// SPDX-License-Identifier: Apache-2.0
// Internal interface for bench/virtual_camera_bench.cpp: the benchmark times drawing a frame
// against a copy of its bytes.
// Draws the test pattern straight into output buffers, without an RGB picture in between.
// The bars are the same on every row, so each plane is written from rows prepared once per
// call, and only the box and the digits are painted over them; the bytes are those ImageWriter
// writes from TestPattern::render's picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camdev34::hal::virtualcamera {

/** Writes frames of the test pattern in the formats the virtual camera outputs. Stateless. */
class PatternWriter {
public:
    /**
     * Draws frameNumber's pattern as ImageWriter::writeYcbcr420 writes it. False when dst is
     * smaller than the picture.
     */
    static bool drawYcbcr420(uint32_t frameNumber, uint32_t width, uint32_t height, uint8_t* dst,
                             size_t size);

    /**
     * Draws frameNumber's pattern as ImageWriter::writeRaw16 writes it. False when dst is
     * smaller than width x height x 2.
     */
    static bool drawRaw16(uint32_t frameNumber, uint32_t width, uint32_t height, uint8_t* dst,
                          size_t size);
};

}  // namespace camdev34::hal::virtualcamera
