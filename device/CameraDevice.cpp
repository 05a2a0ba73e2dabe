// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDev@3.4-impl"

#include "device/CameraDevice.h"

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

// Plugs the version 3.4 session into the version 3.2 device: construction only forwards to the
// base, and the createSession override makes the base's open path yield a version 3.4 session.
CameraDevice::CameraDevice(
    sp<common::helper::CameraModule> module, const std::string& cameraId,
    const SortedVector<std::pair<std::string, std::string>>& cameraDeviceNames)
    : V3_2::implementation::CameraDevice(module, cameraId, cameraDeviceNames) {}

CameraDevice::~CameraDevice() = default;

sp<V3_2::implementation::CameraDeviceSession> CameraDevice::createSession(
    camera3_device_t* device, const camera_metadata_t* deviceInfo,
    const sp<V3_2::ICameraDeviceCallback>& callback) {
    // Owned by a strong pointer from the start, and returned as the base session type.
    sp<CameraDeviceSession> session = new CameraDeviceSession(device, deviceInfo, callback);
    return session;
}

}  // namespace android::hardware::camera::device::V3_4::implementation
