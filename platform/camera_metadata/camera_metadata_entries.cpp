// SPDX-License-Identifier: Apache-2.0
// Entry operations of the camera metadata library: add, get, find, update and
// delete. They keep the data area packed in entry order (see the layout notes
// in camera_metadata.cpp).
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_internal.h"

using namespace camera_metadata_impl;

namespace {

void fillRoEntry(const camera_metadata* m, const Entry* e, camera_metadata_ro_entry_t* out) {
    out->index = static_cast<size_t>(e - entries(m));
    out->tag = e->tag;
    out->type = e->type;
    out->count = e->count;
    out->data.u8 = entryValues(m, *e);
}

// The writable view of a read-only one; the caller owns the buffer.
void toWritable(const camera_metadata_ro_entry_t& ro, camera_metadata_entry_t* out) {
    out->index = ro.index;
    out->tag = ro.tag;
    out->type = ro.type;
    out->count = ro.count;
    out->data.u8 = const_cast<uint8_t*>(ro.data.u8);
}

// Where out-of-line values of entry index go: after those of the entries before it.
uint32_t valuesStart(const camera_metadata* m, size_t index) {
    const Entry* list = entries(m);
    for (size_t i = index + 1; i < m->entry_count; ++i) {
        if (storedRoom(list[i]) != 0) {
            return list[i].data.offset;
        }
    }
    return m->data_count;
}

// Resizes the out-of-line room of entry index from oldBytes to newBytes at
// offset start: moves the values of the later entries and fixes their
// offsets. The caller has checked that the data area has the room.
void resizeValues(camera_metadata* m, size_t index, uint32_t start, size_t oldBytes,
                  size_t newBytes) {
    uint8_t* data = dataArea(m);
    const size_t tail = m->data_count - start - oldBytes;
    memmove(data + start + newBytes, data + start + oldBytes, tail);
    Entry* list = entries(m);
    for (size_t i = index + 1; i < m->entry_count; ++i) {
        if (storedRoom(list[i]) != 0) {
            list[i].data.offset = static_cast<uint32_t>(list[i].data.offset + newBytes - oldBytes);
        }
    }
    m->data_count = static_cast<uint32_t>(m->data_count + newBytes - oldBytes);
}

bool overlaps(const void* data, size_t bytes, const camera_metadata* m) {
    const uintptr_t d = reinterpret_cast<uintptr_t>(data);
    const uintptr_t b = reinterpret_cast<uintptr_t>(m);
    return d < b + m->size && b < d + bytes;
}

// Checks data for count values of a valid type: bytes and out-of-line room, or an errno.
int measure(uint8_t type, const void* data, size_t count, size_t* bytes, size_t* room) {
    if (count != 0 && data == nullptr) {
        return -EINVAL;
    }
    if (!valueBytes(type, count, bytes) || !outOfLineBytes(type, count, room) ||
        count > UINT32_MAX) {
        return -ENOSPC;  // larger than any buffer
    }
    return 0;
}

// Frees slot `at` of a linear-probing table, moving later slots of the run back over it.
void freeSlot(camera_metadata* m, uint32_t at) {
    IndexSlot* slots = indexSlots(m);
    const Entry* list = entries(m);
    const uint32_t mask = m->index_capacity - 1;
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
        // A slot may fill the hole only when its probe passes the hole on
        // the way from its home slot.
        const uint32_t home = homeSlot(list[slotEntry(slots[next]) - 1].tag, m->index_capacity);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = 0;
}

// Takes entry number index out of the tag index before the entry array
// closes over it: its slot passes to the next entry with its tag or is
// freed, and the slots of the entries behind it are renumbered.
void unindexEntry(camera_metadata* m, size_t index) {
    if (m->index_capacity == 0) {
        return;
    }
    const Entry* list = entries(m);
    IndexSlot* slot = const_cast<IndexSlot*>(probeIndex(m, list[index].tag));
    if (slot != nullptr && slotEntry(*slot) == index + 1) {
        size_t next = index + 1;
        while (next < m->entry_count && list[next].tag != list[index].tag) {
            ++next;
        }
        if (next < m->entry_count) {
            *slot = makeSlot(list[next].tag, static_cast<uint32_t>(next));
        } else {
            freeSlot(m, static_cast<uint32_t>(slot - indexSlots(m)));
        }
    }
    if (index + 1 == m->entry_count) {
        return;
    }
    IndexSlot* slots = indexSlots(m);
    // Numbers above index + 1 are at least 2: the decrement stays in the low bits.
    for (uint32_t k = 0; k < m->index_capacity; ++k) {
        slots[k] -= slotEntry(slots[k]) > index + 1;
    }
}

// Adds an entry of a valid type at the end of the entry array.
int addTyped(camera_metadata* dst, uint32_t tag, uint8_t type, const void* data, size_t count) {
    size_t bytes = 0;
    size_t room = 0;
    const int res = measure(type, data, count, &bytes, &room);
    if (res != 0) {
        return res;
    }
    if (dst->entry_count >= dst->entry_capacity || room > dst->data_capacity - dst->data_count) {
        return -ENOSPC;
    }
    Entry& e = entries(dst)[dst->entry_count];
    e = Entry{};
    e.tag = tag;
    e.type = type;
    storeValues(dst, e, dst->data_count, data, count, bytes);
    dst->data_count += static_cast<uint32_t>(room);
    dst->entry_count += 1;
    dst->flags &= ~kFlagSorted;
    indexEntry(dst, dst->entry_count - 1);
    return 0;
}

// Replaces the values of entry index (which exists).
int updateAt(camera_metadata* dst, size_t index, const void* data, size_t data_count) {
    Entry& e = entries(dst)[index];
    size_t bytes = 0;
    size_t newRoom = 0;
    const int res = measure(e.type, data, data_count, &bytes, &newRoom);
    if (res != 0) {
        return res;
    }
    const size_t oldRoom = storedRoom(e);
    if (newRoom > oldRoom && newRoom - oldRoom > dst->data_capacity - dst->data_count) {
        return -ENOSPC;
    }
    uint32_t start = e.data.offset;
    if (oldRoom == 0) {
        start = newRoom != 0 ? valuesStart(dst, index) : 0;
    }
    if (newRoom == oldRoom) {
        storeValues(dst, e, start, data, data_count, bytes);  // memmove copes with any overlap
        return 0;
    }
    // Moving the later values would also move a source inside this buffer.
    void* copy = nullptr;
    if (bytes != 0 && overlaps(data, bytes, dst)) {
        copy = malloc(bytes);
        if (copy == nullptr) {
            return -ENOMEM;
        }
        memcpy(copy, data, bytes);
        data = copy;
    }
    resizeValues(dst, index, start, oldRoom, newRoom);
    storeValues(dst, e, start, data, data_count, bytes);
    free(copy);
    return 0;
}

}  // namespace

