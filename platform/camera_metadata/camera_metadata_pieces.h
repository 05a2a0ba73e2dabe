// SPDX-License-Identifier: Apache-2.0
/*
 * Internal interface for inherited: the session (inherited/CompactMetadata) writes a
 * result's compact metadata into the result queue straight from the device's
 * buffer, in pieces, instead of making a compact copy first and writing that.
 * The pieces follow from the buffer layout, which only this library knows.
 * Not installed.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/camera_metadata/camera_metadata.h"

namespace camera_metadata_impl {

/*
 * The compact form of a buffer (the bytes copy_camera_metadata makes of it),
 * as a header patched for that form followed by the buffer's own areas as they
 * lie: its entries in use, its tag index, its data in use. The areas point into
 * the buffer, so the pieces are good while it stays unchanged.
 */
struct CompactPieces {
    static constexpr size_t kHeaderBytes = 56;
    alignas(8) uint8_t header[kHeaderBytes];
    const uint8_t* entries;
    size_t entryBytes;
    const uint8_t* index;
    size_t indexBytes;
    const uint8_t* data;
    size_t dataBytes;
    /* kHeaderBytes plus the three areas: get_camera_metadata_compact_size(src). */
    size_t total;
};

/*
 * Fills *out with the pieces of src's compact form. False when src is null,
 * when its areas do not lie inside its size, or when its tag index has another
 * size than the compact form's (a copy then rebuilds the index, which pieces
 * cannot do).
 */
CAMDEV34_EXPORT bool split_camera_metadata_compact(const camera_metadata_t* src,
                                                   CompactPieces* out);

}  // namespace camera_metadata_impl
