// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camhal {

/** What a capture event records. */
enum class EventKind {
    /** A request went to the session (the call that carried it was answered OK). */
    kRequest,
    /** A shutter notification. */
    kShutter,
    /** A capture result (metadata, buffers, or both). */
    kResult,
    /** An error notification. */
    kError,
    /** The library dropped, refused or delivered out of the ordinary something the HAL sent. */
    kDiagnostic,
    /** A request sent before was not taken (the call that carried it failed): the frame is not
     * in flight. */
    kWithdrawn,
};

/** The error codes of error notifications, as the camera interface numbers them. */
enum ErrorKind : int32_t {
    kErrorDevice = 1,
    kErrorRequest = 2,
    kErrorResult = 3,
    kErrorBuffer = 4,
};

/** The name of an error code ("device", "request", "result", "buffer", or "code N"). */
std::string errorKindName(int32_t code);

/** One buffer as a request sent it or a result returned it. */
struct ReturnedBuffer {
    int32_t streamId = 0;
    uint64_t bufferId = 0;
    bool error = false;
};

/**
 * One thing that happened in a capture session, in the order the tool saw it. Only the fields of
 * the event's kind are meaningful.
 */
struct CaptureEvent {
    EventKind kind = EventKind::kRequest;
    uint32_t frameNumber = 0;
    /** Monotonic time the tool saw the event, in nanoseconds. */
    int64_t timeNs = 0;

    /** kRequest: the buffers sent, as (stream, buffer id). */
    std::vector<ReturnedBuffer> requestBuffers;

    /** kShutter: the sensor timestamp. */
    uint64_t shutterTimestamp = 0;

    /** kResult: the partial result index (0 for buffers only) and whether metadata came. */
    uint32_t partialResult = 0;
    bool hasMetadata = false;
    /** kResult: metadata bytes read from the result queue and carried inline. */
    uint64_t fmqBytes = 0;
    uint64_t inlineBytes = 0;
    /** kResult: physical camera metadata entries, and a queue read that failed. */
    uint32_t physicalEntries = 0;
    bool metadataLost = false;
    std::vector<ReturnedBuffer> buffers;

    /** kError: the code; kError and kDiagnostic: the stream (-1 when none). */
    int32_t errorCode = 0;
    int32_t errorStreamId = -1;

    /** kDiagnostic: the library's reason ("buffer listed twice", ...) and what it concerned
     * ("result", "shutter", "buffer", ...). */
    std::string reason;
    std::string what;
};

/** The event as one line of JSON, and back (false, *event untouched, for anything else). */
std::string eventToJson(const CaptureEvent& event);
[[nodiscard]] bool eventFromJson(const std::string& text, CaptureEvent* event);

}  // namespace camhal
