// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <utility>

#include "inherited/SessionObserver.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * The observer a session reports to (for the session and its result batchers; nothing outside
 * the device layer uses it). It is installed once, when the device opens the session, and kept
 * for the session's life, so the device's threads read it without a lock: a report that comes
 * before the installation (from a device that calls back before its session is published)
 * simply goes nowhere.
 */
class ObserverSlot {
public:
    /**
     * Installs observer unless one is installed already; a null one installs nothing. False when
     * nothing was installed. Not called concurrently with itself (the device calls it once).
     */
    bool install(std::shared_ptr<SessionObserver> observer) {
        SessionObserver* expected = nullptr;
        if (observer == nullptr || !installed.compare_exchange_strong(expected, observer.get())) {
            return false;
        }
        // The raw pointer stays valid: nothing releases this reference before the slot goes.
        owner = std::move(observer);
        return true;
    }

    /** Tells the installed observer, if any, of one diagnostic. */
    void report(SessionDiagnosticReason reason, uint32_t frameNumber, int32_t streamId,
                const char* what) const {
        SessionObserver* observer = installed.load(std::memory_order_acquire);
        if (observer != nullptr) {
            observer->onSessionDiagnostic({reason, frameNumber, streamId, what});
        }
    }

private:
    std::shared_ptr<SessionObserver> owner;
    std::atomic<SessionObserver*> installed{nullptr};
};

}  // namespace android::hardware::camera::device::V3_2::implementation
