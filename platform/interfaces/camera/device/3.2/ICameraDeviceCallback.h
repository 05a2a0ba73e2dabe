// SPDX-License-Identifier: Apache-2.0
/**
 * The framework's callback of a version 3.2 session: capture results and
 * notifications come back through it.
 */
#pragma once

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2 {

class ICameraDeviceCallback
    : public ::android::hidl::base::V1_0::IBase,
      public ::android::hardware::details::Castable<ICameraDeviceCallback,
                                                    ::android::hidl::base::V1_0::IBase> {
public:
    using Parent = ::android::hidl::base::V1_0::IBase;
    static constexpr const char* descriptor =
        "android.hardware.camera.device@3.2::ICameraDeviceCallback";

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDeviceCallback>(_hidl_cb);
    }
    virtual ~ICameraDeviceCallback() = default;

    /** Delivers capture results, in order; metadata may wait in the result queue. */
    virtual Return<void> processCaptureResult(const hidl_vec<CaptureResult>& results) = 0;
    /** Delivers shutter and error notifications, in order. */
    virtual Return<void> notify(const hidl_vec<NotifyMsg>& msgs) = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDeviceCallback,
                                                 ::android::hidl::base::V1_0::IBase>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_2
