// SPDX-License-Identifier: Apache-2.0
#include "tests/tools/camhal/PngReader.h"

#include <png.h>

#include <cstdio>

namespace camhal::test {
namespace {

// The layout a caller accepts, and where the decoded rows go.
struct Wanted {
    int colourType;
    int bitDepth;
    // Has to agree with the two fields above, as it sizes the memory libpng writes into: 3 for
    // 8-bit RGB, 2 for 16-bit grey.
    size_t bytesPerPixel;
    std::vector<uint8_t>* rows;
};

// Gives false for a libpng error as well as for another layout. The caller owns png, info and file
// and frees them in either case.
bool readRows(png_structp png, png_infop info, FILE* file, const Wanted& wanted, uint32_t* width,
              uint32_t* height) {
    // libpng reports a fatal error by jumping back here, so this comes before the first call that
    // reads. The jump runs no destructors, which is why a local that owns memory has no place in
    // this function.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Has to come before the rows are sized: RGBA rows of 4 bytes a pixel would overrun memory
    // laid out for 3.
    if (png_get_color_type(png, info) != wanted.colourType ||
        png_get_bit_depth(png, info) != wanted.bitDepth) {
        return false;
    }
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    const size_t rowBytes = static_cast<size_t>(*width) * wanted.bytesPerPixel;
    wanted.rows->resize(rowBytes * *height);
    for (uint32_t row = 0; row < *height; ++row) {
        png_read_row(png, &(*wanted.rows)[row * rowBytes], nullptr);
    }
    // Reads on to the end of the file, so damage after the last row fails the decode too.
    png_read_end(png, nullptr);
    return true;
}

bool readPng(const std::string& path, const Wanted& wanted, uint32_t* width, uint32_t* height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr && readRows(png, info, file, wanted, width, height);
    // Either create call may have given null; libpng's destroy function returns at once for a null
    // png.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(file);
    return ok;
}

}  // namespace

bool readRgbPng(const std::string& path, RgbImage* image) {
    return readPng(path, Wanted{PNG_COLOR_TYPE_RGB, 8, 3, &image->pixels}, &image->width,
                   &image->height);
}

// On failure the samples stay as they were, though width and height may already be set.
bool readGrey16Png(const std::string& path, Grey16Image* image) {
    std::vector<uint8_t> bytes;
    if (!readPng(path, Wanted{PNG_COLOR_TYPE_GRAY, 16, 2, &bytes}, &image->width, &image->height)) {
        return false;
    }
    // PNG stores 16-bit samples most significant byte first.
    image->samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < image->samples.size(); ++i) {
        image->samples[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    return true;
}

}  // namespace camhal::test
