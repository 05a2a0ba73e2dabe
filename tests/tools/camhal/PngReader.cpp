// SPDX-License-Identifier: Apache-2.0
#include "tests/tools/camhal/PngReader.h"

#include <png.h>

#include <cstdio>

namespace camhal::test {
namespace {

bool readRows(png_structp png, png_infop info, FILE* file, RgbImage* image) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        return false;
    }
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->pixels.resize(static_cast<size_t>(image->width) * image->height * 3);
    for (uint32_t row = 0; row < image->height; ++row) {
        png_read_row(png, &image->pixels[static_cast<size_t>(row) * image->width * 3], nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool readRgbPng(const std::string& path, RgbImage* image) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && readRows(png, info, file, image);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(file);
    return ok;
}

}  // namespace camhal::test