namespace camera_metadata_impl {

void indexEntry(camera_metadata* m, uint32_t entryIndex) {
    if (m->index_capacity == 0) {
        return;
    }
    // The index has at least twice as many slots as the buffer has room for
    // entries, so the probe always ends on the tag's slot or a free one.
    const uint32_t tag = entries(m)[entryIndex].tag;
    IndexSlot* slot = const_cast<IndexSlot*>(probeIndex(m, tag));
    if (slot != nullptr && *slot == 0) {
        *slot = makeSlot(tag, entryIndex);
    }
}

void rebuildIndex(camera_metadata* m) {
    if (m->index_capacity == 0) {
        return;
    }
    memset(indexSlots(m), 0, size_t{m->index_capacity} * sizeof(IndexSlot));
    for (uint32_t i = 0; i < m->entry_count; ++i) {
        indexEntry(m, i);
    }
}

bool indexIsSound(const camera_metadata* m) {
    if (m->index_capacity == 0) {
        return true;
    }
    const IndexSlot* slots = indexSlots(m);
    const Entry* list = entries(m);
    size_t used = 0;
    for (uint32_t k = 0; k < m->index_capacity; ++k) {
        used += slots[k] != 0;
    }
    // Every entry's probe must end on the slot of the first entry with its
    // tag, and there may be no other slots: then each search finds what a
    // scan would. (A probe accepts only a slot that names an entry of the
    // searched tag under its fingerprint, and distinct tags end on distinct
    // slots, so when the used slots are as many as the tags, every used slot
    // is such a slot.)
    size_t firsts = 0;
    for (uint32_t i = 0; i < m->entry_count; ++i) {
        const IndexSlot* slot = probeIndex(m, list[i].tag);
        if (slot == nullptr || *slot == 0 || slotEntry(*slot) - 1 > i) {
            return false;
        }
        firsts += slotEntry(*slot) - 1 == i;
    }
    return used == firsts;
}

int putEntrySlow(camera_metadata* m, uint32_t tag, uint8_t type, const void* data, size_t count) {
    const Entry* found = findEntry(m, tag);
    if (found != nullptr) {
        return updateAt(m, static_cast<size_t>(found - entries(m)), data, count);
    }
    return addTyped(m, tag, type, data, count);
}

}  // namespace camera_metadata_impl

