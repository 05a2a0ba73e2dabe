// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.2-impl"

#include "inherited/ResultBatcher.h"

#include <log/log.h>

#include <algorithm>
#include <chrono>

namespace android::hardware::camera::device::V3_2::implementation {

void freeNativeHandle(const native_handle_t* handle) {
    if (handle == nullptr) {
        return;
    }
    native_handle_t* owned = const_cast<native_handle_t*>(handle);
    native_handle_close(owned);
    native_handle_delete(owned);
}

void closeReleaseFence(hidl_handle& fence) {
    if (fence.getNativeHandle() == nullptr) {
        return;
    }
    freeNativeHandle(fence.getNativeHandle());
    fence = hidl_handle();
}

void closeReleaseFences(CaptureResult& result) {
    closeReleaseFence(result.inputBuffer.releaseFence);
    for (StreamBuffer& buffer : result.outputBuffers) {
        closeReleaseFence(buffer.releaseFence);
    }
}

namespace {

// Spare batches kept for use again: more batches than this in flight at once is rare.
constexpr size_t kMaxSpareBatches = 4;

}  // namespace

void ResultBatcher::InflightBatch::queueMetadataLocked(uint32_t partialResult, uint32_t frameNumber,
                                                       const hidl_vec<uint8_t>& bytes) {
    if (queuedMetadataCount == queuedMetadata.size()) {
        queuedMetadata.emplace_back();
    }
    QueuedMetadata& queued = queuedMetadata[queuedMetadataCount++];
    queued.partialResult = partialResult;
    queued.frameNumber = frameNumber;
    // The frame's own copy: the result it came with is gone before the batch sends it.
    queued.bytes.assign(bytes.begin(), bytes.end());
}

void ResultBatcher::InflightBatch::resetLocked(const std::vector<int>& batchedStreams) {
    retired = false;
    shutterDelivered = false;
    finalMetadataSent = false;
    shutterMsgs.clear();
    queuedMetadataCount = 0;
    // The stream batches stay when the batched streams are the same ones (every buffer of a
    // batch that was used up went out).
    bool same = streamBatches.size() == batchedStreams.size();
    for (size_t i = 0; same && i < batchedStreams.size(); ++i) {
        same = streamBatches.count(batchedStreams[i]) != 0;
    }
    if (!same) {
        streamBatches.clear();
    }
    for (int id : batchedStreams) {
        BufferBatch& streamBatch = streamBatches[id];
        streamBatch.queuedBuffers.clear();
        streamBatch.frameNumbers.clear();
        streamBatch.delivered = false;
    }
}

ResultBatcher::ResultBatcher(const sp<ICameraDeviceCallback>& callback) : callback(callback) {}

ResultBatcher::~ResultBatcher() {
    // Buffers still queued in batches carry release fences nobody else will close.
    for (auto& batch : inflightBatches) {
        for (auto& [id, streamBatch] : batch->streamBatches) {
            for (StreamBuffer& buffer : streamBatch.queuedBuffers) {
                closeReleaseFence(buffer.releaseFence);
            }
        }
    }
}

void ResultBatcher::setNumPartialResults(uint32_t n) {
    numPartialResults = n;
}

void ResultBatcher::setBatchedStreams(const std::vector<int>& streams) {
    Mutex::Autolock l(lock);
    streamsToBatch = streams;
}

void ResultBatcher::setResultMetadataQueue(std::shared_ptr<ResultMetadataQueue> queue) {
    resultFmq = std::move(queue);
}

void ResultBatcher::registerBatch(uint32_t frameNumber, uint32_t batchSize) {
    if (batchSize == 0 || frameNumber > UINT32_MAX - (batchSize - 1)) {
        ALOGE("%s: invalid batch of %u frames from frame %u", __func__, batchSize, frameNumber);
        return;
    }
    const uint32_t finalFrameNumber = frameNumber + batchSize - 1;
    Mutex::Autolock l(lock);
    for (const auto& other : inflightBatches) {
        if (frameNumber <= other->finalFrameNumber && other->firstFrameNumber <= finalFrameNumber) {
            ALOGE("%s: batch of frames %u to %u overlaps a registered batch", __func__, frameNumber,
                  finalFrameNumber);
            return;
        }
    }
    // A spare batch that nobody holds any more (a result thread may still hold one it looked
    // up before it was taken out of service) is used again, with the room of its lists.
    std::shared_ptr<InflightBatch> batch;
    for (auto it = spareBatches.begin(); it != spareBatches.end(); ++it) {
        if (it->use_count() == 1) {
            batch = std::move(*it);
            spareBatches.erase(it);
            break;
        }
    }
    if (batch == nullptr) {
        batch = std::make_shared<InflightBatch>();
    }
    batch->firstFrameNumber = frameNumber;
    batch->finalFrameNumber = finalFrameNumber;
    batch->batchSize = batchSize;
    {
        // Nobody else sees the batch before it is listed; its lock is free and taken only so
        // that every write of its guarded members holds it.
        Mutex::Autolock batchLock(batch->batchLock);
        batch->resetLocked(streamsToBatch);
    }
    inflightBatches.push_back(std::move(batch));
    batchCount.store(inflightBatches.size());
}

std::pair<int, std::shared_ptr<ResultBatcher::InflightBatch>> ResultBatcher::getBatch(
    uint32_t frameNumber) {
    // A batch is listed before any of its frames can be looked up for it (the session registers
    // it after the device took its requests, and retires it when an answer came first).
    if (batchCount.load() == 0) {
        return {-1, nullptr};
    }
    Mutex::Autolock l(lock);
    int index = 0;
    for (const auto& batch : inflightBatches) {
        if (frameNumber >= batch->firstFrameNumber && frameNumber <= batch->finalFrameNumber) {
            return {index, batch};
        }
        ++index;
    }
    return {-1, nullptr};
}

void ResultBatcher::pushStreamBuffer(StreamBuffer&& src, std::vector<StreamBuffer>& dst) {
    dst.push_back(std::move(src));
}

void ResultBatcher::pushStreamBuffer(StreamBuffer&& src, InflightBatch::BufferBatch& dst,
                                     uint32_t frameNumber) {
    dst.queuedBuffers.push_back(std::move(src));
    dst.frameNumbers.push_back(frameNumber);
}

void ResultBatcher::moveStreamBuffer(StreamBuffer&& src, StreamBuffer& dst) {
    dst = std::move(src);
}

bool ResultBatcher::lockDelivery(const char* tag, const char* caller) {
    if (deliveryLock.try_lock()) {
        return true;
    }
    // The deadline is on the realtime clock, as the session's other timed waits are.
    if (deliveryLock.try_lock_until(std::chrono::system_clock::now() + std::chrono::seconds(1))) {
        return true;
    }
    ALOG(LOG_ERROR, tag, "%s: cannot acquire lock in 1s, cannot proceed", caller);
    return false;
}

void ResultBatcher::moveToResultQueueLocked(hidl_vec<uint8_t>& bytes, uint64_t* fmqSize,
                                            const char* tag, const char* caller) {
    if (resultFmq->write(bytes.data(), bytes.size())) {
        *fmqSize = bytes.size();
        bytes.resize(0);
    } else {
        ALOG(LOG_WARN, tag, "%s: couldn't utilize fmq, fall back to hwbinder", caller);
        *fmqSize = 0;
    }
}

void ResultBatcher::moveCompactToResultQueueLocked(hidl_vec<uint8_t>& bytes, ShrinkStorage* storage,
                                                   uint64_t* fmqSize, const char* tag,
                                                   const char* caller) {
    const CompactPieces* pieces = deferredPieces(*storage, bytes.data());
    if (pieces != nullptr && pieces->writeTo(*resultFmq)) {
        *fmqSize = pieces->size();
        bytes.resize(0);
        return;
    }
    ALOG(LOG_WARN, tag, "%s: couldn't utilize fmq, fall back to hwbinder", caller);
    *fmqSize = 0;
    compactDeferred(bytes, storage);
}

void ResultBatcher::compactDeferred(hidl_vec<uint8_t>& bytes, ShrinkStorage* storage) {
    if (storage == nullptr || bytes.size() == 0 ||
        deferredPieces(*storage, bytes.data()) == nullptr) {
        return;
    }
    const camera_metadata_t* compact =
        compactCopy(reinterpret_cast<const camera_metadata_t*>(bytes.data()), storage);
    bytes.setToExternal(nullptr, 0);
    bytes.setToExternal(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(compact)),
                        get_camera_metadata_size(compact));
}

