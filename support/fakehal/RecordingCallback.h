// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"
#include "support/fakehal/CallbackRecorder.h"
#include "support/fakehal/TestMetadata.h"

// The framework's side of a session for tests: callbacks that record every
// delivery through a CallbackRecorder. Build them with new and hold them in
// an sp, as every interface object.

namespace camdev34::test {

/** A version 3.4 framework callback: a session built with it takes the version 3.4 path. */
class RecordingCallback_3_4 : public android::hardware::camera::device::V3_4::ICameraDeviceCallback,
                              public CallbackRecorder {
public:
    /** Records the results. */
    android::hardware::Return<void> processCaptureResult(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::CaptureResult>&
            results) override;
    /** Records the results with their physical camera metadata. */
    android::hardware::Return<void> processCaptureResult_3_4(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_4::CaptureResult>&
            results) override;
    /** Records the notifications. */
    android::hardware::Return<void> notify(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::NotifyMsg>& msgs)
        override;
};

/**
 * A version 3.2 framework callback only: it does not cast to version 3.4, so a session built
 * with it keeps the inherited result path.
 */
class RecordingCallback_3_2 : public android::hardware::camera::device::V3_2::ICameraDeviceCallback,
                              public CallbackRecorder {
public:
    /** Records the results. */
    android::hardware::Return<void> processCaptureResult(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::CaptureResult>&
            results) override;
    /** Records the notifications. */
    android::hardware::Return<void> notify(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::NotifyMsg>& msgs)
        override;
};

}  // namespace camdev34::test
