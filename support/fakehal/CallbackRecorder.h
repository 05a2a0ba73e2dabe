// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <cutils/native_handle.h>

#include "platform/fmq/MessageQueue.h"
#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"
#include "platform/interfaces/camera/device/3.4/types.h"

namespace camdev34::test {

/** One buffer of a delivered result. */
struct ReceivedBuffer {
    int32_t streamId = 0;
    uint64_t bufferId = 0;
    /** The buffer handle as delivered; for comparison only, it may be gone after the call. */
    const native_handle_t* buffer = nullptr;
    uint32_t status = 0;
    /** The release fence handle was not null. */
    bool hasReleaseFence = false;
    /** The release fence held at least one descriptor and all of them were open during the call. */
    bool releaseFenceValid = false;
};

/** The metadata of one physical camera of a delivered result (version 3.4 only). */
struct ReceivedPhysical {
    std::string physicalCameraId;
    uint64_t fmqMetadataSize = 0;
    bool metadataFromQueue = false;
    /** Read from the result queue when fmqMetadataSize > 0, else the inline bytes. */
    std::vector<uint8_t> metadata;
    bool queueReadFailed = false;
};

/** One delivered result. */
struct ReceivedResult {
    uint32_t frameNumber = 0;
    uint32_t partialResult = 0;
    uint64_t fmqResultSize = 0;
    bool metadataFromQueue = false;
    /**
     * Read from the result queue when fmqResultSize > 0 (that many bytes, in delivery order),
     * else the inline bytes.
     */
    std::vector<uint8_t> metadata;
    /** The queue was not set, or held fewer bytes than fmqResultSize. */
    bool queueReadFailed = false;
    std::vector<ReceivedBuffer> outputBuffers;
    /** The input buffer, when its streamId was not -1. */
    std::optional<ReceivedBuffer> inputBuffer;
    /** Version 3.4: each physical camera's metadata, in list order, read after the logical block.
     */
    std::vector<ReceivedPhysical> physical;
    /** Index of the result callback call that carried this result (3.2 and 3.4 calls together). */
    size_t batchIndex = 0;
    /** Position of this result within that call. */
    size_t positionInCall = 0;
    /** True when it came through processCaptureResult_3_4. */
    bool fromVersion3_4 = false;
};

/** One delivered notification. */
struct ReceivedNotification {
    android::hardware::camera::device::V3_2::NotifyMsg message;
    /** Index of the notify call that carried it. */
    size_t batchIndex = 0;
    /** Position within that call. */
    size_t positionInCall = 0;
};

/**
 * Records what a session delivers to the framework's callback: results (with their metadata
 * read from the result queue where it travelled there), buffers and notifications, in delivery
 * order. The recording callbacks of both versions share it.
 *
 * Every member may be called from any thread. Lock order: deliveries take the queue lock, then
 * the record lock; the result hook runs with neither held.
 */
class CallbackRecorder {
public:
    using ResultQueue =
        android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;

    CallbackRecorder() = default;
    CallbackRecorder(const CallbackRecorder&) = delete;
    CallbackRecorder& operator=(const CallbackRecorder&) = delete;

    /**
     * Maps a reader of the session's result metadata queue from its descriptor (what
     * getCaptureResultMetadataQueue answered). False when the descriptor gives no valid queue.
     */
    [[nodiscard]] bool setResultQueue(const android::hardware::MQDescriptorSync<uint8_t>& desc);
    /**
     * Runs hook at the start of each result delivery, inside the framework call (for example to
     * hold the delivery for a while). An empty function removes it.
     */
    void setResultHook(std::function<void()> hook);
    /**
     * Runs hook at the start of each notify call, inside the framework call (for example to
     * send a request from there, as a framework answering a shutter would). An empty function
     * removes it.
     */
    void setNotifyHook(std::function<void()> hook);

    /** Records a version 3.2 result delivery. */
    void recordResults(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::CaptureResult>&
            results);
    /** Records a version 3.4 result delivery. */
    void recordResults(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_4::CaptureResult>&
            results);
    /** Records a notify call. */
    void recordNotifications(
        const android::hardware::hidl_vec<android::hardware::camera::device::V3_2::NotifyMsg>&
            messages);

    /** Every result delivered so far, in order. */
    std::vector<ReceivedResult> results() const;
    /** Every notification delivered so far, in order. */
    std::vector<ReceivedNotification> notifications() const;
    /** Calls of processCaptureResult, processCaptureResult_3_4 and notify so far. */
    size_t processCaptureResultCalls() const;
    size_t processCaptureResult_3_4Calls() const;
    size_t notifyCalls() const;
    /** Waits until at least count results were delivered; false when the timeout (scaled by
     * CAMDEV34_TIME_SCALE) ran out. */
    [[nodiscard]] bool waitForResults(size_t count, std::chrono::milliseconds timeout) const;
    /** Waits until at least count notifications were delivered; false when the timeout (scaled
     * likewise) ran out. */
    [[nodiscard]] bool waitForNotifications(size_t count, std::chrono::milliseconds timeout) const;
    /** Forgets every record and count; the queue and the hook stay. */
    void clear();

private:
    template <typename Result>
    void recordDelivery(const android::hardware::hidl_vec<Result>& results, bool version3_4);
    ReceivedResult receive(const android::hardware::camera::device::V3_2::CaptureResult& result);
    void receive(const android::hardware::camera::device::V3_4::CaptureResult& result,
                 ReceivedResult* received);
    // Takes metadata that travelled in the queue (fmqSize > 0) or inline.
    void receiveMetadata(uint64_t fmqSize, const android::hardware::hidl_vec<uint8_t>& inlineBytes,
                         bool* fromQueue, std::vector<uint8_t>* bytes, bool* readFailed);
    // Reads size bytes from the queue into *bytes; false when they are not there.
    [[nodiscard]] bool readQueue(uint64_t size, std::vector<uint8_t>* bytes);

    // Held across one delivery's queue reads, so that concurrent deliveries read whole blocks.
    std::mutex queueLock;
    std::unique_ptr<ResultQueue> resultQueue;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::function<void()> resultHook;
    std::function<void()> notifyHook;
    std::vector<ReceivedResult> resultRecords;
    std::vector<ReceivedNotification> notificationRecords;
    size_t resultCalls3_2 = 0;
    size_t resultCalls3_4 = 0;
    size_t notifyCount = 0;
};

}  // namespace camdev34::test
