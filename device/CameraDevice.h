// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <string>
#include <utility>

#include <utils/SortedVector.h>

#include "device/Inherited.h"
#include "helper/module/CameraModule.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"

namespace android::hardware::camera::device::V3_4::implementation {

// What a provider may install on a device before opening it: an observer of the diagnostics
// of every session the device opens (setSessionObserver, inherited from the version 3.2
// device), and the record and reasons it receives.
using V3_2::implementation::SessionDiagnostic;
using V3_2::implementation::SessionDiagnosticReason;
using V3_2::implementation::sessionDiagnosticReasonName;
using V3_2::implementation::SessionObserver;

/**
 * One camera of a legacy module as a version 3.4 camera device. A provider constructs one per
 * camera and publishes getInterface(); opening it through that interface yields a version 3.4
 * session, reachable as V3_4::ICameraDeviceSession, whose results use the version 3.4
 * callback when the framework's callback speaks it. An observer installed with
 * setSessionObserver before open learns of everything of the legacy device that the session
 * drops, refuses or delivers out of the ordinary.
 */
class CAMDEV34_EXPORT CameraDevice : public V3_2::implementation::CameraDevice {
public:
    /**
     * A device for camera cameraId (decimal text) of module; cameraDeviceNames pairs each
     * camera id of the provider with its device name.
     */
    CameraDevice(sp<common::helper::CameraModule> module, const std::string& cameraId,
                 const SortedVector<std::pair<std::string, std::string>>& cameraDeviceNames);
    virtual ~CameraDevice();

    /** A new version 3.4 session for the opened device; no checks of its own. */
    sp<V3_2::implementation::CameraDeviceSession> createSession(
        camera3_device_t* device, const camera_metadata_t* deviceInfo,
        const sp<V3_2::ICameraDeviceCallback>& callback) override;
};

}  // namespace android::hardware::camera::device::V3_4::implementation
