// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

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
 * The frames a session has in flight, by frame number: an open-addressing table with linear
 * probing and backward-shift deletion, so that a steady stream of frames allocates nothing
 * (the table only grows, when more frames are in flight at once than ever before). Not
 * thread-safe: the session guards it.
 */
class InflightFrames {
public:
    /** The frame's record, or nullptr when the frame is not in flight. */
    InflightFrame* find(uint32_t frameNumber);
    /** A fresh record for a frame that is not in flight; nullptr when it is in flight. */
    InflightFrame* insert(uint32_t frameNumber);
    /** Takes the frame out of flight; nothing when it is not in flight. */
    void erase(uint32_t frameNumber);
    /** Takes every frame out of flight; the storage stays. */
    void clear();
    /** Frames in flight. */
    size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    struct Slot {
        bool used = false;
        InflightFrame frame;
    };
    size_t home(uint32_t frameNumber) const;
    size_t indexOf(uint32_t frameNumber) const;
    void grow();

    std::vector<Slot> slots;  // size is 0 or a power of two
    size_t count = 0;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
