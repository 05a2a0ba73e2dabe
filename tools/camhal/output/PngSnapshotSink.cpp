// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/PngSnapshotSink.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/camhal/options/StreamOption.h"
#include "tools/camhal/output/YuvToRgb.h"

namespace camhal {
namespace {

// libpng reports errors by longjmp; this keeps the FILE and the write struct released on every
// path out.
class PngFile {
public:
    explicit PngFile(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
        if (file != nullptr) {
            png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            info = png != nullptr ? png_create_info_struct(png) : nullptr;
        }
    }
    ~PngFile() {
        if (png != nullptr) {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        }
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;

    FILE* file;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Kept apart from writeRgbPng so that no object with a destructor lives in the frame that
// setjmp returns into.
bool writeRows(png_structp png, png_infop info, FILE* file, const std::vector<uint8_t>& rgb,
               uint32_t width, uint32_t height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t row = 0; row < height; ++row) {
        png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(row) * width * 3]));
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width,
                 uint32_t height, std::string* error) {
    if (width == 0 || height == 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        *error = path + ": no picture to write";
        return false;
    }
    PngFile out(path);
    if (out.file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (out.info == nullptr) {
        *error = path + ": libpng could not start";
        return false;
    }
    if (!writeRows(out.png, out.info, out.file, rgb, width, height)) {
        *error = path + ": libpng could not write the image";
        return false;
    }
    if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

PngSnapshotSink::PngSnapshotSink(std::string path, int32_t firstPictureStream)
    : path(std::move(path)), streamId(firstPictureStream) {}

bool PngSnapshotSink::wants(int32_t stream, int32_t format) const {
    return stream == streamId && isPictureFormat(format);
}

void PngSnapshotSink::consume(const Frame& frame) {
    size_t needed = yuv420Size(frame.width, frame.height);
    if (frame.streamId != streamId || needed == 0 || frame.size < needed) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Results of one stream may come back out of frame order; keep the latest frame.
    if (haveFrame && frame.frameNumber < frameNumber) {
        return;
    }
    pixels.assign(frame.data, frame.data + needed);
    width = frame.width;
    height = frame.height;
    frameNumber = frame.frameNumber;
    haveFrame = true;
}

bool PngSnapshotSink::lastFrame(uint32_t* number) const {
    std::lock_guard<std::mutex> guard(lock);
    *number = frameNumber;
    return haveFrame;
}

bool PngSnapshotSink::finish(std::string* error) {
    std::lock_guard<std::mutex> guard(lock);
    if (!haveFrame) {
        *error = path + ": no frame of a yuv or impl stream came back to take a snapshot of";
        return false;
    }
    std::vector<uint8_t> rgb;
    if (!yuv420ToRgb(pixels.data(), pixels.size(), width, height, &rgb)) {
        *error = path + ": the last frame is not a YCbCr 4:2:0 picture";
        return false;
    }
    return writeRgbPng(path, rgb, width, height, error);
}

}  // namespace camhal
