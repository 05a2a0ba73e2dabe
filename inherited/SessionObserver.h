// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <stdint.h>

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * Why a session did not pass on something the legacy device sent as it came: it dropped or
 * refused it, or delivered it out of the ordinary. One reason per kind of fault; the log line
 * the session writes for each stays as it is.
 */
enum class SessionDiagnosticReason : uint8_t {
    /** A returned buffer that its frame does not have in flight (returned already, or another
     * buffer than the one handed over); the buffer is left out, the rest of its result goes. */
    kBufferNotInFlight,
    /** A result lists the buffer of one stream a second time; the repeat is left out. */
    kBufferListedTwice,
    /** A result claims more output buffers than there are configured streams; it is dropped
     * without its array being read. */
    kOutputCountAboveStreams,
    /** A result counts output buffers but has no array of them; it is dropped. */
    kOutputArrayMissing,
    /** A buffer, or an error notification, names a stream that is not configured; the buffer is
     * left out, the notification dropped. */
    kUnknownStream,
    /** Physical camera metadata the session cannot accept: an id that is not one of the
     * camera's physical cameras, more entries than it has, null arrays or entries. The whole
     * result is dropped. */
    kUnknownPhysicalCamera,
    /** A result, shutter or error of a frame that is not in flight; dropped. */
    kFrameNotInFlight,
    /** A result or notification that arrived after the session was closed; dropped. */
    kAfterClose,
    /** A result whose partial index has no place (0 with metadata, or above the partial result
     * count); delivered as it came, directly rather than through a batch. */
    kPartialIndexOutOfRange,
    /** A notification of an unknown type or error code; dropped. */
    kUnknownNotification,
    /** The framework's delivery lock was not had within one second; the result or notification
     * was dropped. */
    kDeliveryLockTimedOut,
    /** The device answered part of a request (a buffer, metadata, its shutter or an error) and
     * then refused it; what went out stays out. */
    kAnsweredThenRefused,
};

/** The reason as a short text for tools and reports ("buffer listed twice"); never null. */
CAMDEV34_EXPORT const char* sessionDiagnosticReasonName(SessionDiagnosticReason reason);

/** One fault of the device that a session reports. */
struct SessionDiagnostic {
    SessionDiagnosticReason reason;
    /** The frame it concerns; 0 for a notification that names none (one of an unknown type). */
    uint32_t frameNumber;
    /** The stream it concerns, or -1 when it concerns none or names one that is not configured. */
    int32_t streamId;
    /** What was dropped or delivered: "result", "buffer", "shutter", "error", "notification" or
     * "request". A static text: it may be kept. */
    const char* what;
};

/**
 * Receives a session's diagnostics: every result, buffer or notification of the legacy device
 * that the session drops, refuses or delivers out of the ordinary, one call for each fault, with
 * the frame, the stream where there is one, and the reason (a result with two faults, such as
 * physical metadata of an unknown camera for a frame that is not in flight, brings two calls,
 * as it brings two log lines). A null result or notification pointer names nothing and is not
 * reported.
 *
 * A provider installs one on a device (setSessionObserver) before it is opened; every session
 * the device opens then reports to it, for as long as the session lives. Without one nothing is
 * reported, and with one the session's statuses, log lines and deliveries are exactly the same.
 *
 * Threads: calls come on the thread that brought what is reported. Results and notifications
 * arrive on the device's own threads, or on the thread of a framework call when the device
 * calls back from inside it (process_capture_request, configure_streams, flush, close); a
 * request answered and then refused is reported on the thread of the framework's capture
 * request call; a delivery-lock time-out on the thread that was delivering (a device thread,
 * or a capture request call that ended a batch). Calls may come from several threads at once.
 *
 * Locks: the session calls with none of its own locks held, with two exceptions: a delivery
 * lock time-out of a batched delivery is reported with that batch's lock held (never with the
 * delivery lock), and what the device sends from inside a framework call is reported while
 * that call holds what it holds (configure_streams runs under the session's configuration
 * locks, close under its close lock).
 *
 * So the observer must be thread-safe, quick and must not block: it must not wait for the
 * device, the framework or another thread, and must not call into the session, the device or
 * their published interfaces. Copying the record somewhere and returning is what it is for.
 */
class CAMDEV34_EXPORT SessionObserver {
public:
    virtual ~SessionObserver();
    /** One diagnostic of a session; see the class comment for threads and what it may do. */
    virtual void onSessionDiagnostic(const SessionDiagnostic& diagnostic) = 0;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
