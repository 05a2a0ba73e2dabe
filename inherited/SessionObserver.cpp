// SPDX-License-Identifier: Apache-2.0
// The names of the session diagnostics (SessionObserver.h), for tools and reports.
#include "inherited/SessionObserver.h"

namespace android::hardware::camera::device::V3_2::implementation {

// Maps each diagnostic reason to a fixed phrase and defines the observer's virtual destructor out
// of line, which under the Itanium C++ ABI ties the class's vtable to this one translation unit.
SessionObserver::~SessionObserver() = default;

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a reason added without a text. Each path returns a string literal, so callers may keep the
// pointer and must not free it.
const char* sessionDiagnosticReasonName(SessionDiagnosticReason reason) {
    switch (reason) {
        case SessionDiagnosticReason::kBufferNotInFlight:
            return "buffer not in flight";
        case SessionDiagnosticReason::kBufferListedTwice:
            return "buffer listed twice";
        case SessionDiagnosticReason::kOutputCountAboveStreams:
            return "output count above the configured streams";
        case SessionDiagnosticReason::kOutputArrayMissing:
            return "output buffers without an array";
        case SessionDiagnosticReason::kUnknownStream:
            return "unknown stream";
        case SessionDiagnosticReason::kUnknownPhysicalCamera:
            return "unknown physical camera";
        case SessionDiagnosticReason::kFrameNotInFlight:
            return "frame not in flight";
        case SessionDiagnosticReason::kAfterClose:
            return "result or notification after close";
        case SessionDiagnosticReason::kPartialIndexOutOfRange:
            return "partial index out of range";
        case SessionDiagnosticReason::kUnknownNotification:
            return "notification of an unknown type or error code";
        case SessionDiagnosticReason::kDeliveryLockTimedOut:
            return "delivery lock timed out";
        // Corresponds to what undoRequestLocked detects after a refusal: the frame's record is
        // marked answered, or is already gone because the device completed the frame first.
        case SessionDiagnosticReason::kAnsweredThenRefused:
            return "request answered and then refused";
    }
    // A value outside the enumeration (a cast by the caller) still gets a text.
    return "unknown reason";
}

}  // namespace android::hardware::camera::device::V3_2::implementation
