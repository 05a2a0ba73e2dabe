// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "helper/module/legacy_camera_hal.h"
#include "inherited/OpenTable.h"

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
 * The buffers a session has in flight, by (stream id, frame number), in an OpenTable: a steady
 * stream of frames allocates nothing. Records move when others are inserted or erased: hold no
 * pointer across a change. Not thread-safe: the session guards it.
 */
class PendingBuffers {
public:
    /** The record of (streamId, frameNumber), or nullptr when that buffer is not in flight. */
    PendingBuffer* find(int32_t streamId, uint32_t frameNumber) {
        return table.find(keyOf(streamId, frameNumber));
    }
    const PendingBuffer* find(int32_t streamId, uint32_t frameNumber) const {
        return table.find(keyOf(streamId, frameNumber));
    }
    /** The record of (streamId, frameNumber), made fresh (zeroed) when there was none. */
    PendingBuffer& insert(int32_t streamId, uint32_t frameNumber);
    /** Takes the buffer out of flight: 1, or 0 when it was not in flight. */
    size_t erase(int32_t streamId, uint32_t frameNumber) {
        return table.erase(keyOf(streamId, frameNumber)) ? 1 : 0;
    }
    /** Takes every buffer out of flight; the storage stays. */
    void clear() { table.clear(); }
    /** Buffers in flight. */
    size_t size() const { return table.size(); }
    bool empty() const { return table.empty(); }
    /** True when some buffer in flight of stream streamId was handed over as slot. */
    bool holdsSlot(int32_t streamId, const buffer_handle_t* slot) const;

private:
    static uint64_t keyOf(int32_t streamId, uint32_t frameNumber) {
        return (uint64_t{static_cast<uint32_t>(streamId)} << 32) | frameNumber;
    }
    struct Traits {
        using Key = uint64_t;
        using Record = PendingBuffer;
        // Room for a few streams over a few frames before the first growth.
        static constexpr size_t kInitialSlots = 64;
        static Key keyOf(const Record& record) {
            return PendingBuffers::keyOf(record.streamId, record.frameNumber);
        }
        static Record fresh(Key key);
        static size_t hash(Key key) {
            // Frame numbers are mostly consecutive and stream ids small; a multiplicative hash
            // of both spreads a run of them over the table.
            return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32);
        }
    };
    OpenTable<Traits> table;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
