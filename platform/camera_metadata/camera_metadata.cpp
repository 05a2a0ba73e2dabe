// SPDX-License-Identifier: Apache-2.0
// Buffers of the camera metadata library: allocation, copies, validation,
// append and sort. Entry operations live in camera_metadata_entries.cpp, tag
// lookups in camera_metadata_lookup.cpp, the dump in camera_metadata_dump.cpp.
//
// Buffer layout
// -------------
// One contiguous block, 8-byte aligned, that holds offsets only (no
// pointers), so it can be copied byte for byte and used where it lands:
//
//   offset 0               header (struct camera_metadata, 56 bytes)
//   entries_offset         entry_capacity entries of 16 bytes
//   index_offset           index_capacity slots of 4 bytes: the tag index
//   data_offset            data_capacity bytes of data area
//   size                   end of the buffer
//
// The header holds, as 32-bit fields: the format version, the flags (bit 0:
// the entries are sorted by tag), the total size, the entry count and
// capacity, the offset of the entry array, the data count and capacity (in
// bytes) and the offset of the data area, a reserved zero field; then the
// 64-bit vendor id (CAMERA_METADATA_INVALID_VENDOR_ID when none); then the
// offset and the slot count of the tag index. Buffers made by this library
// place the entry array right after the header, the index right after the
// entry array and the data area right after the index; all three offsets are
// multiples of 8.
//
// The tag index is an open-addressing hash table that finds an entry by tag
// in constant time whatever the entry order, so that building a packet entry
// by entry, each step searching for the tag first, stays linear. A slot holds
// an entry's number plus one in its low 16 bits and a 16-bit fingerprint of
// the entry's tag in its high bits (0: free); a tag's probe starts at its
// multiplicative hash and walks forward, reading an entry only where the
// fingerprint matches. Each tag present has exactly one slot, naming its
// first entry. The table has a power-of-two slot count of at least twice the
// entry capacity, so it is at most half full; buffers with room for fewer
// than 8 or more than 32,768 entries have none (index_capacity 0) and are
// scanned, or searched by halves when sorted. Entries keep the order they were added in; the index
// is rewritten when they move (delete, sort). The 32-bit size field bounds a buffer to 4 GiB - 1
// bytes; allocations and counts beyond that fail. The sorted flag is set only while the entries are
// in tag order, which find relies on for its binary search.
//
// An entry holds its tag, its value count, its value type and either the
// values themselves (when they take up to 4 bytes) or the offset of its
// values from the data area start. Out-of-line values start at multiples of
// 8 and take their size rounded up to 8 (the padding is zero).
//
// The data area is packed in entry order: the out-of-line values of the
// entries, taken in entry order, follow one another without gaps from offset
// 0 up to data_count. Every operation keeps it so (update and delete move the
// values behind the changed entry, sort rewrites the data area), which lets
// validation prove in one pass over the entries that no two values overlap.
//
// All fields are in the host's byte order.
#include "platform/camera_metadata/camera_metadata.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/camera_metadata/camera_metadata_internal.h"
#include "platform/camera_metadata/camera_metadata_pieces.h"

using namespace camera_metadata_impl;

const size_t camera_metadata_type_size[NUM_TYPES] = {
    sizeof(uint8_t), sizeof(int32_t), sizeof(float),
    sizeof(int64_t), sizeof(double),  sizeof(camera_metadata_rational_t),
};

static_assert(sizeof(camera_metadata_rational_t) == kTypeSize[TYPE_RATIONAL] &&
                  sizeof(double) == kTypeSize[TYPE_DOUBLE] &&
                  sizeof(int64_t) == kTypeSize[TYPE_INT64] &&
                  sizeof(float) == kTypeSize[TYPE_FLOAT] &&
                  sizeof(int32_t) == kTypeSize[TYPE_INT32],
              "element sizes");

const char* camera_metadata_type_names[NUM_TYPES] = {
    "byte", "int32", "float", "int64", "double", "rational",
};

