// SPDX-License-Identifier: Apache-2.0
/*
 * Internal interface for helper/metadata: CameraMetadata::update() writes an
 * entry whose values keep their room in place, inline, with no call into the
 * library beyond the type lookup, so that such an update costs about what a
 * find does (bench/metadata_bench holds it to at most twice a find). That
 * takes the buffer layout and the library's search and store, which this
 * header holds, and nothing else of the library's internals. It is not
 * installed: the layout is the library's own, and the container is built
 * from the same tree as the library it runs with.
 *
 * The library's sources reach it through camera_metadata_internal.h, which
 * adds what only they use (validation, the tag index's upkeep, the format
 * version). camera_metadata.cpp describes the layout in full.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/camera_metadata/camera_metadata.h"

/* The buffer header; the buffer starts with it. */
struct camera_metadata {
    uint32_t version;        /* kMetadataFormatVersion */
    uint32_t flags;          /* kFlagSorted, nothing else */
    uint32_t size;           /* total bytes of the buffer */
    uint32_t entry_count;    /* entries in use */
    uint32_t entry_capacity; /* entries the entry array holds */
    uint32_t entries_offset; /* from the buffer start to the entry array */
    uint32_t data_count;     /* bytes of the data area in use */
    uint32_t data_capacity;  /* bytes of the data area */
    uint32_t data_offset;    /* from the buffer start to the data area */
    uint32_t reserved;       /* zero */
    uint64_t vendor_id;      /* CAMERA_METADATA_INVALID_VENDOR_ID when none */
    uint32_t index_offset;   /* from the buffer start to the tag index */
    uint32_t index_capacity; /* slots of the tag index; 0 when the buffer has none */
};