void ResultBatcher::reportUndelivered(SessionDiagnosticReason reason, const NotifyMsg& msg) const {
    if (msg.type == MsgType::SHUTTER) {
        report(reason, msg.msg.shutter.frameNumber, -1, "shutter");
    } else {
        report(reason, msg.msg.error.frameNumber, msg.msg.error.errorStreamId, "error");
    }
}

void ResultBatcher::notifySingleMsg(NotifyMsg& msg) {
    if (!lockDelivery(LOG_TAG, "notifySingleMsg")) {
        reportUndelivered(SessionDiagnosticReason::kDeliveryLockTimedOut, msg);
        return;
    }
    if (callback != nullptr) {
        hidl_vec<NotifyMsg> msgs;
        msgs.setToExternal(&msg, 1);
        callback->notify(msgs);
    }
    deliveryLock.unlock();
}

void ResultBatcher::notify(NotifyMsg& msg) {
    if (batchCount.load() == 0) {
        notifySingleMsg(msg);
        return;
    }
    const uint32_t frameNumber =
        msg.type == MsgType::SHUTTER ? msg.msg.shutter.frameNumber : msg.msg.error.frameNumber;
    auto [index, batch] = getBatch(frameNumber);
    if (index == -1) {
        notifySingleMsg(msg);
        return;
    }
    bool retiredNow = false;
    {
        Mutex::Autolock l(batch->batchLock);
        if (batch->retired) {
            notifySingleMsg(msg);
        } else if (msg.type == MsgType::SHUTTER) {
            // Shutters come in frame order, so the final frame's shutter is the last of the
            // batch. Counting them would not do: the batch is registered once the device
            // accepted every request, and its first shutters may have gone out directly.
            if (batch->shutterDelivered) {
                notifySingleMsg(msg);
                return;
            }
            batch->shutterMsgs.push_back(msg);
            if (frameNumber == batch->finalFrameNumber ||
                batch->shutterMsgs.size() >= batch->batchSize) {
                sendBatchShutterCbsLocked(batch);
            }
        } else {
            // An error breaks the batch: what it holds goes out first, in order, so that no
            // frame waits for a partner that will never come.
            retireBatchLocked(batch);
            notifySingleMsg(msg);
            retiredNow = true;
        }
    }
    if (retiredNow) {
        checkAndRemoveFirstBatch();
    }
}

