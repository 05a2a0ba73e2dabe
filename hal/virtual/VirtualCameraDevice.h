// SPDX-License-Identifier: Apache-2.0
// One open virtual camera: a camera3 device with a pipeline thread of its own.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/CaptureRequest.h"
#include "hal/virtual/FrameControl.h"
#include "hal/virtual/FrameProducer.h"
#include "hal/virtual/MetadataBuilder.h"
#include "helper/module/legacy_camera_hal.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace camdev34::hal::virtualcamera {

/** Usage bits the device ORs into every configured stream: it writes buffers with the CPU,
 * often, as a camera. */
constexpr uint32_t kUsageSwWriteOften = 0x00000030;
constexpr uint32_t kUsageCameraWrite = 0x00020000;
constexpr uint32_t kStreamUsage = kUsageSwWriteOften | kUsageCameraWrite;

/**
 * A camera3 device over one CameraProfile. Requests are accepted on the client's threads and made
 * into frames, in order, on the device's pipeline thread, which calls the client's callbacks.
 *
 * Lock order: lock is the only lock; it is never held while calling the client.
 */
class VirtualCameraDevice : private FrameControl {
public:
    /**
     * Opens a device for profile (a public camera) and hands its camera3_device_t (whose
     * common.close frees it) to *device. 0, -EINVAL for bad arguments, -EBUSY when the camera
     * is open already.
     */
    static int open(const hw_module_t* module, const CameraProfile& profile, hw_device_t** device);

    /** True while a device of the camera with this id is open. */
    static bool isOpen(int cameraId);

    /** A device that is not open yet; open() is the way to get a working one. */
    VirtualCameraDevice(const hw_module_t* module, const CameraProfile& profile);
    ~VirtualCameraDevice() override;

private:
    // What the device keeps of a configured stream.
    struct StreamRecord {
        std::string physicalId;
    };

    static VirtualCameraDevice* fromDevice(const camera3_device_t* device);
    static int sClose(hw_device_t* device);
    static int sInitialize(const camera3_device_t* device, const camera3_callback_ops_t* ops);
    static int sConfigureStreams(const camera3_device_t* device,
                                 camera3_stream_configuration_t* streams);
    static const camera_metadata_t* sDefaultSettings(const camera3_device_t* device, int type);
    static int sProcessCaptureRequest(const camera3_device_t* device,
                                      camera3_capture_request_t* request);
    static void sDump(const camera3_device_t* device, int fd);
    static int sFlush(const camera3_device_t* device);
    static const camera3_device_ops_t kOps;

    int initialize(const camera3_callback_ops_t* ops);
    int configureStreams(camera3_stream_configuration_t* streams);
    const camera_metadata_t* defaultSettings(int type);
    int processCaptureRequest(camera3_capture_request_t* request);
    void dump(int fd);
    int flush();
    void shutdown();

    // Checks a request against the configured streams; 0 or -EINVAL. Called with lock held.
    int checkRequestLocked(const camera3_capture_request_t& request) const REQUIRES(lock);
    // Copies what the pipeline needs of an accepted request. Called with lock held.
    CaptureRequest acceptLocked(const camera3_capture_request_t& request) REQUIRES(lock);
    // Waits until nothing is queued or running; false when the device is closing. Called with
    // lock held, by held.
    bool waitIdleLocked(MutexLock& held) REQUIRES(lock);
    void pipelineLoop();

    bool sleepUntil(std::chrono::steady_clock::time_point deadline) override;
    bool cancelled() const override;

    camera3_device_t device{};
    const CameraProfile& profile;
    FrameProducer producer;  // the pipeline thread's, or a flushing thread's while it is idle

    mutable Mutex lock;
    ConditionVariable workAvailable;  // the pipeline thread waits for requests
    ConditionVariable stateChanged;   // request done, queue emptied, flush or close
    const camera3_callback_ops_t* callbacks GUARDED_BY(lock) = nullptr;
    std::map<const camera3_stream_t*, StreamRecord> streams GUARDED_BY(lock);
    // The profile's, in high-speed mode.
    const HighSpeedConfiguration* highSpeed GUARDED_BY(lock) = nullptr;
    std::deque<CaptureRequest> queue GUARDED_BY(lock);
    MetadataPtr lastSettings GUARDED_BY(lock);  // the settings a request without settings repeats
    MetadataPtr templates[CAMERA3_TEMPLATE_COUNT] GUARDED_BY(lock);
    bool busy GUARDED_BY(lock) = false;      // the pipeline thread is making a frame
    int flushing GUARDED_BY(lock) = 0;       // flush calls in progress
    bool stopping GUARDED_BY(lock) = false;  // close has begun
    int callersInside GUARDED_BY(lock) = 0;  // process_capture_request calls waiting for room
    uint32_t requestsAccepted GUARDED_BY(lock) = 0;
    uint32_t lastFrameNumber GUARDED_BY(lock) = 0;
    int64_t framesProduced GUARDED_BY(lock) = 0;
    uint64_t lastShutter GUARDED_BY(lock) = 0;
    bool registered = false;                   // counted among the open cameras
    std::atomic<bool> cancelRequested{false};  // mirrors flushing || stopping for the pipeline
    std::thread pipeline;
};

}  // namespace camdev34::hal::virtualcamera
