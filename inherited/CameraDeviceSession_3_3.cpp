// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.3-impl"

#include "inherited/CameraDeviceSession_3_3.h"

#include "inherited/Conversions.h"

namespace android::hardware::camera::device::V3_3::implementation {

using V3_2::implementation::Camera3Stream;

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
    Mutex::Autolock l(pendingLock);
    camera3_stream_configuration_t stream_list{};
    hidl_vec<camera3_stream_t*> streams;
    V3_3::HalStreamConfiguration out;
    Status status = configureStreamsLocked(requested, &stream_list, &streams);
    if (status == Status::OK) {
        out.streams.resize(stream_list.num_streams);
        for (uint32_t i = 0; i < stream_list.num_streams; ++i) {
            convertToHidl(static_cast<Camera3Stream*>(stream_list.streams[i]), &out.streams[i]);
        }
    }
    cb(status, out);
    return Void();
}

}  // namespace android::hardware::camera::device::V3_3::implementation