namespace {

constexpr size_t kHeaderSize = sizeof(camera_metadata);

// Bytes of the tag index of a buffer with room for entryCapacity entries.
size_t indexBytes(size_t entryCapacity) {
    return indexCapacityFor(entryCapacity) * sizeof(IndexSlot);
}

// Bytes of a buffer laid out by this library, or 0 when above kMaxBufferSize.
size_t layoutSize(size_t entryCapacity, size_t dataCapacity) {
    size_t entryBytes = 0;
    size_t total = 0;
    if (__builtin_mul_overflow(entryCapacity, sizeof(Entry), &entryBytes) ||
        __builtin_add_overflow(kHeaderSize, entryBytes, &total) ||
        __builtin_add_overflow(total, indexBytes(entryCapacity), &total) ||
        __builtin_add_overflow(total, dataCapacity, &total) || total > kMaxBufferSize) {
        return 0;
    }
    return total;
}

// Writes an empty header for the layout of these capacities into memory. The
// tag index is not touched: the caller's memory is zeroed, or it writes it.
camera_metadata* placeHeader(void* memory, size_t size, size_t entryCapacity, size_t dataCapacity) {
    camera_metadata* m = static_cast<camera_metadata*>(memory);
    const size_t indexOffset = kHeaderSize + entryCapacity * sizeof(Entry);
    m->version = kMetadataFormatVersion;
    m->flags = 0;
    m->size = static_cast<uint32_t>(size);
    m->entry_count = 0;
    m->entry_capacity = static_cast<uint32_t>(entryCapacity);
    m->entries_offset = static_cast<uint32_t>(kHeaderSize);
    m->data_count = 0;
    m->data_capacity = static_cast<uint32_t>(dataCapacity);
    m->data_offset = static_cast<uint32_t>(indexOffset + indexBytes(entryCapacity));
    m->reserved = 0;
    m->vendor_id = CAMERA_METADATA_INVALID_VENDOR_ID;
    m->index_offset = static_cast<uint32_t>(indexOffset);
    m->index_capacity = static_cast<uint32_t>(indexCapacityFor(entryCapacity));
    return m;
}

// Copies src compactly into size bytes at memory (which holds the compact size).
camera_metadata* copyCompact(void* memory, size_t size, const camera_metadata* src) {
    const size_t indexCapacity = indexCapacityFor(src->entry_count);
    const bool alreadyCompact =
        src->entries_offset == kHeaderSize && src->entry_capacity == src->entry_count &&
        src->index_offset == kHeaderSize + src->entry_count * sizeof(Entry) &&
        src->index_capacity == indexCapacity && src->data_capacity == src->data_count &&
        src->size == size;
    if (alreadyCompact) {
        memcpy(memory, src, size);
        return static_cast<camera_metadata*>(memory);
    }
    camera_metadata* m = placeHeader(memory, size, src->entry_count, src->data_count);
    m->flags = src->flags;
    m->vendor_id = src->vendor_id;
    m->entry_count = src->entry_count;
    m->data_count = src->data_count;
    memcpy(entries(m), entries(src), src->entry_count * sizeof(Entry));
    memcpy(dataArea(m), dataArea(src), src->data_count);
    // Slots name entries by number, which the copy keeps: an index of the
    // same size carries over as it is.
    if (src->index_capacity == indexCapacity) {
        memcpy(indexSlots(m), indexSlots(src), indexCapacity * sizeof(IndexSlot));
    } else {
        rebuildIndex(m);
    }
    return m;
}

}  // namespace

bool camera_metadata_impl::split_camera_metadata_compact(const camera_metadata_t* src,
                                                         CompactPieces* out) {
    static_assert(CompactPieces::kHeaderBytes == kHeaderSize, "the header of a buffer");
    if (src == nullptr || out == nullptr) {
        return false;
    }
    const size_t indexCapacity = indexCapacityFor(src->entry_count);
    const size_t entryBytes = size_t{src->entry_count} * sizeof(Entry);
    const size_t slotBytes = indexCapacity * sizeof(IndexSlot);
    // Slots name entries by number, which the compact form keeps: an index of
    // the same size carries over as it is, any other needs rebuilding.
    if (src->index_capacity != indexCapacity || src->entry_count > src->entry_capacity ||
        src->data_count > src->data_capacity ||
        size_t{src->entries_offset} + entryBytes > src->size ||
        size_t{src->index_offset} + slotBytes > src->size ||
        size_t{src->data_offset} + src->data_count > src->size) {
        return false;
    }
    const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
    out->entries = base + src->entries_offset;
    out->entryBytes = entryBytes;
    out->index = base + src->index_offset;
    out->indexBytes = slotBytes;
    out->data = base + src->data_offset;
    out->dataBytes = src->data_count;
    out->total = kHeaderSize + entryBytes + slotBytes + src->data_count;
    // The header of the compact layout (each area a multiple of the alignment,
    // so each starts where the one before ends), with src's flags and vendor.
    camera_metadata header;
    placeHeader(&header, out->total, src->entry_count, src->data_count);
    header.flags = src->flags;
    header.vendor_id = src->vendor_id;
    header.entry_count = src->entry_count;
    header.data_count = src->data_count;
    memcpy(out->header, &header, kHeaderSize);
    return true;
}

