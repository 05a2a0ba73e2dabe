// SPDX-License-Identifier: Apache-2.0
// A host buffer allocator: image buffers in shared memory behind native handles.
//
// A buffer is a native_handle_t holding exactly one file descriptor, a sealed
// memfd of the buffer's byte size, and kBufferNumInts ints describing it:
//
//   data[0]                    the memfd
//   data[1 + kIntWidth]        width in pixels (bytes for kFormatBlob)
//   data[1 + kIntHeight]       height in rows
//   data[1 + kIntFormat]       pixel format, one of the kFormat constants
//   data[1 + kIntUsageLow]     usage bits 0..31
//   data[1 + kIntUsageHigh]    usage bits 32..63
//   data[1 + kIntStride]       row stride in pixels (equal to the width: rows are packed)
//
// The memfd's size is sealed, so a mapping never outlives the file's end.
// Handles reaching map or getBufferInfo are not trusted: anything that is not
// a handle of this layout over a memfd of the right size is refused.
#pragma once

#include <cutils/native_handle.h>

#include <cstddef>
#include <cstdint>

#include "platform/Export.h"

namespace android::hardware::buffers {

/** 4 bytes a pixel: red, green, blue, alpha. */
constexpr int32_t kFormatRgba8888 = 0x1;
/** Raw sensor data, 2 bytes a pixel. */
constexpr int32_t kFormatRaw16 = 0x20;
/** Opaque bytes (for example JPEG): 1 byte a pixel, allocated with height 1 so the width is
 * the byte size. */
constexpr int32_t kFormatBlob = 0x21;
/** YCbCr 4:2:0: a full-size luma plane then two quarter-size chroma planes, 1.5 bytes a pixel
 * (odd sizes round the chroma planes up). */
constexpr int32_t kFormatYcbcr420 = 0x23;
/** Implementation-defined: the producer and consumer agree on a layout. On the host it is always
 * kFormatYcbcr420's (see layoutFormat); the handle keeps 0x22 as its format. */
constexpr int32_t kFormatImplementationDefined = 0x22;

/**
 * The format whose memory layout a buffer of this format has: kFormatYcbcr420 for
 * kFormatImplementationDefined, the format itself otherwise. The one place that decides what an
 * implementation-defined buffer holds.
 */
constexpr int32_t layoutFormat(int32_t format) {
    return format == kFormatImplementationDefined ? kFormatYcbcr420 : format;
}

/** Positions of the ints in a buffer handle, counted from the first int after the fd. */
enum BufferInt : int {
    kIntWidth = 0,
    kIntHeight,
    kIntFormat,
    kIntUsageLow,
    kIntUsageHigh,
    kIntStride,
    kBufferNumInts,
};

/** What a buffer handle describes. */
struct BufferInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t format = 0;
    uint64_t usage = 0;
    uint32_t stride = 0;
    size_t byteSize = 0;
};

/** A mapping of a buffer's memory into this process. */
struct BufferMapping {
    void* data = nullptr;
    size_t size = 0;
};

/**
 * Bytes a buffer of this size and format occupies. False for an unknown format, a zero width
 * or height, or a size that overflows a file offset.
 */
CAMDEV34_EXPORT bool bufferByteSize(uint32_t width, uint32_t height, int32_t format, size_t* size);

/**
 * Allocates a zero-filled buffer and returns its handle (owned by the caller, released with
 * freeBuffer), or nullptr when the size is refused by bufferByteSize, the dimensions do not fit
 * in an int, or the system refuses the memory.
 */
CAMDEV34_EXPORT native_handle_t* allocateBuffer(uint32_t width, uint32_t height, int32_t format,
                                                uint64_t usage);

/**
 * Checks that handle is a buffer handle over a memfd of the size its ints describe and fills
 * *info; false (and *info untouched) for anything else, a null handle included.
 */
CAMDEV34_EXPORT bool getBufferInfo(const native_handle_t* handle, BufferInfo* info);

/**
 * Maps the buffer's memory read-write and shared (so every mapping of the same buffer, in this
 * process or another, sees the same bytes); a page is mapped in when it is first touched.
 * Returns an empty mapping for a handle that getBufferInfo refuses or when the system refuses
 * the mapping.
 */
CAMDEV34_EXPORT BufferMapping mapBuffer(const native_handle_t* handle);

/**
 * As mapBuffer, with every page of the buffer mapped in at once: for a producer that fills the
 * whole buffer right away, which then takes no page fault a page.
 */
CAMDEV34_EXPORT BufferMapping mapBufferToFill(const native_handle_t* handle);

/** Removes a mapping mapBuffer or mapBufferToFill made; false for an empty mapping or when
 * munmap fails. */
CAMDEV34_EXPORT bool unmapBuffer(const BufferMapping& mapping);

/**
 * Closes the handle's descriptors and deletes the handle. Mappings of the buffer stay valid
 * until unmapped. Nothing happens for a null handle.
 */
CAMDEV34_EXPORT void freeBuffer(native_handle_t* handle);

}  // namespace android::hardware::buffers
