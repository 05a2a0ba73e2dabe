// SPDX-License-Identifier: Apache-2.0
// Internal interface for fuzz/session_ops.cpp: its probe session derives from this class to read
// what the session holds in flight.
#pragma once

#include "platform/Export.h"

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <utils/Mutex.h>

#include "device/Inherited.h"
#include "platform/ThreadAnnotations.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.4/types.h"

namespace android::hardware::camera::device::V3_4::implementation {

using ::android::hardware::camera::common::V1_0::Status;
using V3_2::implementation::Camera3Stream;
namespace helper = ::android::hardware::camera::common::helper;

/**
 * A version 3.4 capture session: the version 3.3 session plus streams on the physical cameras
 * of a logical multi-camera, session parameters, per-physical-camera request settings and
 * result metadata, and the version 3.4 result path (results batched for multi-request calls,
 * metadata through the result queue).
 *
 * Lock order: pendingLock, then configureLock_3_4 (stream configuration holds both across the
 * device's configure_streams and the framework's callback); on the result path a batch's lock,
 * then the batcher's delivery lock.
 */
class CAMDEV34_EXPORT CameraDeviceSession : public V3_3::implementation::CameraDeviceSession {
public:
    /**
     * Builds the session over an opened device. When the framework callback casts to version
     * 3.4, the device's results and notifications take the version 3.4 path.
     */
    CameraDeviceSession(camera3_device_t* device, const camera_metadata_t* deviceInfo,
                        const sp<V3_2::ICameraDeviceCallback>& callback);
    /** Closes the device first when it is still open, so no device thread outlives a member. */
    virtual ~CameraDeviceSession();

    /** The published interface: a new version 3.4 trampoline. */
    sp<V3_2::ICameraDeviceSession> getInterface() override;

    /** Configures streams with physical camera ids and session parameters; answers through
     * the callback, before returning. */
    Return<void> configureStreams_3_4(const V3_4::StreamConfiguration& requested,
                                      V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb);
    /** The configuration worker: answers through the callback exactly once. */
    void configureStreams_3_4_Impl(const V3_4::StreamConfiguration& requested,
                                   V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb,
                                   uint32_t streamConfigCounter, bool verifyFormatAndDataSpace)
        EXCLUDES(pendingLock, configureLock_3_4);
    /** Drops the listed cached buffers, then hands the requests to the device in order;
     * answers the status and how many were processed. */
    Return<void> processCaptureRequest_3_4(
        const hidl_vec<V3_4::CaptureRequest>& requests,
        const hidl_vec<V3_2::BufferCache>& cachesToRemove,
        const V3_4::ICameraDeviceSession::processCaptureRequest_3_4_cb& cb);
    /** Validates one request and hands it to the device. */
    Status processOneCaptureRequest_3_4(const V3_4::CaptureRequest& request) EXCLUDES(pendingLock);

    // The configuration steps; the caller holds pendingLock and configureLock_3_4.
    bool preProcessConfigurationLocked_3_4(const V3_4::StreamConfiguration& requested,
                                           bool verifyFormatAndDataSpace,
                                           camera3_stream_configuration_t* stream_list,
                                           hidl_vec<camera3_stream_t*>* streams)
        REQUIRES(pendingLock, configureLock_3_4);
    void postProcessConfigurationLocked_3_4(const V3_4::StreamConfiguration& requested)
        REQUIRES(pendingLock, configureLock_3_4);
    void postProcessConfigurationFailureLocked_3_4(const V3_4::StreamConfiguration& requested)
        REQUIRES(pendingLock, configureLock_3_4);

    /** The device's result entry of the version 3.4 path. */
    static void sProcessCaptureResult_3_4(const camera3_callback_ops* ops,
                                          const camera3_capture_result* hal);
    /** The device's notification entry of the version 3.4 path. */
    static void sNotify_3_4(const camera3_callback_ops* ops, const camera3_notify_msg* msg);

