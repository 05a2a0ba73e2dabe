// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/PngSnapshotSink.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/camhal/options/StreamOption.h"
#include "tools/camhal/output/YuvToRgb.h"

namespace camhal {
namespace {

// libpng's own handlers print to stderr, over the tool's progress line; these keep the reason for
// the caller's error message instead, and leave by the longjmp libpng expects.
void keepPngError(png_structp png, png_const_charp message) {
    static_cast<std::string*>(png_get_error_ptr(png))->assign(message);
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; this keeps the FILE and the write struct released on every
// path out.
class PngFile {
public:
    explicit PngFile(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
        if (file != nullptr) {
            struct stat status;
            regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
            png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, keepPngError,
                                          ignorePngWarning);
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
    bool regular = false;  // a plain file, not a device or a pipe the user named
    std::string reason;    // libpng's message, when it gave up
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// An image as libpng takes it: rows of rowBytes each, top to bottom, samples most significant
// byte first.
struct PngImage {
    const uint8_t* rows;
    size_t rowBytes;
    uint32_t width;
    uint32_t height;
    int bitDepth;
    int colourType;
};

// Kept apart from writePng so that no object with a destructor lives in the frame that setjmp
// returns into.
bool writeRows(png_structp png, png_infop info, FILE* file, const PngImage& image) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t row = 0; row < image.height; ++row) {
        png_write_row(png, const_cast<png_bytep>(image.rows + row * image.rowBytes));
    }
    png_write_end(png, nullptr);
    return true;
}

// The one PNG writer of the tool. A plain file that was opened but could not be written whole is
// removed, so that no truncated image is left behind looking like a picture.
bool writePng(const std::string& path, const PngImage& image, std::string* error) {
    bool written = false;
    bool regular = false;
    {
        PngFile out(path);
        if (out.file == nullptr) {
            *error = path + ": " + std::strerror(errno);
            return false;
        }
        regular = out.regular;
        errno = 0;
        if (out.info == nullptr) {
            *error = path + ": libpng could not start";
        } else if (!writeRows(out.png, out.info, out.file, image)) {
            // A failed fwrite is only "Write Error" to libpng; errno still says why.
            *error = path + ": libpng could not write the image (" + out.reason +
                     (errno != 0 ? std::string(", ") + std::strerror(errno) : std::string()) + ")";
        } else if (std::fflush(out.file) != 0 || std::ferror(out.file) != 0) {
            *error = path + ": " + std::strerror(errno);
        } else {
            written = true;
        }
    }
    if (!written && regular) {
        std::remove(path.c_str());
    }
    return written;
}

}  // namespace

bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width,
                 uint32_t height, std::string* error) {
    if (width == 0 || height == 0 || rgb.size() < static_cast<size_t>(width) * height * 3) {
        *error = path + ": no picture to write";
        return false;
    }
    return writePng(
        path,
        PngImage{rgb.data(), static_cast<size_t>(width) * 3, width, height, 8, PNG_COLOR_TYPE_RGB},
        error);
}

bool writeGrey16Png(const std::string& path, const std::vector<uint8_t>& samples, uint32_t width,
                    uint32_t height, std::string* error) {
    if (width == 0 || height == 0 || samples.size() < static_cast<size_t>(width) * height * 2) {
        *error = path + ": no picture to write";
        return false;
    }
    return writePng(path,
                    PngImage{samples.data(), static_cast<size_t>(width) * 2, width, height, 16,
                             PNG_COLOR_TYPE_GRAY},
                    error);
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
