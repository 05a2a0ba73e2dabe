// SPDX-License-Identifier: Apache-2.0
/*
 * Internal interface for tests/abi: the cross-ABI tests hold the buffer
 * layout to its offsets in every ABI, since metadata blobs cross processes of
 * either width as these very bytes.
 *
 * The buffer layout of the camera metadata library, shared by its sources
 * (not installed): the layout and the inline search and store that the
 * container uses too (camera_metadata_inline_update.h), and what only the
 * library's own sources use. camera_metadata.cpp describes the layout in full.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_inline_update.h"

namespace camera_metadata_impl {

constexpr uint32_t kMetadataFormatVersion = 2;
constexpr uint32_t kKnownFlags = kFlagSorted;
/* The size field is 32 bits wide: no buffer is larger than this. */
constexpr size_t kMaxBufferSize = UINT32_MAX;

/*
 * Buffers with room for fewer entries carry no tag index: a scan of so few
 * entries costs no more than a look-up in it.
 */
constexpr size_t kIndexMinEntries = 8;
/*
 * Buffers with room for more entries carry no index either: a slot names an
 * entry in 16 bits (IndexSlot).
 */
constexpr size_t kMaxIndexedEntries = 32768;

/*
 * Slots of the tag index of a buffer with room for entryCapacity entries: the
 * smallest power of two of at least twice that (a table at most half full
 * keeps probe runs short), 0 for small buffers or when that overflows.
 */
inline size_t indexCapacityFor(size_t entryCapacity) {
    if (entryCapacity < kIndexMinEntries || entryCapacity > kMaxIndexedEntries) {
        return 0;
    }
    size_t slots = 16;
    while (slots < 2 * entryCapacity) {
        slots *= 2;
    }
    return slots;
}

inline uint8_t* dataArea(camera_metadata* m) {
    return reinterpret_cast<uint8_t*>(m) + m->data_offset;
}

inline const uint8_t* dataArea(const camera_metadata* m) {
    return reinterpret_cast<const uint8_t*>(m) + m->data_offset;
}

/*
 * Where the values of an entry of a well-formed buffer live. Chosen without a
 * branch: whether values are inline depends on the type and count of the
 * entry a search lands on, which no branch predictor can guess.
 */
inline const uint8_t* entryValues(const camera_metadata* m, const Entry& e) {
    const uint64_t bytes = uint64_t{kTypeSize[e.type]} * e.count;
    const uintptr_t inlineAt = reinterpret_cast<uintptr_t>(e.data.value);
    const uintptr_t outOfLineAt = reinterpret_cast<uintptr_t>(m) + m->data_offset + e.data.offset;
    const uintptr_t useInline = 0 - static_cast<uintptr_t>(bytes <= kInlineBytes);
    return reinterpret_cast<const uint8_t*>((inlineAt & useInline) | (outOfLineAt & ~useInline));
}

/*
 * Records entry number entryIndex in the tag index unless an earlier entry
 * with its tag is there already (a search finds the first of equal tags).
 */
void indexEntry(camera_metadata* m, uint32_t entryIndex);
/* Writes the tag index afresh from the entries, after entries moved. */
void rebuildIndex(camera_metadata* m);
/* True when the tag index of a buffer whose header and entries passed validation is sound. */
bool indexIsSound(const camera_metadata* m);

}  // namespace camera_metadata_impl
