// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <utils/Mutex.h>

#include "inherited/ObserverSlot.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2::implementation {

/** The queue that carries result metadata from a session to the framework. */
using ResultMetadataQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

/**
 * The last stage of a session's result path: delivers results and notifications to the
 * framework's callback, either at once or, for the frames of a multi-request call that was
 * registered as a batch, gathered and sent together when the batch's last frame arrives.
 * Metadata goes through the result queue when it has room.
 *
 * Lock order: a batch's batchLock, then deliveryLock. `lock` (the batch list) is taken alone,
 * never while a batch lock or deliveryLock is held by the same thread. Delivery waits at most
 * one second for deliveryLock, so that a result thread never blocks for ever behind a stuck
 * framework call.
 */
class CAMDEV34_EXPORT ResultBatcher {
public:
    /** One batch of in-flight frames, first to final frame number. */
    struct InflightBatch {
        /** The buffers of one batched stream, queued with the frame each belongs to. */
        struct BufferBatch {
            std::vector<StreamBuffer> queuedBuffers;
            std::vector<uint32_t> frameNumbers;
            bool delivered = false;
        };

        Mutex batchLock;
        uint32_t firstFrameNumber = 0;
        uint32_t finalFrameNumber = 0;
        uint32_t batchSize = 0;
        /** True once the batch is out of service: every later result of its frames is
         * delivered directly. */
        bool retired = false;
        std::unordered_map<int, BufferBatch> streamBatches;
        /** Partial index to (frame number, metadata bytes), in arrival order. */
        std::map<uint32_t, std::vector<std::pair<uint32_t, hidl_vec<uint8_t>>>> metadataByPartial;
        std::vector<NotifyMsg> shutterMsgs;
        bool shutterDelivered = false;
        bool finalMetadataSent = false;
    };

    /** A batcher delivering to callback (which may be null: nothing is then delivered). */
    explicit ResultBatcher(const sp<ICameraDeviceCallback>& callback);
    ~ResultBatcher();
    ResultBatcher(const ResultBatcher&) = delete;
    ResultBatcher& operator=(const ResultBatcher&) = delete;

    /** Partial results per frame; a frame's metadata is complete with this index. */
    void setNumPartialResults(uint32_t n);
    /** The streams whose buffers are held back until a batch's final frame. */
    void setBatchedStreams(const std::vector<int>& streamsToBatch);
    /** The queue metadata is written to; without one, metadata travels inline. */
    void setResultMetadataQueue(std::shared_ptr<ResultMetadataQueue> queue);
    /** The observer slot of the session this batcher delivers for (it outlives the batcher);
     * what the batcher drops or delivers out of the ordinary is reported there. Set before the
     * device can deliver anything; without one nothing is reported. */
    void setObserverSlot(const ObserverSlot* slot) { observers = slot; }
    /** Registers frames frameNumber to frameNumber + batchSize - 1 as one batch. A batch that
     * overlaps a registered one is refused with a log line. */
    void registerBatch(uint32_t frameNumber, uint32_t batchSize);
    /** Delivers a notification: shutters of a batch are sent together once all have come;
     * an error ends the batch of its frame (what it holds is sent first). */
    void notify(NotifyMsg& msg);
    /** Delivers a result, at once or through its frame's batch; buffers are moved out. */
    void processCaptureResult(CaptureResult& result);
    /** True when frameNumber lies in a registered batch that still gathers its frames (one
     * that is not retired). */
    bool holdsGatheringBatchOf(uint32_t frameNumber);
    /** Takes the batch holding frameNumber out of service, sending what it holds; its later
     * results and notifications are delivered directly. Nothing without a batch. */
    void retireBatchOf(uint32_t frameNumber);
    /** When frameNumber is the final frame of a batch and has completed: sends everything the
     * batch still holds (buffers of streams the final frame did not fill included) and takes
     * the batch out of service. */
    void finalFrameCompleted(uint32_t frameNumber);
    /** True when a result must go out directly rather than through a batch: its partial index
     * has no slot in one (above the count, or 0 with metadata). */
    bool hasNoBatchSlot(uint32_t partialResult, size_t metadataBytes) const {
        return partialResult > numPartialResults || (partialResult == 0 && metadataBytes > 0);
    }

protected:
    /** The index in the batch list and the batch holding frameNumber, or -1 when none. */
    std::pair<int, std::shared_ptr<InflightBatch>> getBatch(uint32_t frameNumber);
    /** Appends src (moved, handles included) to dst. */
    static void pushStreamBuffer(StreamBuffer&& src, std::vector<StreamBuffer>& dst);
    /** Queues src (moved) in a batched stream's list as the buffer of frameNumber. */
    static void pushStreamBuffer(StreamBuffer&& src, InflightBatch::BufferBatch& dst,
                                 uint32_t frameNumber);
    /** Moves every field of src, handles included, into dst. */
    static void moveStreamBuffer(StreamBuffer&& src, StreamBuffer& dst);
    /** Sends the batch's queued metadata of partial indices 1 to lastPartialIndex, in frame
     * order within each index. Caller holds the batch lock. */
    void sendBatchMetadataLocked(std::shared_ptr<InflightBatch> batch, uint32_t lastPartialIndex);
    /** Sends the batch's queued buffers of these streams, one result per frame. Caller holds
     * the batch lock. */
    void sendBatchBuffersLocked(std::shared_ptr<InflightBatch> batch,
                                const std::vector<int>& streams);
    /** Sends the batch's queued shutters in one call. Caller holds the batch lock. */
    void sendBatchShutterCbsLocked(std::shared_ptr<InflightBatch> batch);
    /** Sends everything the batch still holds and takes it out of service. Caller holds the
     * batch lock. */
    void retireBatchLocked(std::shared_ptr<InflightBatch> batch);
    /** Removes the first batches of the list once they are complete or retired. Takes the
     * batch locks itself: call it with none held. */
    void checkAndRemoveFirstBatch();

    /**
     * Waits at most one second for deliveryLock; false (after one log line naming caller)
     * when it could not be had.
     */
    bool lockDelivery(const char* caller);
    /** Reports one diagnostic to the session's observer, if any. */
    void report(SessionDiagnosticReason reason, uint32_t frameNumber, int32_t streamId,
                const char* what) const {
        if (observers != nullptr) {
            observers->report(reason, frameNumber, streamId, what);
        }
    }
    /** Reports a notification that is not delivered: a shutter, or an error with its stream. */
    void reportUndelivered(SessionDiagnosticReason reason, const NotifyMsg& msg) const;

    std::shared_ptr<ResultMetadataQueue> resultFmq;
    std::timed_mutex deliveryLock;
    uint32_t numPartialResults = 1;

private:
    void processOneCaptureResult(CaptureResult& result);
    void invokeProcessCaptureResultCallback(hidl_vec<CaptureResult>& results, bool tryWriteFmq);
    void notifySingleMsg(NotifyMsg& msg);
    static void freeReleaseFences(hidl_vec<CaptureResult>& results);

    const sp<ICameraDeviceCallback> callback;
    std::vector<int> streamsToBatch;
    Mutex lock;  // guards inflightBatches and streamsToBatch
    std::deque<std::shared_ptr<InflightBatch>> inflightBatches;
    const ObserverSlot* observers = nullptr;
};

/** Closes and deletes the native handle a release fence holds, if any, and empties it. */
CAMDEV34_EXPORT void closeReleaseFence(hidl_handle& fence);

}  // namespace android::hardware::camera::device::V3_2::implementation
