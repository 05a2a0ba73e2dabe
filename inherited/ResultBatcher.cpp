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
    freeNativeHandle(fence.getNativeHandle());
    fence = hidl_handle();
}

void closeReleaseFences(CaptureResult& result) {
    closeReleaseFence(result.inputBuffer.releaseFence);
    for (StreamBuffer& buffer : result.outputBuffers) {
        closeReleaseFence(buffer.releaseFence);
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
    auto batch = std::make_shared<InflightBatch>();
    batch->firstFrameNumber = frameNumber;
    batch->finalFrameNumber = frameNumber + batchSize - 1;
    batch->batchSize = batchSize;
    Mutex::Autolock l(lock);
    for (const auto& other : inflightBatches) {
        if (frameNumber <= other->finalFrameNumber &&
            other->firstFrameNumber <= batch->finalFrameNumber) {
            ALOGE("%s: batch of frames %u to %u overlaps a registered batch", __func__,
                  batch->firstFrameNumber, batch->finalFrameNumber);
            return;
        }
    }
    {
        // Nobody else sees the batch before it is listed; its lock is free and taken only so
        // that every write of its guarded members holds it.
        Mutex::Autolock batchLock(batch->batchLock);
        for (int id : streamsToBatch) {
            batch->streamBatches[id];
        }
    }
    inflightBatches.push_back(std::move(batch));
}

std::pair<int, std::shared_ptr<ResultBatcher::InflightBatch>> ResultBatcher::getBatch(
    uint32_t frameNumber) {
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
        hidl_vec<NotifyMsg> msgs(1);
        msgs[0] = msg;
        callback->notify(msgs);
    }
    deliveryLock.unlock();
}

void ResultBatcher::notify(NotifyMsg& msg) {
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
            hidl_vec<NotifyMsg> msgs(batch->shutterMsgs);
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
    std::vector<CaptureResult> results;
    for (auto it = batch->metadataByPartial.begin();
         it != batch->metadataByPartial.end() && it->first <= lastPartialIndex;) {
        for (auto& [frameNumber, bytes] : it->second) {
            CaptureResult result;
            result.frameNumber = frameNumber;
            result.partialResult = it->first;
            result.inputBuffer.streamId = -1;
            result.result = std::move(bytes);
            results.push_back(std::move(result));
        }
        it = batch->metadataByPartial.erase(it);
    }
    if (lastPartialIndex >= numPartialResults) {
        batch->finalMetadataSent = true;
    }
    if (results.empty()) {
        return;
    }
    // Frame order within the call, as the framework expects.
    std::stable_sort(results.begin(), results.end(),
                     [](const CaptureResult& a, const CaptureResult& b) {
                         return a.frameNumber < b.frameNumber;
                     });
    hidl_vec<CaptureResult> out(results);
    invokeProcessCaptureResultCallback(out, true);
}

void ResultBatcher::sendBatchBuffersLocked(const std::shared_ptr<InflightBatch>& batch,
                                           const std::vector<int>& streams) {
    std::map<uint32_t, std::vector<StreamBuffer>> byFrame;
    for (int id : streams) {
        auto it = batch->streamBatches.find(id);
        if (it == batch->streamBatches.end() || it->second.delivered) {
            continue;
        }
        InflightBatch::BufferBatch& streamBatch = it->second;
        for (size_t i = 0; i < streamBatch.queuedBuffers.size(); ++i) {
            byFrame[streamBatch.frameNumbers[i]].push_back(std::move(streamBatch.queuedBuffers[i]));
        }
        streamBatch.queuedBuffers.clear();
        streamBatch.frameNumbers.clear();
        streamBatch.delivered = true;
    }
    if (byFrame.empty()) {
        return;
    }
    hidl_vec<CaptureResult> results(byFrame.size());
    size_t i = 0;
    for (auto& [frameNumber, buffers] : byFrame) {
        results[i].frameNumber = frameNumber;
        results[i].inputBuffer.streamId = -1;
        results[i].outputBuffers = hidl_vec<StreamBuffer>(buffers.size());
        for (size_t b = 0; b < buffers.size(); ++b) {
            moveStreamBuffer(std::move(buffers[b]), results[i].outputBuffers[b]);
        }
        ++i;
    }
    invokeProcessCaptureResultCallback(results, false);
    freeReleaseFences(results);
}

void ResultBatcher::retireBatchLocked(const std::shared_ptr<InflightBatch>& batch) {
    if (batch->retired) {
        return;
    }
    sendBatchShutterCbsLocked(batch);
    sendBatchMetadataLocked(batch, UINT32_MAX);
    std::vector<int> streams;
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
        inflightBatches.pop_front();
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
