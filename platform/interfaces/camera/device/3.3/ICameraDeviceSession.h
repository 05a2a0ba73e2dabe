// SPDX-License-Identifier: Apache-2.0
/**
 * A version 3.3 capture session: the 3.2 session plus a stream configuration
 * that answers the overridden data spaces.
 */
#pragma once

#include <functional>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.3/types.h"

namespace android::hardware::camera::device::V3_3 {

class ICameraDeviceSession
    : public V3_2::ICameraDeviceSession,
      public ::android::hardware::details::Castable<ICameraDeviceSession,
                                                    V3_2::ICameraDeviceSession> {
public:
    using Parent = V3_2::ICameraDeviceSession;
    static constexpr const char* descriptor =
        "android.hardware.camera.device@3.3::ICameraDeviceSession";

    using configureStreams_3_3_cb =
        std::function<void(Status status, const V3_3::HalStreamConfiguration& halConfiguration)>;

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDeviceSession>(_hidl_cb);
    }
    virtual ~ICameraDeviceSession() = default;

    /** As configureStreams, answering the overridden data space of each stream too. */
    virtual Return<void> configureStreams_3_3(
        const V3_2::StreamConfiguration& requestedConfiguration,
        configureStreams_3_3_cb _hidl_cb) = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDeviceSession,
                                                 V3_2::ICameraDeviceSession>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_3