void ResultBatcher::sendBatchShutterCbsLocked(const std::shared_ptr<InflightBatch>& batch) {
    if (batch->shutterDelivered || batch->shutterMsgs.empty()) {
        batch->shutterDelivered = batch->shutterDelivered || batch->shutterMsgs.empty();
        return;
    }
    if (lockDelivery(LOG_TAG, "sendBatchShutterCbsLocked")) {
        if (callback != nullptr) {
            hidl_vec<NotifyMsg> msgs;
            msgs.setToExternal(batch->shutterMsgs.data(), batch->shutterMsgs.size());
            callback->notify(msgs);
        }
        deliveryLock.unlock();
    } else {
        for (const NotifyMsg& msg : batch->shutterMsgs) {
            reportUndelivered(SessionDiagnosticReason::kDeliveryLockTimedOut, msg);
        }
    }
    batch->shutterMsgs.clear();
    batch->shutterDelivered = true;
}

void ResultBatcher::sendBatchMetadataLocked(const std::shared_ptr<InflightBatch>& batch,
                                            uint32_t lastPartialIndex) {
    // The queued metadata of partial indices up to lastPartialIndex goes out in frame order,
    // and within a frame by partial index, then arrival (the order the framework expects);
    // the rest stays queued, in arrival order.
    std::vector<InflightBatch::QueuedMetadata>& queued = batch->queuedMetadata;
    std::vector<size_t>& sending = batch->outgoingMetadata;
    sending.clear();
    for (size_t i = 0; i < batch->queuedMetadataCount; ++i) {
        if (queued[i].partialResult <= lastPartialIndex) {
            sending.push_back(i);
        }
    }
    if (lastPartialIndex >= numPartialResults) {
        batch->finalMetadataSent = true;
    }
    if (sending.empty()) {
        return;
    }
    // Read through a plain pointer: the comparison runs under the batch lock the caller holds.
    const InflightBatch::QueuedMetadata* const entries = queued.data();
    std::sort(sending.begin(), sending.end(), [entries](size_t a, size_t b) {
        if (entries[a].frameNumber != entries[b].frameNumber) {
            return entries[a].frameNumber < entries[b].frameNumber;
        }
        if (entries[a].partialResult != entries[b].partialResult) {
            return entries[a].partialResult < entries[b].partialResult;
        }
        return a < b;
    });
    std::vector<CaptureResult>& results = batch->outgoingResults;
    results.resize(sending.size());
    for (size_t i = 0; i < sending.size(); ++i) {
        const InflightBatch::QueuedMetadata& entry = queued[sending[i]];
        CaptureResult& result = results[i];
        result = CaptureResult();
        result.frameNumber = entry.frameNumber;
        result.partialResult = entry.partialResult;
        result.inputBuffer.streamId = -1;
        // Delivered from the batch's copy, which stays until the call returns.
        result.result.setToExternal(const_cast<uint8_t*>(entry.bytes.data()), entry.bytes.size());
    }
    hidl_vec<CaptureResult> out;
    out.setToExternal(results.data(), results.size());
    invokeProcessCaptureResultCallback(out, true);
    for (CaptureResult& result : results) {
        result.result.setToExternal(nullptr, 0);
    }
    // What was sent leaves the queue; the entries after the kept ones keep their room.
    size_t kept = 0;
    for (size_t i = 0; i < batch->queuedMetadataCount; ++i) {
        if (queued[i].partialResult > lastPartialIndex) {
            if (kept != i) {
                std::swap(queued[kept], queued[i]);
            }
            ++kept;
        }
    }
    batch->queuedMetadataCount = kept;
}

