// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <utils/Mutex.h>

#include "inherited/CompactMetadata.h"
#include "inherited/ObserverSlot.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2::implementation {

/** Closes and deletes the native handle a release fence holds, if any, and empties it. */
CAMDEV34_EXPORT void closeReleaseFence(hidl_handle& fence);
/** Closes every release fence of a result (its input buffer's and its output buffers'). */
CAMDEV34_EXPORT void closeReleaseFences(CaptureResult& result);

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
    /**
     * One batch of in-flight frames, first to final frame number. The frame numbers and the
     * size are set before the batch is listed and never change while it is listed; batchLock
     * guards the rest. A batch that nobody holds any more is used again for a later batch, and
     * its lists keep their room, so that a steady stream of batches allocates nothing.
     */
    struct InflightBatch {
        /** The buffers of one batched stream, queued with the frame each belongs to. */
        struct BufferBatch {
            std::vector<StreamBuffer> queuedBuffers;
            std::vector<uint32_t> frameNumbers;
            bool delivered = false;
        };
        /** One frame's metadata under one partial index, copied into the batch until it is
         * sent. */
        struct QueuedMetadata {
            uint32_t partialResult = 0;
            uint32_t frameNumber = 0;
            std::vector<uint8_t> bytes;
        };
        /** A batched buffer on its way out: its frame, and its place in the order it is sent. */
        struct OutgoingBuffer {
            uint32_t frameNumber;
            uint32_t sequence;
            StreamBuffer* buffer;
        };

        Mutex batchLock;
        uint32_t firstFrameNumber = 0;
        uint32_t finalFrameNumber = 0;
        uint32_t batchSize = 0;
        /** True once the batch is out of service: every later result of its frames is
         * delivered directly. */
        bool retired GUARDED_BY(batchLock) = false;
        std::unordered_map<int, BufferBatch> streamBatches GUARDED_BY(batchLock);
        /** The metadata queued so far, in arrival order: the first queuedMetadataCount entries
         * (those after them are spare room). */
        std::vector<QueuedMetadata> queuedMetadata GUARDED_BY(batchLock);
        size_t queuedMetadataCount GUARDED_BY(batchLock) = 0;
        std::vector<NotifyMsg> shutterMsgs GUARDED_BY(batchLock);
        bool shutterDelivered GUARDED_BY(batchLock) = false;
        bool finalMetadataSent GUARDED_BY(batchLock) = false;

        // Room the batch's deliveries work in (kept with the batch).
        std::vector<CaptureResult> outgoingResults GUARDED_BY(batchLock);
        std::vector<StreamBuffer> outgoingBuffers GUARDED_BY(batchLock);
        std::vector<OutgoingBuffer> outgoingOrder GUARDED_BY(batchLock);
        std::vector<size_t> outgoingMetadata GUARDED_BY(batchLock);
        std::vector<StreamBuffer> directBuffers GUARDED_BY(batchLock);
        std::vector<int> streamsToFlush GUARDED_BY(batchLock);
        std::vector<int> streamIds GUARDED_BY(batchLock);

        /** Queues a copy of one frame's metadata under its partial index. */
        void queueMetadataLocked(uint32_t partialResult, uint32_t frameNumber,
                                 const hidl_vec<uint8_t>& bytes) REQUIRES(batchLock);
        /** Makes the batch new (not retired, nothing queued) with a batch of each of these
         * streams, keeping the room of its lists. */
        void resetLocked(const std::vector<int>& batchedStreams) REQUIRES(batchLock);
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
    /** Makes bytes that view a buffer storage left uncompacted view its compact copy (kept in
     * storage); other bytes, and any with a null storage, stay as they are. */
    static void compactDeferred(hidl_vec<uint8_t>& bytes, ShrinkStorage* storage);

protected:
    /** The index in the batch list and the batch holding frameNumber, or -1 when none. */
    std::pair<int, std::shared_ptr<InflightBatch>> getBatch(uint32_t frameNumber) EXCLUDES(lock);
    /** Appends src (moved, handles included) to dst. */
    static void pushStreamBuffer(StreamBuffer&& src, std::vector<StreamBuffer>& dst);
    /** Queues src (moved) in a batched stream's list as the buffer of frameNumber. */
    static void pushStreamBuffer(StreamBuffer&& src, InflightBatch::BufferBatch& dst,
                                 uint32_t frameNumber);
    /** Moves every field of src, handles included, into dst. */
    static void moveStreamBuffer(StreamBuffer&& src, StreamBuffer& dst);
    /** Sends the batch's queued metadata of partial indices 1 to lastPartialIndex, in frame
     * order within each index. Caller holds the batch lock. */
    void sendBatchMetadataLocked(const std::shared_ptr<InflightBatch>& batch,
                                 uint32_t lastPartialIndex) REQUIRES(batch->batchLock);
    /** Sends the batch's queued buffers of these streams, one result per frame. Caller holds
     * the batch lock. */
    void sendBatchBuffersLocked(const std::shared_ptr<InflightBatch>& batch,
                                const std::vector<int>& streams) REQUIRES(batch->batchLock);
    /** Sends the batch's queued shutters in one call. Caller holds the batch lock. */
    void sendBatchShutterCbsLocked(const std::shared_ptr<InflightBatch>& batch)
        REQUIRES(batch->batchLock);
    /** Sends everything the batch still holds and takes it out of service. Caller holds the
     * batch lock. */
    void retireBatchLocked(const std::shared_ptr<InflightBatch>& batch) REQUIRES(batch->batchLock);
    /** Removes the first batches of the list once they are complete or retired. Takes the
     * batch locks itself: call it with none held. */
    void checkAndRemoveFirstBatch() EXCLUDES(lock);

    /**
     * Waits at most one second for deliveryLock; false (after one line under the caller's log
     * tag and name) when it could not be had. True leaves deliveryLock held for the caller to
     * unlock.
     */
    bool lockDelivery(const char* tag, const char* caller) TRY_ACQUIRE(true, deliveryLock);
    /**
     * Moves metadata bytes into the result queue: *fmqSize becomes their size and bytes empty.
     * When the queue cannot take them, one warning under the caller's log tag and name, and
     * they stay inline (*fmqSize 0). Caller holds deliveryLock and has checked resultFmq.
     */
    void moveToResultQueueLocked(hidl_vec<uint8_t>& bytes, uint64_t* fmqSize, const char* tag,
                                 const char* caller) REQUIRES(deliveryLock);
    /**
     * The same for bytes that view a buffer storage left uncompacted: its compact form goes
     * into the queue in pieces, straight from the buffer. When the queue cannot take it (the
     * same warning), bytes become its compact copy in storage and stay inline.
     */
    void moveCompactToResultQueueLocked(hidl_vec<uint8_t>& bytes, ShrinkStorage* storage,
                                        uint64_t* fmqSize, const char* tag, const char* caller)
        REQUIRES(deliveryLock);

    /** The version 3.2 part of a result of any version. */
    static CaptureResult& baseOf(CaptureResult& result) { return result; }
    template <typename Result>
    static CaptureResult& baseOf(Result& result) {
        return result.v3_2;
    }
    /** Closes the release fences left in delivered results (the framework got duplicates). */
    template <typename Result>
    static void freeReleaseFences(hidl_vec<Result>& results) {
        for (Result& result : results) {
            closeReleaseFences(baseOf(result));
        }
    }
    /** Delivers one result at once through invoke (the version's callback, with the result
     * queue), then closes its release fences. The list handed to invoke refers to result
     * itself, which is left as the delivery left it. */
    template <typename Result, typename Invoke>
    static void deliverOneResult(Result& result, Invoke invoke) {
        hidl_vec<Result> results;
        results.setToExternal(&result, 1);
        invoke(results);
        freeReleaseFences(results);
    }
    /**
     * The batching of every version: delivers a result at once through deliverOne when its
     * frame has no batch that gathers, or its partial index has no slot in one; otherwise its
     * metadata and the buffers of batched streams join the batch (the rest goes at once, as
     * one result), and the batch's final frame sends what the batch gathered. Buffers are
     * moved out.
     */
    template <typename Result, typename DeliverOne>
    void batchCaptureResult(Result& result, DeliverOne deliverOne) {
        batchCaptureResult(result, deliverOne, [](Result&) {});
    }
    /** The same, calling beforeGathering(result) once the result is known to join a batch,
     * before anything of it is queued there. */
    template <typename Result, typename DeliverOne, typename BeforeGathering>
    void batchCaptureResult(Result& result, DeliverOne deliverOne, BeforeGathering beforeGathering);
    /** Reports one diagnostic to the session's observer, if any. */
    void report(SessionDiagnosticReason reason, uint32_t frameNumber, int32_t streamId,
                const char* what) const {
        if (observers != nullptr) {
            observers->report(reason, frameNumber, streamId, what);
        }
    }
    /** Reports a notification that is not delivered: a shutter, or an error with its stream. */
    void reportUndelivered(SessionDiagnosticReason reason, const NotifyMsg& msg) const;

    // Set before the device can deliver; written to only by whoever holds deliveryLock.
    std::shared_ptr<ResultMetadataQueue> resultFmq;
    camdev34::TimedMutex deliveryLock;
    uint32_t numPartialResults = 1;

private:
    void processOneCaptureResult(CaptureResult& result);
    void invokeProcessCaptureResultCallback(hidl_vec<CaptureResult>& results, bool tryWriteFmq);
    void notifySingleMsg(NotifyMsg& msg);

    const sp<ICameraDeviceCallback> callback;
    std::vector<int> streamsToBatch GUARDED_BY(lock);
    Mutex lock;
    std::vector<std::shared_ptr<InflightBatch>> inflightBatches GUARDED_BY(lock);
    // Batches out of service, kept to be used again once nobody holds them.
    std::vector<std::shared_ptr<InflightBatch>> spareBatches GUARDED_BY(lock);
    // The size of inflightBatches, readable without the lock: a session without batches (the
    // common case) looks for none.
    std::atomic<size_t> batchCount{0};
    const ObserverSlot* observers = nullptr;
};

