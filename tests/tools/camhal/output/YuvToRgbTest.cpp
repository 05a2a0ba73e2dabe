// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/YuvToRgb.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace camhal {
namespace {

// Checks the conversion of planar 4:2:0 pictures to packed RGB, three bytes a pixel. flatPicture
// lays out the luma plane, then Cb, then Cr, and fills each with one value, so a whole picture has
// one known colour. The tests compare colours with reference values, follow one chroma sample to
// the pixels it covers, and check that refused input leaves the output alone.
std::vector<uint8_t> flatPicture(uint32_t width, uint32_t height, uint8_t y, uint8_t cb,
                                 uint8_t cr) {
    std::vector<uint8_t> picture(yuv420Size(width, height));
    size_t luma = static_cast<size_t>(width) * height;
    std::fill(picture.begin(), picture.begin() + luma, y);
    size_t chroma = (picture.size() - luma) / 2;
    std::fill(picture.begin() + luma, picture.begin() + luma + chroma, cb);
    std::fill(picture.begin() + luma + chroma, picture.end(), cr);
    return picture;
}

TEST(YuvToRgb, ConvertsTheJfifColoursWithinOneStep) {
    struct Case {
        const char* name;
        uint8_t y, cb, cr;
        int r, g, b;
    };
    // Reference values from the JFIF equations, rounded.
    // Columns: name, cr, b.
    const Case kCases[] = {
        {"black", 0, 128, 128, 0, 0, 0},        {"white", 255, 128, 128, 255, 255, 255},
        {"grey", 128, 128, 128, 128, 128, 128}, {"red", 76, 85, 255, 254, 0, 0},
        {"green", 150, 44, 21, 0, 255, 1},      {"blue", 29, 255, 107, 0, 0, 255},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> picture = flatPicture(4, 2, c.y, c.cb, c.cr);
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(yuv420ToRgb(picture.data(), picture.size(), 4, 2, &rgb));
        ASSERT_EQ(rgb.size(), 4u * 2 * 3);
        EXPECT_LE(std::abs(rgb[0] - c.r), 1);
        EXPECT_LE(std::abs(rgb[1] - c.g), 1);
        EXPECT_LE(std::abs(rgb[2] - c.b), 1);
        // Byte 21 is the red of the eighth and last pixel (7 * 3), so the colour reached the end
        // of the picture.
        EXPECT_EQ(rgb[21], rgb[0]);
    }
}

TEST(YuvToRgb, EachQuarterOfChromaColoursItsTwoByTwoBlock) {
    // 3x3: chroma planes are 2x2, the last column and row share the edge samples.
    std::vector<uint8_t> picture(yuv420Size(3, 3), 128);
    ASSERT_EQ(picture.size(), 9u + 2 * 4);
    // Cb starts after the 9 luma bytes, and its index 3 is row 1, column 1 of the 2x2 plane.
    picture[9 + 3] = 255;  // Cb of the bottom-right block: blue there
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(yuv420ToRgb(picture.data(), picture.size(), 3, 3, &rgb));
    auto blue = [&](uint32_t x, uint32_t y) { return rgb[(y * 3 + x) * 3 + 2]; };
    EXPECT_EQ(blue(0, 0), 128);
    EXPECT_EQ(blue(1, 1), 128);
    // Pixel (2, 2) halves to chroma sample (1, 1), the changed one. Blue would come to about 353
    // there and is clamped to 255.
    EXPECT_EQ(blue(2, 2), 255);
    // Row 1 halves to chroma row 0, so this pixel still belongs to the block above.
    EXPECT_EQ(blue(2, 1), 128);
}

TEST(YuvToRgb, RefusesShortBuffersAndEmptySizes) {
    std::vector<uint8_t> picture = flatPicture(4, 4, 0, 128, 128);
    std::vector<uint8_t> rgb = {1, 2, 3};
    // 4x4 needs 16 + 4 + 4 = 24 bytes, and 23 are offered.
    EXPECT_FALSE(yuv420ToRgb(picture.data(), picture.size() - 1, 4, 4, &rgb));
    EXPECT_FALSE(yuv420ToRgb(picture.data(), picture.size(), 0, 4, &rgb));
    EXPECT_FALSE(yuv420ToRgb(nullptr, picture.size(), 4, 4, &rgb));
    // A refusal must not resize or overwrite what the caller had.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace camhal