void ResultBatcher::sendBatchBuffersLocked(const std::shared_ptr<InflightBatch>& batch,
                                           const std::vector<int>& streams) {
    // One result per frame, in frame order, holding that frame's buffers of these streams in
    // the order the streams are listed, then queued.
    std::vector<InflightBatch::OutgoingBuffer>& order = batch->outgoingOrder;
    order.clear();
    for (int id : streams) {
        auto it = batch->streamBatches.find(id);
        if (it == batch->streamBatches.end() || it->second.delivered) {
            continue;
        }
        InflightBatch::BufferBatch& streamBatch = it->second;
        for (size_t i = 0; i < streamBatch.queuedBuffers.size(); ++i) {
            order.push_back({streamBatch.frameNumbers[i], static_cast<uint32_t>(order.size()),
                             &streamBatch.queuedBuffers[i]});
        }
        streamBatch.delivered = true;
    }
    if (order.empty()) {
        return;
    }
    std::sort(order.begin(), order.end(),
              [](const InflightBatch::OutgoingBuffer& a, const InflightBatch::OutgoingBuffer& b) {
                  return a.frameNumber != b.frameNumber ? a.frameNumber < b.frameNumber
                                                        : a.sequence < b.sequence;
              });
    std::vector<StreamBuffer>& buffers = batch->outgoingBuffers;
    buffers.resize(order.size());
    size_t frames = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        moveStreamBuffer(std::move(*order[i].buffer), buffers[i]);
        frames += (i == 0 || order[i].frameNumber != order[i - 1].frameNumber) ? 1 : 0;
    }
    std::vector<CaptureResult>& results = batch->outgoingResults;
    results.resize(frames);
    for (size_t i = 0, r = 0; i < order.size(); ++r) {
        size_t end = i + 1;
        while (end < order.size() && order[end].frameNumber == order[i].frameNumber) {
            ++end;
        }
        CaptureResult& result = results[r];
        result = CaptureResult();
        result.frameNumber = order[i].frameNumber;
        result.inputBuffer.streamId = -1;
        result.outputBuffers.setToExternal(&buffers[i], end - i);
        i = end;
    }
    for (int id : streams) {
        auto it = batch->streamBatches.find(id);
        if (it != batch->streamBatches.end()) {
            it->second.queuedBuffers.clear();
            it->second.frameNumbers.clear();
        }
    }
    hidl_vec<CaptureResult> out;
    out.setToExternal(results.data(), results.size());
    invokeProcessCaptureResultCallback(out, false);
    freeReleaseFences(out);
    for (CaptureResult& result : results) {
        result.outputBuffers.setToExternal(nullptr, 0);
    }
}

