// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
#include "tools/camhal/checks/FrameTracker.h"
#include "tools/camhal/options/StreamOption.h"
#include "tools/camhal/output/FrameSink.h"
#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/session/BufferPool.h"
#include "tools/camhal/session/SessionCallback.h"

namespace camhal {

class TraceWriter;

using Status = android::hardware::camera::common::V1_0::Status;

/**
 * One camera driven through its published interfaces as a framework drives it, step by step:
 * open a session with a version 3.4 callback and map both metadata queues, configure streams
 * (allocating each stream's buffers), build default settings, send requests (settings through
 * the request queue when they fit), take results and notifications, hand filled buffers to the
 * frame sinks, wait for what is in flight, flush, close. Every request, shutter, result, error
 * and library diagnostic goes to the reporter as a capture event, in the order seen, and each
 * step as the stage ("opening", "configuring", "capturing", "flushing", "closing") when it
 * changes.
 *
 * A step that fails answers false (or a status) and says why in *error, worded for a check's
 * detail; what the caller makes of it is the caller's.
 *
 * Locking: queueLock (result queue reads, one delivery at a time) before stateLock (the tracker
 * of what is in flight, outstanding buffers, the trace's order of events). Neither is held across
 * a call into the session.
 */
class CameraClient : public CaptureResultTarget {
public:
    /** What a test may look at in each result with metadata: the frame, its partial index, the
     * logical metadata and each physical camera's, by id. Runs on the result thread. */
    using MetadataInspector = std::function<void(
        uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
        const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical)>;

    /** One request: its settings, the streams (indices into the configuration) to fill, and
     * the settings of physical cameras. */
    struct Request {
        android::hardware::camera::common::helper::CameraMetadata settings;
        std::vector<size_t> streams;
        std::vector<
            std::pair<std::string, android::hardware::camera::common::helper::CameraMetadata>>
            physicalSettings;
    };

    /** waitMs bounds every wait for a buffer to come back. */
    CameraClient(android::sp<V3_2::ICameraDevice> device, Reporter& reporter, int waitMs);
    /** Closes the session if it is open. */
    ~CameraClient() override;
    CameraClient(const CameraClient&) = delete;
    CameraClient& operator=(const CameraClient&) = delete;

    /** Reads the characteristics and opens a session with both metadata queues. */
    [[nodiscard]] bool open(std::string* error);
    /** The camera's characteristics (empty before open). */
    const android::hardware::camera::common::helper::CameraMetadata& characteristics() const {
        return chars;
    }
    uint32_t partialResultCount() const { return partialCount; }

    /** The device's default settings for a template (1 preview ... 6 manual). */
    [[nodiscard]] Status defaultSettings(
        uint32_t templateType, android::hardware::camera::common::helper::CameraMetadata* settings);

    /**
     * Configures the streams in an operation mode, with session parameters
     * when not null, and allocates each stream's buffers (at least minBuffers, for batches). The
     * status the session answered; on OK the device's answer is in *answer (when not null). A
     * session that answered OK but whose answer is unusable gives INTERNAL_ERROR with *error.
     *
     * Stream ids are given as a framework gives them: a stream the last accepted configuration
     * also had (same format, size and physical camera) keeps its id, every other stream gets an
     * id this session never used, so a configuration that is refused leaves no id behind that a
     * later, different stream would reuse. The first configuration numbers its streams 0, 1, ...
     */
    [[nodiscard]] Status configure(
        const std::vector<StreamOption>& streams, uint32_t operationMode,
        const android::hardware::camera::common::helper::CameraMetadata* sessionParams,
        uint32_t minBuffers, std::string* error, V3_4::HalStreamConfiguration* answer = nullptr);
    /** The configured streams. */
    const std::vector<StreamOption>& configuredStreams() const { return configured; }
    /** The id of configured stream index (as the session knows it), or -1. */
    int32_t streamId(size_t index) const { return index < streams.size() ? streams[index].id : -1; }

    /**
     * Sends the requests in one call, frames firstFrame onward; a request without streams fills
     * every stream. OK when the session took them all; otherwise its status, *processed how
     * many it took, and *error what happened (no buffer came back in time, the status). The
     * requests it did not take are not in flight.
     */
    [[nodiscard]] Status submit(uint32_t firstFrame, std::vector<Request> requests,
                                uint32_t* processed, std::string* error);

