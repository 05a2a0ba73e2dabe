// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/DiagnosticRelay.h"

#include "tools/camhal/session/CameraClient.h"

namespace camhal {

using android::hardware::camera::device::V3_2::implementation::SessionDiagnostic;
using android::hardware::camera::device::V3_2::implementation::sessionDiagnosticReasonName;

// Forwards a session diagnostic to the attached client's recordDiagnostic, or drops it when none
// is attached. The pointer is loaded once, so the null check and the call see the same client; a
// null what becomes "message".
void DiagnosticRelay::onSessionDiagnostic(const SessionDiagnostic& diagnostic) {
    CameraClient* client = target.load();
    if (client != nullptr) {
        client->recordDiagnostic(sessionDiagnosticReasonName(diagnostic.reason),
                                 diagnostic.frameNumber, diagnostic.streamId,
                                 diagnostic.what != nullptr ? diagnostic.what : "message");
    }
}

}  // namespace camhal
