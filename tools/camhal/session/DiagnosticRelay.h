// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <string>

#include "device/CameraDevice.h"

namespace camhal {

class CameraClient;

/**
 * Hands the library's diagnostics about a session to the client driving it, as capture events
 * in the order they happened beside the results: what the library dropped is then judged by the
 * rules it breaks, never taken for a slow HAL. Installed on the device before it opens; the
 * client is attached once it exists (diagnostics before that are dropped). A diagnostic's reason
 * travels as the library names it ("buffer listed twice"), which is how the rules know it.
 */
class DiagnosticRelay
    : public android::hardware::camera::device::V3_2::implementation::SessionObserver {
public:
    /** The client that gets the diagnostics from now on (null: none). */
    void attach(CameraClient* client) { target.store(client); }

    void onSessionDiagnostic(
        const android::hardware::camera::device::V3_2::implementation::SessionDiagnostic&
            diagnostic) override;

private:
    std::atomic<CameraClient*> target{nullptr};
};

}  // namespace camhal
