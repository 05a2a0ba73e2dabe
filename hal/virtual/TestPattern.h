// SPDX-License-Identifier: Apache-2.0
// The picture every virtual camera shows: eight colour bars, a grey box that
// moves with the frame number and the frame number itself in digits.
//
//   - bars: the width in eight equal vertical bars, left to right white, yellow, cyan, green,
//     magenta, red, blue, black (full-scale RGB);
//   - box: a mid-grey (128, 128, 128) square of side height / 4, its top at 3/8 of the height,
//     its left edge moving right by width / 64 pixels a frame and wrapping around;
//   - digits: the frame number in decimal, white on a black panel in the top-left corner, each
//     digit a 3 x 5 grid of squares of side max(1, height / 60).
// Everything below 5/8 of the height is bars only.
#pragma once

#include <cstdint>
#include <vector>

namespace camdev34::hal::virtualcamera {

/** One RGB colour. */
struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

/** Number of colour bars. */
constexpr int kBarCount = 8;
/** The bars' colours, left to right. */
extern const Rgb kBarColours[kBarCount];
/** Colour of the moving box. */
constexpr Rgb kBoxColour = {128, 128, 128};

/** Draws test patterns; stateless, usable from any thread. */
class TestPattern {
public:
    /**
     * Draws the pattern of frameNumber at width x height into rgb (resized to
     * width * height * 3 bytes, rows top to bottom, R, G, B per pixel).
     */
    static void render(uint32_t frameNumber, uint32_t width, uint32_t height,
                       std::vector<uint8_t>* rgb);

    /** Index of the bar that column x of a width-wide picture lies in. */
    static int barAt(uint32_t x, uint32_t width);

    /** Left edge of the moving box in frame frameNumber. */
    static uint32_t boxLeft(uint32_t frameNumber, uint32_t width, uint32_t height);
};

}  // namespace camdev34::hal::virtualcamera