    /** Waits until nothing is in flight, as long as something arrives every waitMs; true when
     * nothing is. */
    [[nodiscard]] bool waitForInFlight(int waitMs);
    /** Frames sent and not complete. */
    size_t inFlight() const;
    /** What the frames in flight still wait for (FrameTracker::describeMissing). */
    std::string describeMissing() const;
    /** Frames complete so far, and the newest. */
    size_t framesCompleted() const;
    uint32_t lastCompletedFrame() const;

    /** The session's flush. */
    [[nodiscard]] Status flush();
    /** Closes the session (nothing when it is not open). */
    void close();
    /** The session's published interface (null before open). */
    const android::sp<V3_4::ICameraDeviceSession>& session() const { return sessionInterface; }

    /** Sends the filled frames of the streams it wants to sink, which outlives the client. */
    void addSink(FrameSink* sink) { sinks.push_back(sink); }
    /** Looks at every result's metadata; set before the first request. */
    void setMetadataInspector(MetadataInspector inspector) { inspect = std::move(inspector); }
    /** The frames the run means to send, for progress reports. */
    void setFramesWanted(size_t frames) { framesWanted = frames; }
    /** Adds every event to trace as it happens (null: none), which outlives the client; set
     * before the first request. */
    void setTrace(TraceWriter* trace) { tracing = trace; }

    /** Settings bytes sent through the request queue and inline. */
    uint64_t settingsBytesThroughQueue() const { return settingsThroughQueue; }
    uint64_t settingsBytesInline() const { return settingsInline; }

    /** A diagnostic of the library about this session (reason, frame, stream, what). */
    void recordDiagnostic(const std::string& reason, uint32_t frameNumber, int32_t streamId,
                          const std::string& what);

    void onResults(const android::hardware::hidl_vec<V3_4::CaptureResult>& results) override;
    void onNotify(const android::hardware::hidl_vec<V3_2::NotifyMsg>& messages) override;

private:
    using MetadataQueue =
        android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;

    struct Stream {
        int32_t id = -1;
        StreamOption wanted;
        std::vector<FrameSink*> sinks;
        std::unique_ptr<BufferPool> pool;
    };

    void putSettings(const android::hardware::camera::common::helper::CameraMetadata& settings,
                     uint64_t* fmqSize, android::hardware::hidl_vec<uint8_t>* inlineBytes);
    [[nodiscard]] bool readMetadata(uint64_t fmqSize,
                                    const android::hardware::hidl_vec<uint8_t>& inlineBytes,
                                    CaptureEvent* event, std::vector<uint8_t>* bytes);
    void returnBuffer(uint32_t frameNumber, const V3_2::StreamBuffer& buffer);
    /** The index of the configured stream with that id, or nullptr. */
    Stream* streamWithId(int32_t id);
    void record(CaptureEvent event);
    /** Tells the reporter what the client does from now on, when that changed. */
    void enter(const char* stage);

    android::sp<V3_2::ICameraDevice> device;
    Reporter& reporter;
    int waitMs;
    std::vector<FrameSink*> sinks;
    MetadataInspector inspect;
    TraceWriter* tracing = nullptr;
    // Set by the caller between requests, read on the result threads.
    std::atomic<size_t> framesWanted{0};

    android::sp<V3_4::ICameraDeviceSession> sessionInterface;
    android::sp<SessionCallback> callback;
    std::unique_ptr<MetadataQueue> requestQueue;
    std::unique_ptr<MetadataQueue> resultQueue;
    android::hardware::camera::common::helper::CameraMetadata chars;
    uint32_t partialCount = 1;
    std::vector<StreamOption> configured;
    std::vector<Stream> streams;
    int32_t nextStreamId = 0;
    uint64_t settingsThroughQueue = 0;
    uint64_t settingsInline = 0;

    std::mutex queueLock;
    mutable std::mutex stateLock;
    std::condition_variable progressed;
    // Follows what is in flight, to know when to stop waiting; the verdict is the watcher's.
    std::unique_ptr<FrameTracker> tracker;
    // (frame, stream) -> buffer id of every buffer out with the camera.
    std::map<std::pair<uint32_t, int32_t>, uint64_t> outstanding;
    int64_t lastHeardNs = 0;
    // The stage last reported (a string literal); flush may run on a thread of its own.
    std::atomic<const char*> currentStage{nullptr};
};

/** The status as the interface names it ("OK", "ILLEGAL_ARGUMENT", ...). */
std::string statusText(Status status);

}  // namespace camhal