    /** The version 3.4 result batcher: delivers through the version 3.4 callback. */
    class ResultBatcher_3_4 : public V3_2::implementation::ResultBatcher {
    public:
        /** A batcher for callback, which it casts to version 3.4 (null when it does not). */
        explicit ResultBatcher_3_4(const sp<V3_2::ICameraDeviceCallback>& callback);
        /** Delivers a result at once or through its frame's batch; buffers are moved out.
         * Metadata that views a buffer storage left uncompacted goes out in compact form. */
        void processCaptureResult_3_4(V3_4::CaptureResult& result,
                                      V3_2::implementation::ShrinkStorage* storage = nullptr);

    private:
        void processOneCaptureResult_3_4(V3_4::CaptureResult& result,
                                         V3_2::implementation::ShrinkStorage* storage);
        void invokeProcessCaptureResultCallback_3_4(hidl_vec<V3_4::CaptureResult>& results,
                                                    bool useFmq,
                                                    V3_2::implementation::ShrinkStorage* storage);

        sp<V3_4::ICameraDeviceCallback> callbackV3_4;
    };

    /** The published version 3.4 session interface: forwards every call to parent. */
    class TrampolineSessionInterface_3_4
        : public V3_2::implementation::SessionForwarder_3_3<V3_4::ICameraDeviceSession,
                                                            CameraDeviceSession> {
    public:
        using V3_2::implementation::SessionForwarder_3_3<V3_4::ICameraDeviceSession,
                                                         CameraDeviceSession>::SessionForwarder_3_3;
        Return<void> configureStreams_3_4(const V3_4::StreamConfiguration& requested,
                                          configureStreams_3_4_cb cb) override {
            this->parent->configureStreams_3_4_Impl(requested, cb, 0, true);
            return Void();
        }
        Return<void> processCaptureRequest_3_4(const hidl_vec<V3_4::CaptureRequest>& requests,
                                               const hidl_vec<V3_2::BufferCache>& cachesToRemove,
                                               processCaptureRequest_3_4_cb cb) override {
            return this->parent->processCaptureRequest_3_4(requests, cachesToRemove, cb);
        }
    };

private:
    /** What the version 3.4 result path reuses from one result to the next. */
    struct ResultStorage_3_4 {
        V3_2::implementation::ResultStorage base;
        std::vector<V3_4::PhysicalCameraMetadata> physical;
    };

    /**
     * The physical camera part of a result, in storage's entries (result refers to them, and
     * each entry's metadata to the device's buffer or its compact copy); false (one log line)
     * to drop the result.
     */
    bool attachPhysicalMetadata(const camera3_capture_result& shrunk, V3_4::CaptureResult* result,
                                ResultStorage_3_4* storage);

    // Written by configuration (which holds configureLock_3_4 too), read by requests.
    std::map<int, std::string> physicalCameraIdOfStream GUARDED_BY(pendingLock);
    ResultBatcher_3_4 batcher_3_4;
    V3_2::implementation::ReusedStorage<ResultStorage_3_4> resultStorage_3_4;
    bool callbackSupports_3_4 = false;
    std::unordered_set<std::string> physicalCameraIdSet;
    // The same ids in a list, for a look-up by a device's text without making a string of it.
    std::vector<std::string> physicalCameraIds;
    /** True when id is exactly one of the physical camera ids. */
    bool isPhysicalCameraId(const char* id) const;
    Mutex configureLock_3_4;
    uint32_t lastConfigCounter GUARDED_BY(configureLock_3_4) = 1;
    // The highest frame number the device has answered (a result or a notification), -1 before
    // any: a call's batch is registered only after the device saw its requests, and a frame
    // answered before that went out unbatched.
    std::atomic<int64_t> highestAnsweredFrame{-1};
    /** Records that the device answered frameNumber. */
    void noteAnswered(uint32_t frameNumber);
};

/** Fills a stream record from a requested version 3.4 stream (physical id left null). */
CAMDEV34_EXPORT void convertFromHidl(const V3_4::Stream& src, Camera3Stream* dst);
/** The device's answer for every stream of a configuration. */
CAMDEV34_EXPORT void convertToHidl(const camera3_stream_configuration_t& src,
                                   V3_4::HalStreamConfiguration* dst);
/** The device's answer for one stream, with its physical camera id. */
CAMDEV34_EXPORT void convertToHidl(const Camera3Stream* src, V3_4::HalStream* dst);

}  // namespace android::hardware::camera::device::V3_4::implementation
