// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.3-impl"

#include "inherited/CameraDeviceSession_3_3.h"

#include "inherited/Conversions.h"

namespace android::hardware::camera::device::V3_3::implementation {

// Builds the 3.3 capture session on top of the 3.2 one: construction and teardown add nothing,
// getInterface wraps the session in a 3.3 trampoline, and stream configuration runs the inherited
// template with the 3.3 reply type.
CameraDeviceSession::CameraDeviceSession(camera3_device_t* device,
                                         const camera_metadata_t* deviceInfo,
                                         const sp<V3_2::ICameraDeviceCallback>& callback)
    : V3_2::implementation::CameraDeviceSession(device, deviceInfo, callback) {}

CameraDeviceSession::~CameraDeviceSession() = default;

sp<V3_2::ICameraDeviceSession> CameraDeviceSession::getInterface() {
    return new TrampolineSessionInterface_3_3(this);
}

Return<void> CameraDeviceSession::configureStreams_3_3(
    const V3_2::StreamConfiguration& requested,
    V3_3::ICameraDeviceSession::configureStreams_3_3_cb cb) {
    // The converter passed here fills the nested 3.2 answer of a stream first, then adds its data
    // space.
    configureStreamsAndAnswer<V3_3::HalStreamConfiguration>(requested, &convertToHidl, cb);
    return Void();
}

}  // namespace android::hardware::camera::device::V3_3::implementation