/** Closes the descriptors of a native handle the session owns, then deletes it; nothing for
 * null. */
CAMDEV34_EXPORT void freeNativeHandle(const native_handle_t* handle);

template <typename Result, typename DeliverOne, typename BeforeGathering>
void ResultBatcher::batchCaptureResult(Result& result, DeliverOne deliverOne,
                                       BeforeGathering beforeGathering) {
    CaptureResult& base = baseOf(result);
    const uint32_t frameNumber = base.frameNumber;
    // A partial index above the count, or 0 with metadata, has no slot in a batch: delivered as
    // unbatched results are.
    const bool noSlot = hasNoBatchSlot(base.partialResult, base.result.size());
    if (noSlot) {
        report(SessionDiagnosticReason::kPartialIndexOutOfRange, frameNumber, -1, "result");
    }
    if (batchCount.load() == 0) {
        // No batch at all, the common case: no look-up.
        deliverOne(result);
        return;
    }
    auto [index, batch] = getBatch(frameNumber);
    if (index == -1 || noSlot) {
        deliverOne(result);
        return;
    }
    {
        Mutex::Autolock l(batch->batchLock);
        if (batch->retired) {
            deliverOne(result);
            return;
        }
        beforeGathering(result);
        if (base.result.size() > 0) {
            batch->queueMetadataLocked(base.partialResult, frameNumber, base.result);
        }
        // Lists the batch keeps: delivering the direct result below uses none of them.
        std::vector<int>& streamsToFlush = batch->streamsToFlush;
        std::vector<StreamBuffer>& directBuffers = batch->directBuffers;
        streamsToFlush.clear();
        directBuffers.clear();
        for (StreamBuffer& buffer : base.outputBuffers) {
            const int streamId = buffer.streamId;
            // A stream whose gathered buffers went out already takes no more: a buffer that
            // comes after the final frame's would be held for ever.
            auto it = batch->streamBatches.find(streamId);
            if (it != batch->streamBatches.end() && !it->second.delivered) {
                pushStreamBuffer(std::move(buffer), it->second, frameNumber);
                streamsToFlush.push_back(streamId);
            } else {
                pushStreamBuffer(std::move(buffer), directBuffers);
            }
        }
        if (!directBuffers.empty() || base.inputBuffer.streamId != -1) {
            Result direct;
            CaptureResult& directBase = baseOf(direct);
            directBase.frameNumber = frameNumber;
            // The buffers go out from the batch's list, where they were moved to.
            directBase.outputBuffers.setToExternal(directBuffers.data(), directBuffers.size());
            moveStreamBuffer(std::move(base.inputBuffer), directBase.inputBuffer);
            base.inputBuffer.streamId = -1;
            deliverOne(direct);
            directBuffers.clear();
        }
        if (frameNumber == batch->finalFrameNumber) {
            if (base.partialResult > 0) {
                sendBatchMetadataLocked(batch, base.partialResult);
            }
            if (!streamsToFlush.empty()) {
                sendBatchBuffersLocked(batch, streamsToFlush);
            }
        }
    }
    if (frameNumber == batch->finalFrameNumber) {
        checkAndRemoveFirstBatch();
    }
}

}  // namespace android::hardware::camera::device::V3_2::implementation
