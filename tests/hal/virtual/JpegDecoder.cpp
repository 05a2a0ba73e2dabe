// SPDX-License-Identifier: Apache-2.0
#include "tests/hal/virtual/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "hal/virtual/JpegTrailer.h"

namespace camdev34::test {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

bool decodeInto(jpeg_decompress_struct* info, const uint8_t* data, size_t size,
                DecodedPicture* picture) {
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    picture->width = info->output_width;
    picture->height = info->output_height;
    picture->rgb.resize(size_t{picture->width} * picture->height * 3);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture->rgb.data() + size_t{info->output_scanline} * picture->width * 3;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

// Decodes the size bytes at data. It takes its input as arguments, so that no
// local variable of its own (which a compiler may keep in a register) lives
// across the setjmp: 32-bit Arm builds would warn that the longjmp clobbers it.
bool decodeJpeg(const uint8_t* data, size_t size, DecodedPicture* picture) {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    const bool done = decodeInto(&info, data, size, picture);
    jpeg_destroy_decompress(&info);
    return done;
}

}  // namespace

bool decodeBlob(const std::vector<uint8_t>& blob, DecodedPicture* picture) {
    uint32_t size = 0;
    if (!hal::virtualcamera::readJpegTrailer(blob.data(), blob.size(), &size) || size == 0) {
        return false;
    }
    return decodeJpeg(blob.data(), size, picture);
}

}  // namespace camdev34::test