namespace {

bool isAligned(uintptr_t value) {
    return value % kDataAlignment == 0;
}

// The header checks of validation; reads nothing outside the header.
int validateHeader(const camera_metadata* m, const size_t* expectedSize) {
    if (m->version != kMetadataFormatVersion || (m->flags & ~kKnownFlags) != 0 ||
        m->reserved != 0) {
        return -EINVAL;
    }
    if (m->size < kHeaderSize || (expectedSize != nullptr && m->size > *expectedSize)) {
        return -EINVAL;
    }
    if (m->entry_count > m->entry_capacity || m->data_count > m->data_capacity) {
        return -EINVAL;
    }
    if (!isAligned(m->entries_offset) || !isAligned(m->data_offset)) {
        return -EINVAL;
    }
    // 64-bit sums of 32-bit fields cannot overflow.
    const uint64_t entriesEnd =
        uint64_t{m->entries_offset} + uint64_t{m->entry_capacity} * sizeof(Entry);
    const uint64_t dataEnd = uint64_t{m->data_offset} + m->data_capacity;
    if (m->entries_offset < kHeaderSize || entriesEnd > m->data_offset || dataEnd > m->size) {
        return -EINVAL;
    }
    if (m->index_capacity == 0) {
        return 0;
    }
    // An index lies between the entries and the data area, and is large
    // enough that adding entries up to the capacity always finds a free slot.
    const uint64_t indexEnd =
        uint64_t{m->index_offset} + uint64_t{m->index_capacity} * sizeof(IndexSlot);
    const bool powerOfTwo = (m->index_capacity & (m->index_capacity - 1)) == 0;
    if (!powerOfTwo || m->index_capacity < 16 || m->entry_capacity > kMaxIndexedEntries ||
        m->index_capacity < 2 * uint64_t{m->entry_capacity} || !isAligned(m->index_offset) ||
        m->index_offset < entriesEnd || indexEnd > m->data_offset) {
        return -EINVAL;
    }
    return 0;
}

// The entry checks of validation, in one pass; the header has passed.
int validateEntries(const camera_metadata* m) {
    const Entry* list = entries(m);
    const bool sorted = (m->flags & kFlagSorted) != 0;
    uint64_t packedEnd = 0;  // where the next out-of-line value must start
    for (uint32_t i = 0; i < m->entry_count; ++i) {
        const Entry& e = list[i];
        if (e.type >= NUM_TYPES) {
            return -EINVAL;
        }
        const int known = get_local_camera_metadata_tag_type(e.tag, m);
        if (known != -1 && known != e.type) {
            return -EINVAL;
        }
        if (sorted && i > 0 && list[i - 1].tag > e.tag) {
            return -EINVAL;
        }
        const uint64_t bytes = storedRoom(e);
        if (bytes == 0) {
            continue;
        }
        if (e.data.offset != packedEnd || packedEnd + bytes > m->data_count) {
            return -EINVAL;
        }
        packedEnd += bytes;
    }
    return packedEnd == m->data_count ? 0 : -EINVAL;
}

// True when every vendor entry of m that is typed under the vendor id `id`
// keeps its stored type there (or is unknown there, which validation allows).
// Standard tags are typed by the standard table whatever the vendor id.
bool vendorTypesHold(const camera_metadata* m, metadata_vendor_id_t id) {
    if (m->entry_count == 0) {
        return true;
    }
    // The lookups go through a header that carries the vendor id to type with.
    camera_metadata view{};
    view.vendor_id = id;
    const Entry* list = entries(m);
    for (uint32_t i = 0; i < m->entry_count; ++i) {
        if (list[i].tag < VENDOR_SECTION_START) {
            continue;
        }
        const int known = get_local_camera_metadata_tag_type(list[i].tag, &view);
        if (known != -1 && known != list[i].type) {
            return false;
        }
    }
    return true;
}

// True when dst followed by src is still sorted and both are marked sorted.
bool staysSorted(const camera_metadata* dst, const camera_metadata* src) {
    const bool dstSorted = dst->entry_count == 0 || (dst->flags & kFlagSorted) != 0;
    const bool srcSorted = src->entry_count == 0 || (src->flags & kFlagSorted) != 0;
    if (!dstSorted || !srcSorted) {
        return false;
    }
    if (dst->entry_count == 0 || src->entry_count == 0) {
        return true;
    }
    return entries(dst)[dst->entry_count - 1].tag <= entries(src)[0].tag;
}

}  // namespace