namespace camera_metadata_impl {

/* One entry of the entry array. */
struct Entry {
    uint32_t tag;
    uint32_t count; /* number of values */
    union {
        uint32_t offset;  /* out-of-line values: from the data area start */
        uint8_t value[4]; /* values of up to four bytes, stored in place */
    } data;
    uint8_t type;
    uint8_t reserved[3];
};

constexpr uint32_t kFlagSorted = 1u << 0;
/* Alignment of the buffer, of its areas and of every out-of-line value. */
constexpr size_t kDataAlignment = 8;
/* Values of up to this many bytes live inside their entry. */
constexpr size_t kInlineBytes = 4;
/* camera_metadata_type_size, for the inline hot paths. */
constexpr uint8_t kTypeSize[NUM_TYPES] = {1, 4, 4, 8, 8, 8};

/*
 * A slot of the tag index: 0 when free, else the number of an entry plus one
 * in its low 16 bits and a 16-bit fingerprint of the entry's tag above them,
 * so that a probe passes over the slots of other tags without reading their
 * entries.
 */
using IndexSlot = uint32_t;
constexpr uint32_t kSlotEntryMask = 0xffffu;
constexpr uint32_t kTagHashFactor = 0x9e3779b1u;        /* 2^32 over the golden ratio */
constexpr uint32_t kTagFingerprintFactor = 0x85ebca6bu; /* an odd constant unrelated to it */

static_assert(sizeof(camera_metadata) == 56, "header layout");
static_assert(sizeof(camera_metadata) % kDataAlignment == 0, "entries follow the header aligned");
static_assert(alignof(camera_metadata) == kDataAlignment, "buffer alignment");
static_assert(sizeof(Entry) == 16, "entry layout");
static_assert(sizeof(Entry) % kDataAlignment == 0, "the data area follows the entries aligned");

/* Bytes of count values of a valid type, or false when that overflows size_t. */
inline bool valueBytes(uint8_t type, size_t count, size_t* bytes) {
    return !__builtin_mul_overflow(size_t{kTypeSize[type]}, count, bytes);
}

/* Out-of-line bytes count values of a valid type take (0 inline), false on overflow. */
inline bool outOfLineBytes(uint8_t type, size_t count, size_t* bytes) {
    size_t raw = 0;
    if (!valueBytes(type, count, &raw)) {
        return false;
    }
    if (raw <= kInlineBytes) {
        *bytes = 0;
        return true;
    }
    if (raw > SIZE_MAX - (kDataAlignment - 1)) {
        return false;
    }
    *bytes = (raw + kDataAlignment - 1) & ~(kDataAlignment - 1);
    return true;
}

inline Entry* entries(camera_metadata* m) {
    return reinterpret_cast<Entry*>(reinterpret_cast<uint8_t*>(m) + m->entries_offset);
}

inline const Entry* entries(const camera_metadata* m) {
    return reinterpret_cast<const Entry*>(reinterpret_cast<const uint8_t*>(m) + m->entries_offset);
}

inline IndexSlot* indexSlots(camera_metadata* m) {
    return reinterpret_cast<IndexSlot*>(reinterpret_cast<uint8_t*>(m) + m->index_offset);
}

inline const IndexSlot* indexSlots(const camera_metadata* m) {
    return reinterpret_cast<const IndexSlot*>(reinterpret_cast<const uint8_t*>(m) +
                                              m->index_offset);
}

/* The slot where the probe for tag starts; index_capacity is a power of two of at least 16. */
inline uint32_t homeSlot(uint32_t tag, uint32_t indexCapacity) {
    return (tag * kTagHashFactor) >> (32 - __builtin_ctz(indexCapacity));
}

/* The slot that names entry number entryIndex, of tag. */
inline IndexSlot makeSlot(uint32_t tag, uint32_t entryIndex) {
    return ((tag * kTagFingerprintFactor) & ~kSlotEntryMask) | (entryIndex + 1);
}

/* The number of the entry a used slot names, plus one; 0 for a free slot. */
inline uint32_t slotEntry(IndexSlot slot) {
    return slot & kSlotEntryMask;
}

/*
 * Out-of-line bytes a stored entry takes, 0 when its values are inline. The
 * type must be valid; a 32-bit count cannot overflow the 64-bit product.
 */
inline uint64_t storedRoom(const Entry& e) {
    const uint64_t raw = uint64_t{kTypeSize[e.type]} * e.count;
    return raw <= kInlineBytes ? 0 : (raw + kDataAlignment - 1) & ~uint64_t{kDataAlignment - 1};
}

/*
 * The slot of the tag index that holds tag, or else the free slot where it
 * would go; nullptr when neither is met within index_capacity probes (a
 * corrupt index). The buffer has an index. Slots naming no entry of the
 * buffer are passed over, so a corrupt index cannot make a search read
 * outside the entry array.
 */
inline const IndexSlot* probeIndex(const camera_metadata* m, uint32_t tag) {
    const IndexSlot* slots = indexSlots(m);
    const Entry* list = entries(m);
    const uint32_t mask = m->index_capacity - 1;
    const uint32_t fingerprint = makeSlot(tag, 0) & ~kSlotEntryMask;
    uint32_t at = homeSlot(tag, m->index_capacity);
    for (uint32_t probes = 0; probes < m->index_capacity; ++probes) {
        const IndexSlot slot = slots[at];
        if (slot == 0) {
            return slots + at;
        }
        const uint32_t number = slotEntry(slot);
        if ((slot & ~kSlotEntryMask) == fingerprint && number != 0 && number <= m->entry_count &&
            list[number - 1].tag == tag) {
            return slots + at;
        }
        at = (at + 1) & mask;
    }
    return nullptr;
}

/*
 * The first entry with tag, or nullptr when there is none: through the tag
 * index, else by binary search of a sorted buffer, else by a scan.
 */
inline const Entry* findEntry(const camera_metadata* m, uint32_t tag) {
    const Entry* first = entries(m);
    const Entry* last = first + m->entry_count;
    if (m->index_capacity != 0) {
        const IndexSlot* slot = probeIndex(m, tag);
        return slot != nullptr && *slot != 0 ? first + (slotEntry(*slot) - 1) : nullptr;
    }
    if ((m->flags & kFlagSorted) != 0) {
        if (first == last) {
            return nullptr;
        }
        // A lower bound whose halving step is a conditional move rather than
        // a branch: look-ups of unpredictable tags pay no mispredictions. The
        // first of several entries with the same tag is the one found.
        const Entry* base = first;
        size_t length = static_cast<size_t>(last - first);
        while (length > 1) {
            const size_t half = length / 2;
            base = base[half].tag < tag ? base + half : base;
            length -= half;
        }
        base += base->tag < tag;
        return base != last && base->tag == tag ? base : nullptr;
    }
    for (const Entry* it = first; it != last; ++it) {
        if (it->tag == tag) {
            return it;
        }
    }
    return nullptr;
}

/*
 * Stores count values (bytes of them, count within 32 bits) of entry e,
 * whose out-of-line room, if it needs one, is at offset; zeroes unused bytes.
 * data may point into the buffer, at these very values or at the entry
 * record: every source byte is read before the entry's bytes are written.
 */
inline void storeValues(camera_metadata* m, Entry& e, uint32_t offset, const void* data,
                        size_t count, size_t bytes) {
    if (bytes == kInlineBytes) {
        // The common inline case in one move: assembling it byte by byte
        // first stalls the store behind the loads.
        uint32_t value = 0;
        memcpy(&value, data, kInlineBytes);
        e.count = static_cast<uint32_t>(count);
        memcpy(e.data.value, &value, kInlineBytes);
        return;
    }
    if (bytes < kInlineBytes) {
        // Loaded byte by byte, then stored byte by byte over the whole value,
        // never through a copy that is read back whole (that stalls). The
        // loads come first: the source may be this entry's own values.
        const uint8_t* src = static_cast<const uint8_t*>(data);
        const uint8_t b0 = bytes > 0 ? src[0] : 0;
        const uint8_t b1 = bytes > 1 ? src[1] : 0;
        const uint8_t b2 = bytes > 2 ? src[2] : 0;
        e.count = static_cast<uint32_t>(count);
        e.data.value[0] = b0;
        e.data.value[1] = b1;
        e.data.value[2] = b2;
        e.data.value[3] = 0;
        return;
    }
    uint8_t* dst = reinterpret_cast<uint8_t*>(m) + m->data_offset + offset;
    // memmove copes with values from this same entry. One 8-byte value (an
    // int64, double or rational) is common enough to copy without a call.
    // The record is written after the values, which may have been read from it.
    if (bytes == kDataAlignment) {
        memmove(dst, data, kDataAlignment);
    } else {
        memmove(dst, data, bytes);
        const size_t padding = ((bytes + kDataAlignment - 1) & ~(kDataAlignment - 1)) - bytes;
        if (padding != 0) {
            memset(dst + bytes, 0, padding);
        }
    }
    e.count = static_cast<uint32_t>(count);
    e.data.offset = offset;
}

/*
 * Replaces the values of e in place when the new ones take the room the old
 * ones take; false, with nothing changed, when they do not (or are refused).
 */
inline bool rewriteInPlace(camera_metadata* m, Entry& e, const void* data, size_t count) {
    if (count > UINT32_MAX || (data == nullptr && count != 0)) {
        return false;
    }
    const uint64_t bytes = uint64_t{kTypeSize[e.type]} * count;
    const uint64_t room =
        bytes <= kInlineBytes ? 0 : (bytes + kDataAlignment - 1) & ~uint64_t{kDataAlignment - 1};
    if (room != storedRoom(e)) {
        return false;
    }
    storeValues(m, e, e.data.offset, data, count, static_cast<size_t>(bytes));
    return true;
}

/* putEntry() where the values change size or the entry is new; exported for the container. */
CAMDEV34_EXPORT int putEntrySlow(camera_metadata* m, uint32_t tag, uint8_t type, const void* data,
                                 size_t count);

/*
 * Adds count values of tag as an entry of type, or replaces the values of
 * the first entry with tag; for a container that has already looked the
 * tag's type up and made room. 0, or a negative errno as add and update
 * answer (the buffer then unchanged). Inline, so that a container's update of
 * an entry with as many values as before costs about what a find does.
 */
inline int putEntry(camera_metadata* m, uint32_t tag, uint8_t type, const void* data,
                    size_t count) {
    const Entry* found = findEntry(m, tag);
    if (found != nullptr && rewriteInPlace(m, *const_cast<Entry*>(found), data, count)) {
        return 0;
    }
    return putEntrySlow(m, tag, type, data, count);
}

}  // namespace camera_metadata_impl
