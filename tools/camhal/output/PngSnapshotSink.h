// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/camhal/output/FrameSink.h"

namespace camhal {

/**
 * Keeps the last frame of the first YCbCr 4:2:0 stream (`yuv` or `impl`) and writes it, converted
 * to RGB, as a PNG image when the session finishes.
 */
class PngSnapshotSink : public FrameSink {
public:
    /** firstPictureStream is the stream whose frames are kept (-1: none). */
    PngSnapshotSink(std::string path, int32_t firstPictureStream);

    [[nodiscard]] bool wants(int32_t streamId, int32_t format) const override;
    void consume(const Frame& frame) override;
    /** Fails when no frame came, the frame cannot be converted, or the file cannot be written. */
    [[nodiscard]] bool finish(std::string* error) override;

    /** The frame number of the kept frame, and whether there is one. */
    [[nodiscard]] bool lastFrame(uint32_t* frameNumber) const;

private:
    std::string path;
    int32_t streamId;
    mutable std::mutex lock;
    std::vector<uint8_t> pixels;  // the last frame's YCbCr bytes
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameNumber = 0;
    bool haveFrame = false;
};

/**
 * Writes 8-bit RGB pixels (3 bytes a pixel, rows packed) as a PNG file. True on success;
 * otherwise *error names the path and the reason, and no partly written file is left.
 */
[[nodiscard]] bool writeRgbPng(const std::string& path, const std::vector<uint8_t>& rgb,
                               uint32_t width, uint32_t height, std::string* error);

/**
 * Writes 16-bit greyscale samples (2 bytes a sample, most significant first, rows packed) as a
 * PNG file. True on success; otherwise *error names the path and the reason, and no partly
 * written file is left.
 */
[[nodiscard]] bool writeGrey16Png(const std::string& path, const std::vector<uint8_t>& samples,
                                  uint32_t width, uint32_t height, std::string* error);

}  // namespace camhal
