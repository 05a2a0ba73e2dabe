// SPDX-License-Identifier: Apache-2.0
// Internal interface for tools/camhal: camhal --output cuts a BLOB buffer of the virtual camera
// to its JPEG by this trailer.
// The trailer at the end of every BLOB buffer the virtual camera fills, so a
// reader finds the size of the JPEG at the start of the buffer.
//
// Layout, in the last kJpegTrailerSize bytes of the buffer:
//   bytes 0..3   the id "VJPG" (0x56 0x4a 0x50 0x47)
//   bytes 4..7   the JPEG's size in bytes, an unsigned 32-bit little-endian number
// The JPEG itself starts at byte 0 of the buffer; the bytes between its end
// and the trailer are zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace camdev34::hal::virtualcamera {

/** The id that opens the trailer. */
constexpr uint8_t kJpegTrailerId[4] = {'V', 'J', 'P', 'G'};
/** Bytes of the trailer. */
constexpr size_t kJpegTrailerSize = 8;

/**
 * Writes the trailer for a JPEG of jpegSize bytes into the last bytes of buffer. False (and
 * nothing written) when the buffer cannot hold the JPEG and the trailer.
 */
inline bool writeJpegTrailer(uint8_t* buffer, size_t bufferSize, uint32_t jpegSize) {
    if (buffer == nullptr || bufferSize < kJpegTrailerSize ||
        jpegSize > bufferSize - kJpegTrailerSize) {
        return false;
    }
    uint8_t* trailer = buffer + bufferSize - kJpegTrailerSize;
    for (size_t i = 0; i < 4; ++i) {
        trailer[i] = kJpegTrailerId[i];
        trailer[4 + i] = static_cast<uint8_t>(jpegSize >> (8 * i));
    }
    return true;
}

/**
 * Reads the JPEG size from the trailer of buffer. False when the buffer does not end in a
 * trailer or the size it gives does not fit in front of it.
 */
inline bool readJpegTrailer(const uint8_t* buffer, size_t bufferSize, uint32_t* jpegSize) {
    if (buffer == nullptr || jpegSize == nullptr || bufferSize < kJpegTrailerSize) {
        return false;
    }
    const uint8_t* trailer = buffer + bufferSize - kJpegTrailerSize;
    uint32_t size = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (trailer[i] != kJpegTrailerId[i]) {
            return false;
        }
        size |= uint32_t{trailer[4 + i]} << (8 * i);
    }
    if (size > bufferSize - kJpegTrailerSize) {
        return false;
    }
    *jpegSize = size;
    return true;
}

}  // namespace camdev34::hal::virtualcamera
