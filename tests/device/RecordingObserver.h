// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "device/CameraDevice.h"
#include "support/TimeScale.h"

// A session observer for the tests of the device layer's diagnostics: it keeps every record it
// is given, from any thread.

namespace camdev34::test {

using Reason = android::hardware::camera::device::V3_4::implementation::SessionDiagnosticReason;
using android::hardware::camera::device::V3_4::implementation::SessionDiagnostic;
using android::hardware::camera::device::V3_4::implementation::sessionDiagnosticReasonName;
using android::hardware::camera::device::V3_4::implementation::SessionObserver;

/** One diagnostic as a test compares it. */
struct Reported {
    Reason reason;
    uint32_t frameNumber;
    int32_t streamId;
    std::string what;

    bool operator==(const Reported& other) const {
        return reason == other.reason && frameNumber == other.frameNumber &&
               streamId == other.streamId && what == other.what;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Reported& reported) {
    return out << "{" << sessionDiagnosticReasonName(reported.reason) << ", frame "
               << reported.frameNumber << ", stream " << reported.streamId << ", " << reported.what
               << "}";
}

/** Records every diagnostic; any member may be called from any thread. */
class RecordingObserver : public SessionObserver {
public:
    void onSessionDiagnostic(const SessionDiagnostic& diagnostic) override {
        std::lock_guard<std::mutex> l(lock);
        records.push_back({diagnostic.reason, diagnostic.frameNumber, diagnostic.streamId,
                           diagnostic.what != nullptr ? diagnostic.what : "(null)"});
        changed.notify_all();
    }

    /** Every diagnostic so far, in order. */
    std::vector<Reported> reported() const {
        std::lock_guard<std::mutex> l(lock);
        return records;
    }

    /** Waits until at least count diagnostics came; false when the timeout (scaled) ran out. */
    bool waitFor(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, scaled(timeout), [&] { return records.size() >= count; });
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Reported> records;
};

}  // namespace camdev34::test