camera_metadata_t* allocate_camera_metadata(size_t entry_capacity, size_t data_capacity) {
    const size_t size = layoutSize(entry_capacity, data_capacity);
    if (size == 0) {
        return nullptr;
    }
    void* memory = calloc(1, size);
    if (memory == nullptr) {
        return nullptr;
    }
    return placeHeader(memory, size, entry_capacity, data_capacity);
}

size_t calculate_camera_metadata_size(size_t entry_count, size_t data_count) {
    return layoutSize(entry_count, data_count);
}

void free_camera_metadata(camera_metadata_t* metadata) {
    free(metadata);
}

camera_metadata_t* clone_camera_metadata(const camera_metadata_t* src) {
    if (src == nullptr) {
        return nullptr;
    }
    const size_t size = get_camera_metadata_compact_size(src);
    void* memory = malloc(size);
    if (memory == nullptr) {
        return nullptr;
    }
    return copyCompact(memory, size, src);
}

camera_metadata_t* copy_camera_metadata(void* dst, size_t dst_size, const camera_metadata_t* src) {
    if (dst == nullptr || src == nullptr || !isAligned(reinterpret_cast<uintptr_t>(dst))) {
        return nullptr;
    }
    const size_t size = get_camera_metadata_compact_size(src);
    if (dst_size < size) {
        return nullptr;
    }
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    if (d < s + src->size && s < d + size) {
        return nullptr;  // the copy would overwrite its own source
    }
    return copyCompact(dst, size, src);
}

int validate_camera_metadata_structure(const camera_metadata_t* metadata,
                                       const size_t* expected_size) {
    if (metadata == nullptr || !isAligned(reinterpret_cast<uintptr_t>(metadata))) {
        return -EINVAL;
    }
    if (expected_size != nullptr && *expected_size < kHeaderSize) {
        return -EINVAL;
    }
    int res = validateHeader(metadata, expected_size);
    if (res == 0) {
        res = validateEntries(metadata);
    }
    if (res == 0 && !indexIsSound(metadata)) {
        res = -EINVAL;
    }
    return res;
}

size_t get_camera_metadata_size(const camera_metadata_t* metadata) {
    return metadata == nullptr ? 0 : metadata->size;
}

size_t get_camera_metadata_compact_size(const camera_metadata_t* metadata) {
    if (metadata == nullptr) {
        return 0;
    }
    // Never above the buffer's own size, which fits in 32 bits.
    return kHeaderSize + size_t{metadata->entry_count} * sizeof(Entry) +
           indexBytes(metadata->entry_count) + metadata->data_count;
}

size_t get_camera_metadata_entry_count(const camera_metadata_t* metadata) {
    return metadata == nullptr ? 0 : metadata->entry_count;
}

size_t get_camera_metadata_entry_capacity(const camera_metadata_t* metadata) {
    return metadata == nullptr ? 0 : metadata->entry_capacity;
}

size_t get_camera_metadata_data_count(const camera_metadata_t* metadata) {
    return metadata == nullptr ? 0 : metadata->data_count;
}

size_t get_camera_metadata_data_capacity(const camera_metadata_t* metadata) {
    return metadata == nullptr ? 0 : metadata->data_capacity;
}

