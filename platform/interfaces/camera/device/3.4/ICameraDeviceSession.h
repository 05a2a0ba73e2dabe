// SPDX-License-Identifier: Apache-2.0
/**
 * A version 3.4 capture session: the 3.3 session plus stream configuration
 * with physical camera ids and session parameters, and capture requests with
 * physical camera settings.
 */
#pragma once

#include <stdint.h>

#include <functional>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.3/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.4/types.h"

namespace android::hardware::camera::device::V3_4 {

class ICameraDeviceSession
    : public V3_3::ICameraDeviceSession,
      public ::android::hardware::details::Castable<ICameraDeviceSession,
                                                    V3_3::ICameraDeviceSession> {
public:
    using Parent = V3_3::ICameraDeviceSession;
    static constexpr const char* descriptor =
        "android.hardware.camera.device@3.4::ICameraDeviceSession";

    using configureStreams_3_4_cb =
        std::function<void(Status status, const V3_4::HalStreamConfiguration& halConfiguration)>;
    using processCaptureRequest_3_4_cb =
        std::function<void(Status status, uint32_t numRequestProcessed)>;

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDeviceSession>(_hidl_cb);
    }
    virtual ~ICameraDeviceSession() = default;

    /** As configureStreams_3_3, with physical camera ids and session parameters. */
    virtual Return<void> configureStreams_3_4(
        const V3_4::StreamConfiguration& requestedConfiguration,
        configureStreams_3_4_cb _hidl_cb) = 0;
    /** As processCaptureRequest, with the physical camera settings of each request. */
    virtual Return<void> processCaptureRequest_3_4(
        const hidl_vec<V3_4::CaptureRequest>& requests,
        const hidl_vec<V3_2::BufferCache>& cachesToRemove,
        processCaptureRequest_3_4_cb _hidl_cb) = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDeviceSession,
                                                 V3_3::ICameraDeviceSession>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_4