int add_camera_metadata_entry(camera_metadata_t* dst, uint32_t tag, const void* data,
                              size_t data_count) {
    if (dst == nullptr) {
        return -EINVAL;
    }
    const int type = get_local_camera_metadata_tag_type(tag, dst);
    if (type < 0 || type >= NUM_TYPES) {
        return -EINVAL;
    }
    return addTyped(dst, tag, static_cast<uint8_t>(type), data, data_count);
}

int get_camera_metadata_entry(camera_metadata_t* src, size_t index,
                              camera_metadata_entry_t* entry) {
    camera_metadata_ro_entry_t ro{};
    const int res = get_camera_metadata_ro_entry(src, index, entry != nullptr ? &ro : nullptr);
    if (res == 0) {
        toWritable(ro, entry);
    }
    return res;
}

int get_camera_metadata_ro_entry(const camera_metadata_t* src, size_t index,
                                 camera_metadata_ro_entry_t* entry) {
    if (src == nullptr || entry == nullptr) {
        return -EINVAL;
    }
    if (index >= src->entry_count) {
        return -ENOENT;
    }
    fillRoEntry(src, entries(src) + index, entry);
    return 0;
}

int find_camera_metadata_entry(camera_metadata_t* src, uint32_t tag,
                               camera_metadata_entry_t* entry) {
    camera_metadata_ro_entry_t ro{};
    const int res = find_camera_metadata_ro_entry(src, tag, entry != nullptr ? &ro : nullptr);
    if (res == 0 && entry != nullptr) {
        toWritable(ro, entry);
    }
    return res;
}

int find_camera_metadata_ro_entry(const camera_metadata_t* src, uint32_t tag,
                                  camera_metadata_ro_entry_t* entry) {
    if (src == nullptr) {
        return -ENOENT;
    }
    const Entry* found = findEntry(src, tag);
    if (found == nullptr) {
        return -ENOENT;
    }
    if (entry != nullptr) {
        fillRoEntry(src, found, entry);
    }
    return 0;
}

int update_camera_metadata_entry(camera_metadata_t* dst, size_t index, const void* data,
                                 size_t data_count, camera_metadata_entry_t* updated_entry) {
    if (dst == nullptr) {
        return -EINVAL;
    }
    if (index >= dst->entry_count) {
        return -ENOENT;
    }
    const int res = updateAt(dst, index, data, data_count);
    if (res != 0) {
        return res;
    }
    if (updated_entry != nullptr) {
        get_camera_metadata_entry(dst, index, updated_entry);
    }
    return 0;
}

int delete_camera_metadata_entry(camera_metadata_t* dst, size_t index) {
    if (dst == nullptr) {
        return -EINVAL;
    }
    if (index >= dst->entry_count) {
        return -ENOENT;
    }
    Entry* list = entries(dst);
    const size_t room = storedRoom(list[index]);
    if (room != 0) {
        resizeValues(dst, index, list[index].data.offset, room, 0);
    }
    unindexEntry(dst, index);
    memmove(list + index, list + index + 1, (dst->entry_count - index - 1) * sizeof(Entry));
    dst->entry_count -= 1;
    return 0;
}