metadata_vendor_id_t get_camera_metadata_vendor_id(const camera_metadata_t* meta) {
    return meta == nullptr ? CAMERA_METADATA_INVALID_VENDOR_ID : meta->vendor_id;
}

void set_camera_metadata_vendor_id(camera_metadata_t* meta, metadata_vendor_id_t id) {
    if (meta != nullptr) {
        meta->vendor_id = id;
    }
}

int append_camera_metadata(camera_metadata_t* dst, const camera_metadata_t* src) {
    if (dst == nullptr || src == nullptr || dst == src) {
        return -EINVAL;
    }
    if (src->entry_count > dst->entry_capacity - dst->entry_count ||
        src->data_count > dst->data_capacity - dst->data_count) {
        return -ENOSPC;
    }
    // The result carries one vendor id, and its vendor entries are typed
    // under it: the destination's, or the source's when the destination has
    // none. Entries that come from a buffer with another vendor id must keep
    // their types under that id, or the result would fail validation; such
    // an append is refused before anything changes.
    const metadata_vendor_id_t id =
        dst->vendor_id != CAMERA_METADATA_INVALID_VENDOR_ID ? dst->vendor_id : src->vendor_id;
    if ((id != dst->vendor_id && !vendorTypesHold(dst, id)) ||
        (id != src->vendor_id && !vendorTypesHold(src, id))) {
        return -EINVAL;
    }
    // Taken over even from an empty source: growing a buffer appends it into a new one.
    dst->vendor_id = id;
    if (src->entry_count == 0) {
        return 0;
    }
    const bool sorted = staysSorted(dst, src);
    Entry* out = entries(dst) + dst->entry_count;
    memcpy(out, entries(src), src->entry_count * sizeof(Entry));
    memcpy(dataArea(dst) + dst->data_count, dataArea(src), src->data_count);
    // The source's values now start where the destination's end (no branch: it mispredicts).
    const uint32_t shift = dst->data_count;
    for (uint32_t i = 0; shift != 0 && i < src->entry_count; ++i) {
        const uint32_t outOfLine = 0u - static_cast<uint32_t>(storedRoom(out[i]) != 0);
        out[i].data.offset += shift & outOfLine;
    }
    const uint32_t firstNew = dst->entry_count;
    dst->entry_count += src->entry_count;
    dst->data_count += src->data_count;
    dst->flags = sorted ? (dst->flags | kFlagSorted) : (dst->flags & ~kFlagSorted);
    for (uint32_t i = firstNew; dst->index_capacity != 0 && i < dst->entry_count; ++i) {
        indexEntry(dst, i);
    }
    return 0;
}

int sort_camera_metadata(camera_metadata_t* dst) {
    if (dst == nullptr) {
        return -EINVAL;
    }
    Entry* first = entries(dst);
    Entry* last = first + dst->entry_count;
    const auto byTag = [](const Entry& a, const Entry& b) { return a.tag < b.tag; };
    if (std::is_sorted(first, last, byTag)) {
        dst->flags |= kFlagSorted;
        return 0;
    }
    // Sorting moves entries, so the values are rewritten in the new entry order.
    uint8_t* saved = nullptr;
    if (dst->data_count != 0) {
        saved = static_cast<uint8_t*>(malloc(dst->data_count));
        if (saved == nullptr) {
            return -ENOMEM;
        }
        memcpy(saved, dataArea(dst), dst->data_count);
    }
    std::stable_sort(first, last, byTag);
    uint32_t packedEnd = 0;
    for (Entry* e = first; e != last; ++e) {
        const uint64_t bytes = storedRoom(*e);
        if (bytes == 0) {
            continue;
        }
        memcpy(dataArea(dst) + packedEnd, saved + e->data.offset, bytes);
        e->data.offset = packedEnd;
        packedEnd += static_cast<uint32_t>(bytes);
    }
    free(saved);
    rebuildIndex(dst);
    dst->flags |= kFlagSorted;
    return 0;
}

size_t calculate_camera_metadata_entry_data_size(uint8_t type, size_t data_count) {
    if (type >= NUM_TYPES) {
        return 0;
    }
    size_t bytes = 0;
    // An entry this large can never be added; say so with a size nothing holds.
    return outOfLineBytes(type, data_count, &bytes) ? bytes : SIZE_MAX;
}
