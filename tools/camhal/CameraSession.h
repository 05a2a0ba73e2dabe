// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/interfaces/camera/device/3.2/ICameraDevice.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"
#include "tools/camhal/BufferPool.h"
#include "tools/camhal/CaptureEvent.h"
#include "tools/camhal/CaptureOptions.h"
#include "tools/camhal/FrameSink.h"
#include "tools/camhal/FrameTracker.h"
#include "tools/camhal/ProgressListener.h"
#include "tools/camhal/Report.h"
#include "tools/camhal/SessionCallback.h"

namespace camhal {

/**
 * Drives one camera through its published interfaces as a framework would: opens a session with
 * a version 3.4 callback, maps the two metadata queues, configures the streams, sends the
 * requests (settings from a template, through the request queue when they fit), receives results
 * and notifications, hands filled buffers to the frame sinks, waits for everything in flight,
 * and closes. Every step that fails ends the run with a failed "Session.*" check; what did
 * happen is in the events.
 *
 * Locking: queueLock (result queue reads, one delivery at a time) before stateLock (events,
 * tracker, outstanding buffers). Neither is held across a call into the session.
 */
class CameraSession : public CaptureResultTarget {
public:
    /** streams must be resolved already (no defaults are chosen here); waitMs bounds every wait
     * for the camera. */
    CameraSession(android::sp<V3_2::ICameraDevice> device, const CaptureOptions& options,
                  int waitMs, ProgressListener& listener);
    ~CameraSession() override;

    /** Sends the frames of the streams it wants to sink, which outlives the session. */
    void addSink(FrameSink* sink);

    /** Runs the whole session once; the report holds the session checks and the rule checks. */
    Report run();

    /** Every event so far, in the order seen. */
    std::vector<CaptureEvent> events() const;
    /** The camera's partial result count (known once run has opened the device). */
    uint32_t partialResultCount() const { return partialCount; }

    void onResults(const android::hardware::hidl_vec<V3_4::CaptureResult>& results) override;
    void onNotify(const android::hardware::hidl_vec<V3_2::NotifyMsg>& messages) override;

private:
    using MetadataQueue =
        android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;

    struct Stream {
        StreamOption wanted;
        bool picture = false;
        std::vector<FrameSink*> sinks;
        std::unique_ptr<BufferPool> pool;
    };

    bool open(Report& report);
    bool configure(Report& report);
    bool resolveVendorTags(Report& report);
    void capture(Report& report);
    bool sendBatch(uint32_t firstFrame, uint32_t count, Report& report);
    void drain();
    void waitForInFlight();
    bool buildSettings(uint32_t frameNumber,
                       android::hardware::camera::common::helper::CameraMetadata* settings);
    void putSettings(const android::hardware::camera::common::helper::CameraMetadata& settings,
                     uint64_t* fmqSize, android::hardware::hidl_vec<uint8_t>* inlineBytes);
    bool readMetadata(uint64_t fmqSize, const android::hardware::hidl_vec<uint8_t>& inlineBytes,
                      CaptureEvent* event);
    void returnBuffer(uint32_t frameNumber, const V3_2::StreamBuffer& buffer);
    void record(CaptureEvent event);

    android::sp<V3_2::ICameraDevice> device;
    CaptureOptions options;
    int waitMs;
    ProgressListener& listener;
    std::vector<FrameSink*> sinks;

    android::sp<V3_4::ICameraDeviceSession> session;
    android::sp<SessionCallback> callback;
    std::unique_ptr<MetadataQueue> requestQueue;
    std::unique_ptr<MetadataQueue> resultQueue;
    android::hardware::camera::common::helper::CameraMetadata characteristics;
    android::hardware::camera::common::helper::CameraMetadata requestTemplate;
    uint32_t partialCount = 1;
    std::vector<Stream> streams;
    std::vector<std::string> physicalIds;  // of the streams, each once
    uint32_t frameRateTag = 0;
    bool haveFrameRateTag = false;
    std::map<FaultKind, uint32_t> faultTags;
    uint64_t settingsThroughQueue = 0;
    uint64_t settingsInline = 0;

    std::mutex queueLock;
    mutable std::mutex stateLock;
    std::condition_variable progressed;
    std::vector<CaptureEvent> recorded;
    std::unique_ptr<FrameTracker> tracker;
    // (frame, stream) -> buffer id of every buffer out with the camera.
    std::map<std::pair<uint32_t, int32_t>, uint64_t> outstanding;
    int64_t lastHeardNs = 0;
};

}  // namespace camhal
