// SPDX-License-Identifier: Apache-2.0
// Compact copies of metadata buffers, and their compact form written in pieces straight from
// the buffer: a result whose buffer has spare room reaches the result queue without a copy.
#include "inherited/CompactMetadata.h"

#include <string.h>

#include "platform/camera_metadata/camera_metadata_pieces.h"

namespace android::hardware::camera::device::V3_2::implementation {

bool CompactPieces::split(const camera_metadata_t* src) {
    static_assert(kHeaderBytes == camera_metadata_impl::CompactPieces::kHeaderBytes,
                  "the header of a metadata buffer");
    camera_metadata_impl::CompactPieces pieces;
    if (!camera_metadata_impl::split_camera_metadata_compact(src, &pieces)) {
        total = 0;
        return false;
    }
    memcpy(header, pieces.header, kHeaderBytes);
    entries = pieces.entries;
    entryBytes = pieces.entryBytes;
    index = pieces.index;
    indexBytes = pieces.indexBytes;
    data = pieces.data;
    dataBytes = pieces.dataBytes;
    total = pieces.total;
    return true;
}

bool CompactPieces::writeTo(MessageQueue<uint8_t, kSynchronizedReadWrite>& queue) const {
    // The queue has one writer at a time (the caller sees to it), so room seen here stays.
    if (total == 0 || queue.availableToWrite() < total) {
        return false;
    }
    return queue.write(header, kHeaderBytes) &&
           (entryBytes == 0 || queue.write(entries, entryBytes)) &&
           (indexBytes == 0 || queue.write(index, indexBytes)) &&
           (dataBytes == 0 || queue.write(data, dataBytes));
}

const camera_metadata_t* compactCopy(const camera_metadata_t* src, ShrinkStorage* storage) {
    const size_t words =
        (get_camera_metadata_compact_size(src) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    if (storage->used == storage->copies.size()) {
        // Moving the buffers that are in use keeps their storage, so the copies they hold stay
        // where they are.
        storage->copies.emplace_back();
    }
    std::vector<uint64_t>& room = storage->copies[storage->used];
    if (room.size() < words) {
        room.resize(words);
    }
    camera_metadata_t* compact =
        copy_camera_metadata(room.data(), room.size() * sizeof(uint64_t), src);
    if (compact == nullptr) {
        return src;
    }
    ++storage->used;
    return compact;
}

const CompactPieces* deferredPieces(const ShrinkStorage& storage, const void* bytes) {
    if (bytes == nullptr) {
        return nullptr;
    }
    for (const ShrinkStorage::Deferred& entry : storage.deferred) {
        if (entry.buffer == bytes) {
            return &entry.pieces;
        }
    }
    return nullptr;
}

}  // namespace android::hardware::camera::device::V3_2::implementation
