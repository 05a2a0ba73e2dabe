// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/fmq/MessageQueue.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * The compact form of a metadata buffer (the bytes copy_camera_metadata makes of it) as pieces:
 * a patched header, then the entries, the tag index and the data as they lie in the buffer.
 */
class CompactPieces {
public:
    /** Splits src; false (nothing usable) when its compact form cannot be had in pieces: its
     * tag index has another size than the compact form's, or its header does not add up. */
    bool split(const camera_metadata_t* src);
    /** Bytes of the compact form. */
    size_t size() const { return total; }
    /** Writes the compact form into queue: all of it (true) or, when the queue has not the
     * room, nothing. */
    bool writeTo(MessageQueue<uint8_t, kSynchronizedReadWrite>& queue) const;

private:
    // What the metadata library's split gives (kept here, outside its internal header, since
    // this header is installed with the session's): a patched header, then the buffer's areas.
    static constexpr size_t kHeaderBytes = 56;
    alignas(8) uint8_t header[kHeaderBytes] = {};
    const uint8_t* entries = nullptr;
    size_t entryBytes = 0;
    const uint8_t* index = nullptr;
    size_t indexBytes = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t total = 0;
};

/**
 * Where a result's compact metadata copies live while the result is delivered (see
 * CameraDeviceSession::sShrinkCaptureResult): buffers that keep their room from one result to
 * the next, and the physical camera metadata array that points at the copies. The buffers left
 * as they are, to be written compactly straight from where they lie, are listed in deferred.
 */
struct ShrinkStorage {
    std::vector<std::vector<uint64_t>> copies;
    size_t used = 0;
    std::vector<const camera_metadata_t*> physical;
    /** When true, a buffer that can be written compactly in pieces is left as it is. */
    bool deferCompaction = false;
    /** A buffer left as it is, with its compact form's pieces. */
    struct Deferred {
        const camera_metadata_t* buffer;
        CompactPieces pieces;
    };
    std::vector<Deferred> deferred;
};

/** Copies src compactly into the next buffer of storage; src itself when the copy fails. */
const camera_metadata_t* compactCopy(const camera_metadata_t* src, ShrinkStorage* storage);

/** The compact form's pieces of bytes when they are a buffer storage left uncompacted, else
 * null. */
const CompactPieces* deferredPieces(const ShrinkStorage& storage, const void* bytes);

}  // namespace android::hardware::camera::device::V3_2::implementation
