// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camhal::test {

/** A decoded PNG image, 8-bit RGB, rows packed. */
struct RgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

/** A decoded PNG image, 16-bit greyscale, rows packed. */
struct Grey16Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> samples;
};

/** Decodes an 8-bit RGB PNG file with libpng; false for anything else. */
bool readRgbPng(const std::string& path, RgbImage* image);

/** Decodes a 16-bit greyscale PNG file with libpng; false for anything else. */
bool readGrey16Png(const std::string& path, Grey16Image* image);

}  // namespace camhal::test
