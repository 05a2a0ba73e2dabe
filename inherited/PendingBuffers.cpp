// SPDX-License-Identifier: Apache-2.0
#include "inherited/PendingBuffers.h"

namespace android::hardware::camera::device::V3_2::implementation {

// Builds records whose fields give back the key they are filed under: stream id in the high 32
// bits (0xFFFFFFFF becomes -1), frame number in the low.
PendingBuffer PendingBuffers::Traits::fresh(Key key) {
    PendingBuffer record;
    record.streamId = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
    record.frameNumber = static_cast<uint32_t>(key);
    return record;
}

PendingBuffer& PendingBuffers::insert(int32_t streamId, uint32_t frameNumber) {
    const uint64_t key = keyOf(streamId, frameNumber);
    bool existed = false;
    PendingBuffer& record = table.emplace(key, &existed);
    if (existed) {
        // A repeated insert wipes the old record in place; key and count stay.
        record = Traits::fresh(key);
    }
    return record;
}

bool PendingBuffers::holdsSlot(int32_t streamId, const buffer_handle_t* slot) const {
    // The key does not cover the slot, so this scans the table, comparing pointers, not handles.
    return table.any([&](const PendingBuffer& record) {
        return record.streamId == streamId && record.buffer.buffer == slot;
    });
}

}  // namespace android::hardware::camera::device::V3_2::implementation
