// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/JpegEncoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace camdev34::hal::virtualcamera {

namespace {

// libjpeg reports errors through error_exit, which must not return; it jumps back to the
// encoder instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr) {
    // Warnings change nothing in the output; the camera does not log them.
}

// The destination is the caller's buffer: running out of room is an error, not a reason to
// grow it.
void initDestination(j_compress_ptr) {}

boolean emptyBuffer(j_compress_ptr info) {
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    return FALSE;
}

void termDestination(j_compress_ptr) {}

// Holds only trivially destructible state, so leaving it with longjmp is safe.
bool encodeInto(jpeg_compress_struct* info, const uint8_t* rgb, uint32_t width, uint32_t height,
                int quality, uint8_t* dst, size_t capacity, size_t* size) {
    jpeg_destination_mgr destination{};
    destination.next_output_byte = dst;
    destination.free_in_buffer = capacity;
    destination.init_destination = initDestination;
    destination.empty_output_buffer = emptyBuffer;
    destination.term_destination = termDestination;
    info->dest = &destination;
    info->image_width = width;
    info->image_height = height;
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    const size_t rowBytes = size_t{width} * 3;
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + info->next_scanline * rowBytes);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    *size = capacity - destination.free_in_buffer;
    return true;
}

}  // namespace

bool JpegEncoder::encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality,
                         uint8_t* dst, size_t capacity, size_t* size) {
    if (rgb == nullptr || dst == nullptr || size == nullptr || width == 0 || height == 0 ||
        width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION || quality < 1 || quality > 100) {
        return false;
    }
    jpeg_compress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    const bool done = encodeInto(&info, rgb, width, height, quality, dst, capacity, size);
    jpeg_destroy_compress(&info);
    return done;
}

}  // namespace camdev34::hal::virtualcamera