void ResultBatcher::retireBatchLocked(const std::shared_ptr<InflightBatch>& batch) {
    if (batch->retired) {
        return;
    }
    sendBatchShutterCbsLocked(batch);
    sendBatchMetadataLocked(batch, UINT32_MAX);
    std::vector<int>& streams = batch->streamIds;
    streams.clear();
    for (const auto& [id, streamBatch] : batch->streamBatches) {
        streams.push_back(id);
    }
    std::sort(streams.begin(), streams.end());
    sendBatchBuffersLocked(batch, streams);
    batch->retired = true;
}

void ResultBatcher::checkAndRemoveFirstBatch() {
    Mutex::Autolock l(lock);
    while (!inflightBatches.empty()) {
        std::shared_ptr<InflightBatch> batch = inflightBatches.front();
        Mutex::Autolock batchLock(batch->batchLock);
        bool complete = batch->retired;
        if (!complete && batch->shutterDelivered && batch->finalMetadataSent) {
            complete = std::all_of(batch->streamBatches.begin(), batch->streamBatches.end(),
                                   [](const auto& entry) { return entry.second.delivered; });
        }
        if (!complete) {
            return;
        }
        batch->retired = true;
        inflightBatches.erase(inflightBatches.begin());
        batchCount.store(inflightBatches.size());
        if (spareBatches.size() < kMaxSpareBatches) {
            spareBatches.push_back(batch);
        }
    }
}

bool ResultBatcher::holdsGatheringBatchOf(uint32_t frameNumber) {
    auto [index, batch] = getBatch(frameNumber);
    if (index == -1) {
        return false;
    }
    Mutex::Autolock l(batch->batchLock);
    return !batch->retired;
}

void ResultBatcher::retireBatchOf(uint32_t frameNumber) {
    auto [index, batch] = getBatch(frameNumber);
    if (index == -1) {
        return;
    }
    {
        Mutex::Autolock l(batch->batchLock);
        retireBatchLocked(batch);
    }
    checkAndRemoveFirstBatch();
}

void ResultBatcher::finalFrameCompleted(uint32_t frameNumber) {
    auto [index, batch] = getBatch(frameNumber);
    if (index == -1 || batch->finalFrameNumber != frameNumber) {
        return;
    }
    {
        // A stream the final request did not use would otherwise keep its gathered buffers,
        // and the batch, for ever.
        Mutex::Autolock l(batch->batchLock);
        retireBatchLocked(batch);
    }
    checkAndRemoveFirstBatch();
}

void ResultBatcher::processCaptureResult(CaptureResult& result) {
    batchCaptureResult(result, [this](CaptureResult& one) { processOneCaptureResult(one); });
}

void ResultBatcher::processOneCaptureResult(CaptureResult& result) {
    deliverOneResult(result, [this](hidl_vec<CaptureResult>& results) {
        invokeProcessCaptureResultCallback(results, true);
    });
}

void ResultBatcher::invokeProcessCaptureResultCallback(hidl_vec<CaptureResult>& results,
                                                       bool tryWriteFmq) {
    if (!lockDelivery(LOG_TAG, "invokeProcessCaptureResultCallback")) {
        for (const CaptureResult& result : results) {
            report(SessionDiagnosticReason::kDeliveryLockTimedOut, result.frameNumber, -1,
                   "result");
        }
        return;
    }
    if (tryWriteFmq && resultFmq != nullptr && resultFmq->availableToWrite() > 0) {
        for (CaptureResult& result : results) {
            if (result.result.size() == 0) {
                continue;
            }
            moveToResultQueueLocked(result.result, &result.fmqResultSize, LOG_TAG, __func__);
        }
    }
    if (callback != nullptr) {
        callback->processCaptureResult(results);
    }
    deliveryLock.unlock();
}

}  // namespace android::hardware::camera::device::V3_2::implementation
