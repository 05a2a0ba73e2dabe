// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "inherited/OpenTable.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * What a session knows of one frame in flight: a frame is in flight from the moment its
 * request is recorded until all its buffers are back and either its final partial result
 * arrived or it got a request or result error.
 */
struct InflightFrame {
    uint32_t frameNumber = 0;
    /** Buffers of the request (outputs and input) not returned yet. */
    uint32_t buffersOutstanding = 0;
    /** The metadata under the last partial index arrived. */
    bool finalMetadata = false;
    /** A request or result error was notified: no (more) metadata comes. */
    bool errored = false;
    /** Something of the frame (a buffer, metadata, a shutter, an error) reached the framework. */
    bool answered = false;

    /** True once nothing more is expected of the frame. */
    bool complete() const { return buffersOutstanding == 0 && (finalMetadata || errored); }
};

/**
 * The frames a session has in flight, by frame number, in an OpenTable: a steady stream of
 * frames allocates nothing. Not thread-safe: the session guards it.
 */
class InflightFrames {
public:
    /** The frame's record, or nullptr when the frame is not in flight. */
    InflightFrame* find(uint32_t frameNumber) { return table.find(frameNumber); }
    /** A fresh record for a frame that is not in flight; nullptr when it is in flight. */
    InflightFrame* insert(uint32_t frameNumber) {
        bool existed = false;
        InflightFrame& frame = table.emplace(frameNumber, &existed);
        return existed ? nullptr : &frame;
    }
    /** Takes the frame out of flight; nothing when it is not in flight. */
    void erase(uint32_t frameNumber) { table.erase(frameNumber); }
    /** Takes every frame out of flight; the storage stays. */
    void clear() { table.clear(); }
    /** Frames in flight. */
    size_t size() const { return table.size(); }
    bool empty() const { return table.empty(); }

private:
    struct Traits {
        using Key = uint32_t;
        using Record = InflightFrame;
        // Most sessions never have more frames in flight.
        static constexpr size_t kInitialSlots = 32;
        static Key keyOf(const Record& frame) { return frame.frameNumber; }
        static Record fresh(Key frameNumber) {
            InflightFrame frame;
            frame.frameNumber = frameNumber;
            return frame;
        }
        static size_t hash(Key frameNumber) {
            // Frame numbers are mostly consecutive; a multiplicative hash spreads them so that
            // a run of them does not form one long probe chain.
            return static_cast<size_t>(frameNumber * 2654435761u);
        }
    };
    OpenTable<Traits> table;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
