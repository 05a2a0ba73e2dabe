// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "helper/module/legacy_camera_hal.h"

namespace android::hardware::camera::device::V3_2::implementation {

/** One buffer a session has handed to the device and not had back yet. */
struct PendingBuffer {
    int32_t streamId = -1;
    uint32_t frameNumber = 0;
    /** The buffer id the framework sent it under, so that a result names it without a search. */
    uint64_t bufferId = 0;
    /** The record the device was given (its buffer pointer names the session's cache entry). */
    camera3_stream_buffer_t buffer = {};
};

/**
 * The buffers a session has in flight, by (stream id, frame number): an open-addressing table
 * with linear probing and backward-shift deletion, so that a steady stream of frames allocates
 * nothing (the table only grows, when more buffers are in flight at once than ever before).
 * Records move when others are inserted or erased: hold no pointer across a change. Not
 * thread-safe: the session guards it.
 */
class PendingBuffers {
public:
    /** The record of (streamId, frameNumber), or nullptr when that buffer is not in flight. */
    PendingBuffer* find(int32_t streamId, uint32_t frameNumber);
    const PendingBuffer* find(int32_t streamId, uint32_t frameNumber) const;
    /** The record of (streamId, frameNumber), made fresh (zeroed) when there was none. */
    PendingBuffer& insert(int32_t streamId, uint32_t frameNumber);
    /** Takes the buffer out of flight: 1, or 0 when it was not in flight. */
    size_t erase(int32_t streamId, uint32_t frameNumber);
    /** Takes every buffer out of flight; the storage stays. */
    void clear();
    /** Buffers in flight. */
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    /** True when some buffer in flight of stream streamId was handed over as slot. */
    bool holdsSlot(int32_t streamId, const buffer_handle_t* slot) const;

private:
    struct Slot {
        bool used = false;
        PendingBuffer record;
    };
    size_t home(int32_t streamId, uint32_t frameNumber) const;
    size_t indexOf(int32_t streamId, uint32_t frameNumber) const;
    void grow();

    std::vector<Slot> slots;  // size is 0 or a power of two
    size_t count = 0;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
