// SPDX-License-Identifier: Apache-2.0
// The version 3.4 result batcher of the session (CameraDeviceSession::ResultBatcher_3_4):
// results with physical camera metadata, delivered at once or through the batch of a
// multi-request call, metadata through the result queue when it has room.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <chrono>

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::closeReleaseFence;
using V3_2::implementation::SessionDiagnosticReason;

CameraDeviceSession::ResultBatcher_3_4::ResultBatcher_3_4(
    const sp<V3_2::ICameraDeviceCallback>& callback)
    : V3_2::implementation::ResultBatcher(callback) {
    auto castResult = V3_4::ICameraDeviceCallback::castFrom(callback, false);
    if (castResult.isOk()) {
        callbackV3_4 = castResult;
    }
}

void CameraDeviceSession::ResultBatcher_3_4::processCaptureResult_3_4(V3_4::CaptureResult& result) {
    const uint32_t frameNumber = result.v3_2.frameNumber;
    auto [index, batch] = getBatch(frameNumber);
    // A partial index above the count, or 0 with metadata, has no slot in a batch: delivered as
    // unbatched results are.
    const bool noSlot = hasNoBatchSlot(result.v3_2.partialResult, result.v3_2.result.size());
    if (noSlot) {
        report(SessionDiagnosticReason::kPartialIndexOutOfRange, frameNumber, -1, "result");
    }
    if (index == -1 || noSlot) {
        processOneCaptureResult_3_4(result);
        return;
    }
    {
        Mutex::Autolock l(batch->batchLock);
        if (batch->retired) {
            processOneCaptureResult_3_4(result);
            return;
        }
        if (result.v3_2.result.size() > 0) {
            batch->metadataByPartial[result.v3_2.partialResult].emplace_back(frameNumber,
                                                                             result.v3_2.result);
        }
        std::vector<int> streamsToFlush;
        std::vector<V3_2::StreamBuffer> directBuffers;
        for (V3_2::StreamBuffer& buffer : result.v3_2.outputBuffers) {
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
        if (!directBuffers.empty() || result.v3_2.inputBuffer.streamId != -1) {
            V3_4::CaptureResult direct;
            direct.v3_2.frameNumber = frameNumber;
            direct.v3_2.fmqResultSize = 0;
            direct.v3_2.partialResult = 0;
            direct.v3_2.outputBuffers.resize(directBuffers.size());
            for (size_t i = 0; i < directBuffers.size(); ++i) {
                moveStreamBuffer(std::move(directBuffers[i]), direct.v3_2.outputBuffers[i]);
            }
            moveStreamBuffer(std::move(result.v3_2.inputBuffer), direct.v3_2.inputBuffer);
            result.v3_2.inputBuffer.streamId = -1;
            processOneCaptureResult_3_4(direct);
        }
        if (frameNumber == batch->finalFrameNumber) {
            if (result.v3_2.partialResult > 0) {
                sendBatchMetadataLocked(batch, result.v3_2.partialResult);
            }
            if (!streamsToFlush.empty()) {
                sendBatchBuffersLocked(batch, streamsToFlush);
            }
        }
    }
    if (batch->finalFrameNumber == frameNumber) {
        checkAndRemoveFirstBatch();
    }
}

void CameraDeviceSession::ResultBatcher_3_4::processOneCaptureResult_3_4(
    V3_4::CaptureResult& result) {
    hidl_vec<V3_4::CaptureResult> results(1);
    results[0] = std::move(result);
    invokeProcessCaptureResultCallback_3_4(results, true);
    freeReleaseFences_3_4(results);
}

void CameraDeviceSession::ResultBatcher_3_4::invokeProcessCaptureResultCallback_3_4(
    hidl_vec<V3_4::CaptureResult>& results, bool useFmq) {
    // Taken here rather than through the base's helper so that the failure is logged under
    // this session's tag. The wait is bounded on the realtime clock.
    if (!deliveryLock.try_lock() &&
        !deliveryLock.try_lock_until(std::chrono::system_clock::now() + std::chrono::seconds(1))) {
        ALOGE("%s: cannot acquire lock in 1s, cannot proceed", __func__);
        for (const V3_4::CaptureResult& result : results) {
            report(SessionDiagnosticReason::kDeliveryLockTimedOut, result.v3_2.frameNumber, -1,
                   "result");
        }
        return;
    }
    if (useFmq && resultFmq != nullptr && resultFmq->availableToWrite() > 0) {
        for (V3_4::CaptureResult& result : results) {
            V3_2::CaptureResult& base = result.v3_2;
            if (base.result.size() > 0) {
                if (resultFmq->write(base.result.data(), base.result.size())) {
                    base.fmqResultSize = base.result.size();
                    base.result.resize(0);
                } else {
                    ALOGW("%s: couldn't utilize fmq, fall back to hwbinder", __func__);
                    base.fmqResultSize = 0;
                }
            }
            for (V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
                if (resultFmq->write(physical.metadata.data(), physical.metadata.size())) {
                    physical.fmqMetadataSize = physical.metadata.size();
                    physical.metadata.resize(0);
                } else {
                    ALOGW("%s: couldn't utilize fmq, fall back to hwbinder", __func__);
                    physical.fmqMetadataSize = 0;
                }
            }
        }
    }
    // Results reach this batcher only when the session's callback cast to version 3.4; a
    // callback that did not is never called.
    if (callbackV3_4 != nullptr) {
        callbackV3_4->processCaptureResult_3_4(results);
    }
    deliveryLock.unlock();
}

void CameraDeviceSession::ResultBatcher_3_4::freeReleaseFences_3_4(
    hidl_vec<V3_4::CaptureResult>& results) {
    for (V3_4::CaptureResult& result : results) {
        closeReleaseFence(result.v3_2.inputBuffer.releaseFence);
        for (V3_2::StreamBuffer& buffer : result.v3_2.outputBuffers) {
            closeReleaseFence(buffer.releaseFence);
        }
    }
}

}  // namespace android::hardware::camera::device::V3_4::implementation
