// SPDX-License-Identifier: Apache-2.0
// Internal interface for bench/virtual_camera_bench.cpp: the benchmark renders the picture the
// JPEG path encodes.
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

/**
 * Where the parts of one frame's pattern lie, clipped to the picture (ranges are half-open).
 * Writers that draw straight into a buffer use it to copy the bars and paint only the rest.
 */
struct PatternLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t boxLeft = 0;
    uint32_t boxRight = 0;
    uint32_t boxTop = 0;
    uint32_t boxBottom = 0;
    uint32_t unit = 1;        // side of one digit square
    uint32_t panelRight = 0;  // the digits' black panel spans [0, panelRight) x [0, panelBottom)
    uint32_t panelBottom = 0;
    uint32_t digitCount = 0;
    char digits[12] = {};

    /** The colour of the bars alone at column x. */
    Rgb barColourAt(uint32_t x) const;
    /** Whether row y crosses the box. */
    bool rowInBox(uint32_t y) const { return y >= boxTop && y < boxBottom; }
    /** Rows with equal keys are equal pixel for pixel. */
    int rowKey(uint32_t y) const;
    /** Whether the digit square at glyph row row (0 to 4) and column col (0 to 2) of digit d is
     * lit. */
    bool squareLit(uint32_t d, uint32_t row, uint32_t col) const;
};

/** Draws test patterns; stateless, usable from any thread. */
class TestPattern {
public:
    /**
     * Draws the pattern of frameNumber at width x height into rgb (resized to
     * width * height * 3 bytes, rows top to bottom, R, G, B per pixel).
     */
    static void render(uint32_t frameNumber, uint32_t width, uint32_t height,
                       std::vector<uint8_t>* rgb);

    /** The layout of frameNumber's pattern at width x height, as render draws it. */
    static PatternLayout layout(uint32_t frameNumber, uint32_t width, uint32_t height);

    /** Index of the bar that column x of a width-wide picture lies in. */
    static int barAt(uint32_t x, uint32_t width);

    /** Left edge of the moving box in frame frameNumber. */
    static uint32_t boxLeft(uint32_t frameNumber, uint32_t width, uint32_t height);
};

}  // namespace camdev34::hal::virtualcamera
