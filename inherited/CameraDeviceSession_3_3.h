// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <utility>

#include "inherited/CameraDeviceSession_3_2.h"
#include "platform/interfaces/camera/device/3.3/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.3/types.h"

namespace android::hardware::camera::device::V3_3::implementation {

using ::android::hardware::camera::common::V1_0::Status;

/**
 * A version 3.3 capture session: the version 3.2 session plus a stream configuration that
 * answers the data space the device chose for each stream.
 */
class CAMDEV34_EXPORT CameraDeviceSession : public V3_2::implementation::CameraDeviceSession {
public:
    /** As the version 3.2 session. */
    CameraDeviceSession(camera3_device_t* device, const camera_metadata_t* deviceInfo,
                        const sp<V3_2::ICameraDeviceCallback>& callback);
    virtual ~CameraDeviceSession();

    /** The published interface: a new version 3.3 trampoline. */
    sp<V3_2::ICameraDeviceSession> getInterface() override;

    /** As configureStreams, answering the overridden data space of each stream too. */
    Return<void> configureStreams_3_3(const V3_2::StreamConfiguration& requested,
                                      V3_3::ICameraDeviceSession::configureStreams_3_3_cb cb);

    /** The published version 3.3 session interface: forwards every call to parent. */
    class TrampolineSessionInterface_3_3
        : public V3_2::implementation::SessionForwarder_3_3<V3_3::ICameraDeviceSession,
                                                            CameraDeviceSession> {
    public:
        using V3_2::implementation::SessionForwarder_3_3<V3_3::ICameraDeviceSession,
                                                         CameraDeviceSession>::SessionForwarder_3_3;
    };
};

}  // namespace android::hardware::camera::device::V3_3::implementation
