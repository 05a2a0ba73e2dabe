// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/RecordingCallback.h"

namespace camdev34::test {

using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::Void;
namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;

// Hands each delivery from the camera session to the CallbackRecorder base class and answers with
// an empty HIDL status. Results of both versions go through recordResults, and notifications go
// through recordNotifications. The callbacks hold no logic of their own, so a change in how
// deliveries are stored belongs in the recorder.
Return<void> RecordingCallback_3_4::processCaptureResult(
    const hidl_vec<V3_2::CaptureResult>& results) {
    recordResults(results);
    return Void();
}

Return<void> RecordingCallback_3_4::processCaptureResult_3_4(
    const hidl_vec<V3_4::CaptureResult>& results) {
    recordResults(results);
    return Void();
}

Return<void> RecordingCallback_3_4::notify(const hidl_vec<V3_2::NotifyMsg>& msgs) {
    recordNotifications(msgs);
    return Void();
}

Return<void> RecordingCallback_3_2::processCaptureResult(
    const hidl_vec<V3_2::CaptureResult>& results) {
    recordResults(results);
    return Void();
}

Return<void> RecordingCallback_3_2::notify(const hidl_vec<V3_2::NotifyMsg>& msgs) {
    recordNotifications(msgs);
    return Void();
}

}  // namespace camdev34::test
