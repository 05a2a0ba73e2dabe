// SPDX-License-Identifier: Apache-2.0
// The version 3.4 result batcher of the session (CameraDeviceSession::ResultBatcher_3_4):
// results with physical camera metadata, delivered at once or through the batch of a
// multi-request call, metadata through the result queue when it has room.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::deferredPieces;
using V3_2::implementation::SessionDiagnosticReason;

CameraDeviceSession::ResultBatcher_3_4::ResultBatcher_3_4(
    const sp<V3_2::ICameraDeviceCallback>& callback)
    : V3_2::implementation::ResultBatcher(callback) {
    auto castResult = V3_4::ICameraDeviceCallback::castFrom(callback, false);
    if (castResult.isOk()) {
        callbackV3_4 = castResult;
    }
}

namespace {

/** Every metadata of result that views a buffer storage left uncompacted, compacted. */
void compactAll(V3_4::CaptureResult& result, V3_2::implementation::ShrinkStorage* storage) {
    using V3_2::implementation::ResultBatcher;
    ResultBatcher::compactDeferred(result.v3_2.result, storage);
    for (V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
        ResultBatcher::compactDeferred(physical.metadata, storage);
    }
}

}  // namespace

void CameraDeviceSession::ResultBatcher_3_4::processCaptureResult_3_4(
    V3_4::CaptureResult& result, V3_2::implementation::ShrinkStorage* storage) {
    // Only the result itself carries metadata; what a batch sends directly carries buffers.
    batchCaptureResult(
        result,
        [this, &result, storage](V3_4::CaptureResult& one) {
            processOneCaptureResult_3_4(one, &one == &result ? storage : nullptr);
        },
        [storage](V3_4::CaptureResult& gathered) { compactAll(gathered, storage); });
}

void CameraDeviceSession::ResultBatcher_3_4::processOneCaptureResult_3_4(
    V3_4::CaptureResult& result, V3_2::implementation::ShrinkStorage* storage) {
    deliverOneResult(result, [this, storage](hidl_vec<V3_4::CaptureResult>& results) {
        invokeProcessCaptureResultCallback_3_4(results, true, storage);
    });
}

void CameraDeviceSession::ResultBatcher_3_4::invokeProcessCaptureResultCallback_3_4(
    hidl_vec<V3_4::CaptureResult>& results, bool useFmq,
    V3_2::implementation::ShrinkStorage* storage) {
    if (!lockDelivery(LOG_TAG, __func__)) {
        for (const V3_4::CaptureResult& result : results) {
            report(SessionDiagnosticReason::kDeliveryLockTimedOut, result.v3_2.frameNumber, -1,
                   "result");
        }
        return;
    }
    // Metadata left uncompacted goes into the queue in compact form straight from the device's
    // buffer; what stays inline is copied compactly first.
    auto toQueue = [this, storage](hidl_vec<uint8_t>& bytes,
                                   uint64_t* fmqSize) REQUIRES(deliveryLock) {
        if (storage != nullptr && deferredPieces(*storage, bytes.data()) != nullptr) {
            moveCompactToResultQueueLocked(bytes, storage, fmqSize, LOG_TAG,
                                           "invokeProcessCaptureResultCallback_3_4");
        } else {
            moveToResultQueueLocked(bytes, fmqSize, LOG_TAG,
                                    "invokeProcessCaptureResultCallback_3_4");
        }
    };
    if (useFmq && resultFmq != nullptr && resultFmq->availableToWrite() > 0) {
        for (V3_4::CaptureResult& result : results) {
            V3_2::CaptureResult& base = result.v3_2;
            if (base.result.size() > 0) {
                toQueue(base.result, &base.fmqResultSize);
            }
            for (V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
                toQueue(physical.metadata, &physical.fmqMetadataSize);
            }
        }
    }
    if (storage != nullptr) {
        for (V3_4::CaptureResult& result : results) {
            compactAll(result, storage);
        }
    }
    // Results reach this batcher only when the session's callback cast to version 3.4; a
    // callback that did not is never called.
    if (callbackV3_4 != nullptr) {
        callbackV3_4->processCaptureResult_3_4(results);
    }
    deliveryLock.unlock();
}

}  // namespace android::hardware::camera::device::V3_4::implementation
