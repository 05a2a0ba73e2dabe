// SPDX-License-Identifier: Apache-2.0
#include "inherited/PendingBuffers.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

// Room for this many buffers before the first growth: a few streams over a few frames.
constexpr size_t kInitialSlots = 64;
constexpr size_t kNotFound = static_cast<size_t>(-1);

}  // namespace

size_t PendingBuffers::home(int32_t streamId, uint32_t frameNumber) const {
    // Frame numbers are mostly consecutive and stream ids small; mixing both through a
    // multiplicative hash spreads a run of them over the table.
    const uint64_t key = (uint64_t{static_cast<uint32_t>(streamId)} << 32) | frameNumber;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
}

size_t PendingBuffers::indexOf(int32_t streamId, uint32_t frameNumber) const {
    if (slots.empty()) {
        return kNotFound;
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = home(streamId, frameNumber);; i = (i + 1) & mask) {
        if (!slots[i].used) {
            return kNotFound;
        }
        const PendingBuffer& record = slots[i].record;
        if (record.streamId == streamId && record.frameNumber == frameNumber) {
            return i;
        }
    }
}

PendingBuffer* PendingBuffers::find(int32_t streamId, uint32_t frameNumber) {
    const size_t i = indexOf(streamId, frameNumber);
    return i == kNotFound ? nullptr : &slots[i].record;
}

const PendingBuffer* PendingBuffers::find(int32_t streamId, uint32_t frameNumber) const {
    const size_t i = indexOf(streamId, frameNumber);
    return i == kNotFound ? nullptr : &slots[i].record;
}

void PendingBuffers::grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.resize(old.empty() ? kInitialSlots : old.size() * 2);
    count = 0;
    for (const Slot& slot : old) {
        if (slot.used) {
            insert(slot.record.streamId, slot.record.frameNumber) = slot.record;
        }
    }
}

PendingBuffer& PendingBuffers::insert(int32_t streamId, uint32_t frameNumber) {
    const size_t found = indexOf(streamId, frameNumber);
    if (found != kNotFound) {
        PendingBuffer& record = slots[found].record;
        record = PendingBuffer();
        record.streamId = streamId;
        record.frameNumber = frameNumber;
        return record;
    }
    // At most half full, so that probe chains stay short.
    if ((count + 1) * 2 > slots.size()) {
        grow();
    }
    const size_t mask = slots.size() - 1;
    size_t i = home(streamId, frameNumber);
    while (slots[i].used) {
        i = (i + 1) & mask;
    }
    slots[i].used = true;
    slots[i].record = PendingBuffer();
    slots[i].record.streamId = streamId;
    slots[i].record.frameNumber = frameNumber;
    ++count;
    return slots[i].record;
}

size_t PendingBuffers::erase(int32_t streamId, uint32_t frameNumber) {
    size_t hole = indexOf(streamId, frameNumber);
    if (hole == kNotFound) {
        return 0;
    }
    // Backward-shift deletion: every later entry of the chain whose home does not lie between
    // the hole and itself moves into the hole, so that no chain is broken and no tombstone is
    // left behind.
    const size_t mask = slots.size() - 1;
    for (size_t i = (hole + 1) & mask; slots[i].used; i = (i + 1) & mask) {
        const size_t want = home(slots[i].record.streamId, slots[i].record.frameNumber);
        const bool stays = hole <= i ? (hole < want && want <= i) : (hole < want || want <= i);
        if (!stays) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole].used = false;
    --count;
    return 1;
}

void PendingBuffers::clear() {
    for (Slot& slot : slots) {
        slot.used = false;
    }
    count = 0;
}

bool PendingBuffers::holdsSlot(int32_t streamId, const buffer_handle_t* slot) const {
    for (const Slot& entry : slots) {
        if (entry.used && entry.record.streamId == streamId && entry.record.buffer.buffer == slot) {
            return true;
        }
    }
    return false;
}

}  // namespace android::hardware::camera::device::V3_2::implementation
