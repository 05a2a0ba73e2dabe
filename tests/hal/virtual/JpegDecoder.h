// SPDX-License-Identifier: Apache-2.0
// Decodes the JPEG of a BLOB buffer for tests, with libjpeg.
#pragma once

#include <cstdint>
#include <vector>

namespace camdev34::test {

/** A decoded picture: RGB, 3 bytes a pixel. */
struct DecodedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

/**
 * Finds the JPEG through the trailer at the end of the buffer's bytes and decodes it. False when
 * the trailer is missing or libjpeg refuses the data.
 */
bool decodeBlob(const std::vector<uint8_t>& blob, DecodedPicture* picture);

}  // namespace camdev34::test
