// SPDX-License-Identifier: Apache-2.0
/**
 * The framework's callback of a version 3.4 session: the 3.2 callback plus
 * results that carry the metadata of physical cameras.
 */
#pragma once

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/types.h"

namespace android::hardware::camera::device::V3_4 {

class ICameraDeviceCallback
    : public V3_2::ICameraDeviceCallback,
      public ::android::hardware::details::Castable<ICameraDeviceCallback,
                                                    V3_2::ICameraDeviceCallback> {
public:
    using Parent = V3_2::ICameraDeviceCallback;
    static constexpr const char* descriptor =
        "android.hardware.camera.device@3.4::ICameraDeviceCallback";

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDeviceCallback>(_hidl_cb);
    }
    virtual ~ICameraDeviceCallback() = default;

    /** As processCaptureResult, with the physical camera metadata of each result. */
    virtual Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>& results) = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDeviceCallback,
                                                 V3_2::ICameraDeviceCallback>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_4
