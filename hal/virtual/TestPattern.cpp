// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/TestPattern.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace camdev34::hal::virtualcamera {

const Rgb kBarColours[kBarCount] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};

namespace {

// White digits on a black panel stay readable whatever bar lies behind them.
constexpr Rgb kDigitColour = {255, 255, 255};
constexpr Rgb kPanelColour = {0, 0, 0};

// 3 x 5 digit glyphs, one row a byte, the leftmost square in bit 2.
constexpr uint8_t kGlyphs[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void fillRect(std::vector<uint8_t>* rgb, uint32_t width, uint32_t height, uint32_t left,
              uint32_t top, uint32_t w, uint32_t h, Rgb colour) {
    // Clips at the right and bottom edges. A rectangle that starts outside the image leaves both
    // loops empty, but left + w and top + h must fit in 32 bits.
    const uint32_t right = std::min(width, left + w);
    const uint32_t bottom = std::min(height, top + h);
    for (uint32_t y = top; y < bottom; ++y) {
        uint8_t* row = rgb->data() + (size_t{y} * width) * 3;
        for (uint32_t x = left; x < right; ++x) {
            row[x * 3] = colour.r;
            row[x * 3 + 1] = colour.g;
            row[x * 3 + 2] = colour.b;
        }
    }
}

void drawDigits(std::vector<uint8_t>* rgb, uint32_t width, uint32_t height, uint32_t frameNumber) {
    // The digits scale with the image: a height of 480 gives squares of 8 pixels, and anything
    // below 120 gives 1.
    const uint32_t unit = std::max(1u, height / 60);
    const std::string digits = std::to_string(frameNumber);
    // The panel leaves one unit of black around the digits and between them.
    const uint32_t panelWidth = static_cast<uint32_t>(digits.size()) * 4 * unit + unit;
    // The panel goes first because the digits are painted over it. At unit 8, "123" needs a panel
    // of 3 * 4 * 8 + 8 = 104 by 56 pixels.
    fillRect(rgb, width, height, 0, 0, panelWidth, 7 * unit, kPanelColour);
    for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kGlyphs[digits[d] - '0'];
        const uint32_t left = unit + static_cast<uint32_t>(d) * 4 * unit;
        for (uint32_t row = 0; row < 5; ++row) {
            for (uint32_t col = 0; col < 3; ++col) {
                // Column 0 tests bit 2. The second row of the digit 1 is 6, binary 110, so its
                // left and middle squares are lit.
                if (glyph[row] & (4u >> col)) {
                    fillRect(rgb, width, height, left + col * unit, unit + row * unit, unit, unit,
                             kDigitColour);
                }
            }
        }
    }
}

}  // namespace

// With eight bars on a width of 640, x = 100 gives 800 / 640, which is bar 1. The product is taken
// in 64 bits, and an x beyond the width is held to the last bar.
int TestPattern::barAt(uint32_t x, uint32_t width) {
    if (width == 0) {
        return 0;
    }
    return static_cast<int>(std::min<uint64_t>(kBarCount - 1, uint64_t{x} * kBarCount / width));
}

// The box moves right by a fixed step and wraps before it would leave the image. At 640 x 480 the
// side is 120, the step 10 and the travel 520, so frame 51 is at 510, frame 52 is back at 0 and
// frame 60 is at 80.
uint32_t TestPattern::boxLeft(uint32_t frameNumber, uint32_t width, uint32_t height) {
    const uint32_t side = std::max(1u, height / 4);
    if (width <= side) {
        return 0;
    }
    const uint64_t step = std::max(1u, width / 64);
    return static_cast<uint32_t>((frameNumber * step) % (width - side));
}

// Describes the picture render paints without painting it. Both repeat the same formulas for the
// box, unit and panel, so a change to one has to be made in the other.
PatternLayout TestPattern::layout(uint32_t frameNumber, uint32_t width, uint32_t height) {
    PatternLayout layout;
    layout.width = width;
    layout.height = height;
    if (width == 0 || height == 0) {
        return layout;
    }
    const uint32_t side = std::max(1u, height / 4);
    layout.boxLeft = std::min(width, boxLeft(frameNumber, width, height));
    layout.boxRight = std::min(width, layout.boxLeft + side);
    layout.boxTop = std::min(height, height * 3 / 8);
    layout.boxBottom = std::min(height, height * 3 / 8 + side);
    layout.unit = std::max(1u, height / 60);
    const std::string digits = std::to_string(frameNumber);
    layout.digitCount = static_cast<uint32_t>(digits.size());
    // Copied without a terminator; digitCount marks the end. A 32-bit number has up to ten digits,
    // which the array must be able to hold.
    std::memcpy(layout.digits, digits.data(), digits.size());
    layout.panelRight = std::min(width, layout.digitCount * 4 * layout.unit + layout.unit);
    layout.panelBottom = std::min(height, 7 * layout.unit);
    return layout;
}

Rgb PatternLayout::barColourAt(uint32_t x) const {
    return kBarColours[TestPattern::barAt(x, width)];
}

bool PatternLayout::squareLit(uint32_t d, uint32_t row, uint32_t col) const {
    // The bounds come first, so the digit and glyph arrays are not read outside their range.
    return d < digitCount && row < 5 && col < 3 && (kGlyphs[digits[d] - '0'][row] & (4u >> col));
}

int PatternLayout::rowKey(uint32_t y) const {
    // Inside the panel the rows of one band of digit squares are alike.
    const int band = y < panelBottom ? static_cast<int>(y / unit) + 1 : 0;
    // Equal keys mean equal rows, so a caller can reuse a row already made. At unit 8, row 20 lies
    // in band 20 / 8 + 1 = 3, giving key 6, or 7 when it also crosses the box.
    return band * 2 + (rowInBox(y) ? 1 : 0);
}

void TestPattern::render(uint32_t frameNumber, uint32_t width, uint32_t height,
                         std::vector<uint8_t>* rgb) {
    // Three bytes a pixel; earlier contents of the buffer are discarded, and a zero dimension
    // leaves it empty.
    rgb->assign(size_t{width} * height * 3, 0);
    if (width == 0 || height == 0) {
        return;
    }
    // The bars are the same on every row: draw the first and copy it down.
    for (uint32_t x = 0; x < width; ++x) {
        const Rgb& colour = kBarColours[barAt(x, width)];
        (*rgb)[x * 3] = colour.r;
        (*rgb)[x * 3 + 1] = colour.g;
        (*rgb)[x * 3 + 2] = colour.b;
    }
    const size_t rowBytes = size_t{width} * 3;
    for (uint32_t y = 1; y < height; ++y) {
        std::memcpy(rgb->data() + y * rowBytes, rgb->data(), rowBytes);
    }
    const uint32_t side = std::max(1u, height / 4);
    fillRect(rgb, width, height, boxLeft(frameNumber, width, height), height * 3 / 8, side, side,
             kBoxColour);
    // Drawn last so that the number stays on top. In an image 8 rows high the panel reaches row 7
    // while the box starts at row 3, so they can overlap.
    drawDigits(rgb, width, height, frameNumber);
}

}  // namespace camdev34::hal::virtualcamera
