// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.4-impl"

#include "device/CameraDeviceSession.h"

#include <log/log.h>

#include <cstring>

namespace android::hardware::camera::device::V3_4::implementation {

CameraDeviceSession::CameraDeviceSession(camera3_device_t* device,
                                         const camera_metadata_t* deviceInfo,
                                         const sp<V3_2::ICameraDeviceCallback>& callback)
    : V3_3::implementation::CameraDeviceSession(device, deviceInfo, callback),
      batcher_3_4(callback) {
    physicalCameraIdSet.max_load_factor(1.0f);
    // Before the device's entries lead to this batcher.
    batcher_3_4.setObserverSlot(&observerSlot);
    auto castResult = V3_4::ICameraDeviceCallback::castFrom(callback, false);
    if (castResult.isOk()) {
        sp<V3_4::ICameraDeviceCallback> callback_3_4 = castResult;
        if (callback_3_4 != nullptr) {
            camera3_callback_ops::process_capture_result = sProcessCaptureResult_3_4;
            camera3_callback_ops::notify = sNotify_3_4;
            callbackSupports_3_4 = true;
            if (!baseInitFailed) {
                batcher_3_4.setResultMetadataQueue(resultFmq);
            }
        }
    }
    batcher_3_4.setNumPartialResults(partialResultCount);
    common::helper::CameraModule::isLogicalMultiCamera(staticInfo, &physicalCameraIdSet);
    physicalCameraIds.assign(physicalCameraIdSet.begin(), physicalCameraIdSet.end());
}

bool CameraDeviceSession::isPhysicalCameraId(const char* id) const {
    // A camera has a few physical cameras: comparing the text with each costs less than
    // hashing a string made of it. The ids carry no zero byte, so comparing as C text is exact.
    for (const std::string& known : physicalCameraIds) {
        if (std::strcmp(known.c_str(), id) == 0) {
            return true;
        }
    }
    return false;
}

CameraDeviceSession::~CameraDeviceSession() {
    // The device's threads call into this object's members until the device is closed, so it
    // is closed before any of them goes.
    close();
}

sp<V3_2::ICameraDeviceSession> CameraDeviceSession::getInterface() {
    return new TrampolineSessionInterface_3_4(this);
}

}  // namespace android::hardware::camera::device::V3_4::implementation
