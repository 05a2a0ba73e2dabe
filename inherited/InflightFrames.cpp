// SPDX-License-Identifier: Apache-2.0
#include "inherited/InflightFrames.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

// Room for this many frames before the first growth; most sessions never grow past it.
constexpr size_t kInitialSlots = 32;
constexpr size_t kNotFound = static_cast<size_t>(-1);

}  // namespace

size_t InflightFrames::home(uint32_t frameNumber) const {
    // Frame numbers are mostly consecutive; a multiplicative hash spreads them over the table
    // so that a run of them does not form one long probe chain.
    return static_cast<size_t>(frameNumber * 2654435761u) & (slots.size() - 1);
}

size_t InflightFrames::indexOf(uint32_t frameNumber) const {
    if (slots.empty()) {
        return kNotFound;
    }
    const size_t mask = slots.size() - 1;
    for (size_t i = home(frameNumber);; i = (i + 1) & mask) {
        if (!slots[i].used) {
            return kNotFound;
        }
        if (slots[i].frame.frameNumber == frameNumber) {
            return i;
        }
    }
}

InflightFrame* InflightFrames::find(uint32_t frameNumber) {
    const size_t i = indexOf(frameNumber);
    return i == kNotFound ? nullptr : &slots[i].frame;
}

void InflightFrames::grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.resize(old.empty() ? kInitialSlots : old.size() * 2);
    count = 0;
    for (const Slot& slot : old) {
        if (slot.used) {
            *insert(slot.frame.frameNumber) = slot.frame;
        }
    }
}

InflightFrame* InflightFrames::insert(uint32_t frameNumber) {
    if (indexOf(frameNumber) != kNotFound) {
        return nullptr;
    }
    // At most half full, so that probe chains stay short.
    if ((count + 1) * 2 > slots.size()) {
        grow();
    }
    const size_t mask = slots.size() - 1;
    size_t i = home(frameNumber);
    while (slots[i].used) {
        i = (i + 1) & mask;
    }
    slots[i].used = true;
    slots[i].frame = InflightFrame();
    slots[i].frame.frameNumber = frameNumber;
    ++count;
    return &slots[i].frame;
}

void InflightFrames::erase(uint32_t frameNumber) {
    size_t hole = indexOf(frameNumber);
    if (hole == kNotFound) {
        return;
    }
    // Backward-shift deletion: every later entry of the chain whose home does not lie between
    // the hole and itself moves into the hole, so that no chain is broken and no tombstone is
    // left behind.
    const size_t mask = slots.size() - 1;
    for (size_t i = (hole + 1) & mask; slots[i].used; i = (i + 1) & mask) {
        const size_t want = home(slots[i].frame.frameNumber);
        const bool stays = hole <= i ? (hole < want && want <= i) : (hole < want || want <= i);
        if (!stays) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole].used = false;
    --count;
}

void InflightFrames::clear() {
    for (Slot& slot : slots) {
        slot.used = false;
    }
    count = 0;
}

}  // namespace android::hardware::camera::device::V3_2::implementation
