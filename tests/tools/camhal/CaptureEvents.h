// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <initializer_list>
#include <vector>

#include "tools/camhal/session/CaptureEvent.h"

namespace camhal::test {

// Builders of hand-made event sequences, stamped 1 ms apart in the order they are listed.

inline CaptureEvent request(uint32_t frame, std::initializer_list<int32_t> streams = {0}) {
    // With no streams named, the request is for stream 0 alone, the same default as buffers(), so
    // request(f) and buffers(f) match.
    CaptureEvent event;
    event.kind = EventKind::kRequest;
    event.frameNumber = frame;
    for (int32_t stream : streams) {
        // The second value is frame + 1 here and in buffers(), so a buffer comes back with the
        // value it was sent with: 1 for frame 0, 5 for frame 4.
        event.requestBuffers.push_back({stream, frame + 1, false});
    }
    return event;
}

inline CaptureEvent shutter(uint32_t frame) {
    CaptureEvent event;
    event.kind = EventKind::kShutter;
    event.frameNumber = frame;
    return event;
}

// Makes a result with metadata and no buffers. partial is stored unchecked, so a test can pass 0
// or an index past the count.
inline CaptureEvent metadata(uint32_t frame, uint32_t partial, uint32_t physical = 0) {
    CaptureEvent event;
    event.kind = EventKind::kResult;
    event.frameNumber = frame;
    event.partialResult = partial;
    event.hasMetadata = true;
    event.fmqBytes = 100;
    event.physicalEntries = physical;
    return event;
}

inline CaptureEvent buffers(uint32_t frame, std::initializer_list<int32_t> streams = {0},
                            bool error = false) {
    CaptureEvent event;
    event.kind = EventKind::kResult;
    event.frameNumber = frame;
    for (int32_t stream : streams) {
        event.buffers.push_back({stream, frame + 1, error});
    }
    return event;
}

// stream stays -1 for an error of the frame as a whole; a buffer error names its stream.
inline CaptureEvent error(uint32_t frame, int32_t code, int32_t stream = -1) {
    CaptureEvent event;
    event.kind = EventKind::kError;
    event.frameNumber = frame;
    event.errorCode = code;
    event.errorStreamId = stream;
    return event;
}

inline CaptureEvent diagnostic(uint32_t frame, int32_t stream, const char* reason,
                               const char* what) {
    CaptureEvent event;
    event.kind = EventKind::kDiagnostic;
    event.frameNumber = frame;
    event.errorStreamId = stream;
    event.reason = reason;
    event.what = what;
    return event;
}

inline CaptureEvent withdrawn(uint32_t frame) {
    CaptureEvent event;
    event.kind = EventKind::kWithdrawn;
    event.frameNumber = frame;
    return event;
}

// Takes a copy, so the caller's own list keeps its times. Stamps start again at 1 ms on each call,
// so pieces meant to follow one another belong in one list.
inline std::vector<CaptureEvent> stamped(std::vector<CaptureEvent> events) {
    for (size_t i = 0; i < events.size(); ++i) {
        // The cast comes before the product: in a 32-bit size_t it would wrap from the 4295th
        // event on.
        events[i].timeNs = static_cast<int64_t>(i + 1) * 1000000;
    }
    return events;
}

/** One well-behaved frame of a camera with two partial results and one stream. */
inline std::vector<CaptureEvent> goodFrame(uint32_t frame) {
    // The buffers come last and so complete the frame. FrameTrackerTest reaches them through
    // back(), so the order matters. Times are left for stamped().
    return {request(frame), shutter(frame), metadata(frame, 1), metadata(frame, 2), buffers(frame)};
}

}  // namespace camhal::test
