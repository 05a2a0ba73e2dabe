// SPDX-License-Identifier: Apache-2.0
/**
 * One camera device as the provider publishes it: its cost, characteristics,
 * torch, and open, which starts a capture session.
 */
#pragma once

#include <functional>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/common/1.0/types.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2 {

class ICameraDevice
    : public ::android::hidl::base::V1_0::IBase,
      public ::android::hardware::details::Castable<ICameraDevice,
                                                    ::android::hidl::base::V1_0::IBase> {
public:
    using Parent = ::android::hidl::base::V1_0::IBase;
    static constexpr const char* descriptor = "android.hardware.camera.device@3.2::ICameraDevice";

    using Status = ::android::hardware::camera::common::V1_0::Status;
    using CameraResourceCost = ::android::hardware::camera::common::V1_0::CameraResourceCost;
    using TorchMode = ::android::hardware::camera::common::V1_0::TorchMode;
    using getResourceCost_cb =
        std::function<void(Status status, const CameraResourceCost& resourceCost)>;
    using getCameraCharacteristics_cb =
        std::function<void(Status status, const CameraMetadata& cameraCharacteristics)>;
    using open_cb = std::function<void(Status status, const sp<ICameraDeviceSession>& session)>;

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDevice>(_hidl_cb);
    }
    virtual ~ICameraDevice() = default;

    /** Answers the device's resource cost and conflicting devices. */
    virtual Return<void> getResourceCost(getResourceCost_cb _hidl_cb) = 0;
    /** Answers the device's static characteristics. */
    virtual Return<void> getCameraCharacteristics(getCameraCharacteristics_cb _hidl_cb) = 0;
    /** Switches the flash unit's torch mode. */
    virtual Return<Status> setTorchMode(TorchMode mode) = 0;
    /** Opens the device; results of the new session go to callback. */
    virtual Return<void> open(const sp<ICameraDeviceCallback>& callback, open_cb _hidl_cb) = 0;
    /** Writes the device's state as text to the descriptor in fd. */
    virtual Return<void> dumpState(const hidl_handle& fd) = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDevice,
                                                 ::android::hidl::base::V1_0::IBase>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_2
