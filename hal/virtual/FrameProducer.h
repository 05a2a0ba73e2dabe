// SPDX-License-Identifier: Apache-2.0
// Makes the frames of one open virtual camera: waits on the buffers' fences,
// paces frames, sends the shutter, fills every buffer with the test pattern,
// sends the partial results and returns the buffers.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/CaptureRequest.h"
#include "hal/virtual/FrameControl.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

/** Longest wait on one acquire fence before its buffer is given up. */
constexpr int kFenceTimeoutMs = 2000;

/**
 * Frame production for one device. Used by one thread at a time (the device's pipeline thread,
 * or a flushing thread while the pipeline thread is idle); failRequest is safe from any thread.
 */
class FrameProducer {
public:
    explicit FrameProducer(const CameraProfile& profile);

    /**
     * Runs request to its end: every buffer comes back through callbacks exactly once, with the
     * notifications its faults or a cancellation call for, unless a protocol fault says
     * otherwise (a lost buffer never comes back, a duplicated one twice). Closes the request's
     * acquire fences.
     */
    void produce(CaptureRequest& request, const camera3_callback_ops_t* callbacks,
                 FrameControl& control);

    /**
     * Fails a request that was not started: an ERROR_REQUEST notification, then every buffer
     * with status ERROR (a lost one left out, a duplicated one twice). Closes its acquire
     * fences.
     */
    static void failRequest(CaptureRequest& request, const camera3_callback_ops_t* callbacks);

    /** Frames produced since the device opened (failed requests not counted). */
    int64_t framesProduced() const { return frameCounter; }
    /** Timestamp of the last shutter sent, 0 before the first. */
    uint64_t lastTimestamp() const { return timestamp; }

private:
    // Waits on every acquire fence; false when a cancellation stopped the wait. Buffers whose
    // fence never signalled are marked in failed.
    bool waitFences(CaptureRequest& request, FrameControl& control, std::vector<bool>* failed);
    // Sleeps until the frame's time comes (pacing and injected delay); false when cancelled.
    bool pace(const CaptureRequest& request, FrameControl& control);
    uint64_t nextTimestamp();
    // Fills one buffer with the pattern; false when it cannot be mapped or written.
    bool fill(const OutputBuffer& output, uint32_t frameNumber, int jpegQuality);
    void sendPartials(const CaptureRequest& request, const camera3_callback_ops_t* callbacks,
                      uint64_t shutter);

    const CameraProfile& profile;
    int64_t frameCounter = 0;
    uint64_t timestamp = 0;
    std::chrono::steady_clock::time_point lastFrameStart{};
    std::vector<uint8_t> rgb;  // the picture a JPEG is encoded from, reused across frames
};

}  // namespace camdev34::hal::virtualcamera
