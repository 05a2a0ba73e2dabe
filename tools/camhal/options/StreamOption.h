// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camhal {

/** One stream asked for on the command line: `WxH:FORMAT[:physical=ID][:video]`. */
struct StreamOption {
    uint32_t width = 0;
    uint32_t height = 0;
    /** The pixel format code (0x23 for `yuv`, 0x22 for `impl`, 0x21 for `blob`, 0x20 for
     * `raw16`, or the number given). */
    int32_t format = 0;
    /** Empty for a stream of the logical camera. */
    std::string physicalCameraId;
    /** True when the stream's buffers go to a video encoder. */
    bool video = false;
};

/**
 * Parses one `--stream` value. Returns true and fills *wanted, or false with a one-line reason in
 * *error (the text is never consumed partly: *wanted is untouched on failure).
 */
[[nodiscard]] bool parseStreamOption(const std::string& text, StreamOption* wanted,
                                     std::string* error);

/** The wanted as `WxH:FORMAT[:physical=ID][:video]`, with the format's name when it has one. */
std::string formatStreamOption(const StreamOption& wanted);

/** The short name of a pixel format (`yuv`, `impl`, `blob`, `raw16`) or its hex code. */
std::string formatName(int32_t format);

/** True for the formats whose buffers hold YCbCr 4:2:0 pictures (`yuv` and `impl`). */
[[nodiscard]] bool isPictureFormat(int32_t format);

}  // namespace camhal
