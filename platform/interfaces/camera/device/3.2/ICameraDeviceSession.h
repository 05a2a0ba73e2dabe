// SPDX-License-Identifier: Apache-2.0
/**
 * A version 3.2 capture session: stream configuration, capture requests,
 * the two metadata queues, flush and close.
 */
#pragma once

#include <stdint.h>

#include <functional>

#include "platform/fmq/MessageQueue.h"
#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/common/1.0/types.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2 {

class ICameraDeviceSession
    : public ::android::hidl::base::V1_0::IBase,
      public ::android::hardware::details::Castable<ICameraDeviceSession,
                                                    ::android::hidl::base::V1_0::IBase> {
public:
    using Parent = ::android::hidl::base::V1_0::IBase;
    static constexpr const char* descriptor =
        "android.hardware.camera.device@3.2::ICameraDeviceSession";

    using Status = ::android::hardware::camera::common::V1_0::Status;
    using constructDefaultRequestSettings_cb =
        std::function<void(Status status, const CameraMetadata& requestTemplate)>;
    using configureStreams_cb =
        std::function<void(Status status, const HalStreamConfiguration& halConfiguration)>;
    using processCaptureRequest_cb =
        std::function<void(Status status, uint32_t numRequestProcessed)>;
    using getCaptureRequestMetadataQueue_cb =
        std::function<void(const MQDescriptorSync<uint8_t>& queue)>;
    using getCaptureResultMetadataQueue_cb =
        std::function<void(const MQDescriptorSync<uint8_t>& queue)>;

    /** Answers this interface's descriptor chain, ending with IBase's. */
    Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {
        return ::android::hardware::details::answerInterfaceChain<ICameraDeviceSession>(_hidl_cb);
    }
    virtual ~ICameraDeviceSession() = default;

    /** Answers the default settings of the template. */
    virtual Return<void> constructDefaultRequestSettings(
        RequestTemplate type, constructDefaultRequestSettings_cb _hidl_cb) = 0;
    /** Replaces the stream set; answers what the device chose for each stream. */
    virtual Return<void> configureStreams(const StreamConfiguration& requestedConfiguration,
                                          configureStreams_cb _hidl_cb) = 0;
    /** Drops the cached buffers, then queues the requests in order; answers how many went in. */
    virtual Return<void> processCaptureRequest(const hidl_vec<CaptureRequest>& requests,
                                               const hidl_vec<BufferCache>& cachesToRemove,
                                               processCaptureRequest_cb _hidl_cb) = 0;
    /** Answers the descriptor of the queue that carries request settings. */
    virtual Return<void> getCaptureRequestMetadataQueue(
        getCaptureRequestMetadataQueue_cb _hidl_cb) = 0;
    /** Answers the descriptor of the queue that carries result metadata. */
    virtual Return<void> getCaptureResultMetadataQueue(
        getCaptureResultMetadataQueue_cb _hidl_cb) = 0;
    /** Finishes or drops everything in flight as fast as possible. */
    virtual Return<Status> flush() = 0;
    /** Ends the session; the device may be opened again afterwards. */
    virtual Return<void> close() = 0;

    /** castFrom from this interface and from each of its ancestors; see castInterface. */
    using ::android::hardware::details::Castable<ICameraDeviceSession,
                                                 ::android::hidl::base::V1_0::IBase>::castFrom;
};

}  // namespace android::hardware::camera::device::V3_2
