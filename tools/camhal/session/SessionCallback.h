// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"

namespace camhal {

namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;

/** Where the framework callback hands what the session sends back. */
class CaptureResultTarget {
public:
    virtual ~CaptureResultTarget() = default;
    /** Results in the order the session delivered them. */
    virtual void onResults(const android::hardware::hidl_vec<V3_4::CaptureResult>& results) = 0;
    /** Notifications in the order the session delivered them. */
    virtual void onNotify(const android::hardware::hidl_vec<V3_2::NotifyMsg>& messages) = 0;
};

/**
 * The framework's version 3.4 callback, as the tool passes it to open. Results of either version
 * and notifications go to the target, which must outlive every call (the tool closes the session
 * before dropping the target).
 */
class SessionCallback : public V3_4::ICameraDeviceCallback {
public:
    explicit SessionCallback(CaptureResultTarget* target) : target(target) {}

    android::hardware::Return<void> processCaptureResult_3_4(
        const android::hardware::hidl_vec<V3_4::CaptureResult>& results) override;
    /** A version 3.2 result has no physical camera metadata; it is passed on as one without. */
    android::hardware::Return<void> processCaptureResult(
        const android::hardware::hidl_vec<V3_2::CaptureResult>& results) override;
    android::hardware::Return<void> notify(
        const android::hardware::hidl_vec<V3_2::NotifyMsg>& messages) override;

private:
    CaptureResultTarget* target;
};

}  // namespace camhal
