// SPDX-License-Identifier: Apache-2.0
// The version 3.4 result batcher of the session (CameraDeviceSession::ResultBatcher_3_4):
// results with physical camera metadata, delivered at once or through the batch of a
// multi-request call, metadata through the result queue when it has room.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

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
    batchCaptureResult(result,
                       [this](V3_4::CaptureResult& one) { processOneCaptureResult_3_4(one); });
}

void CameraDeviceSession::ResultBatcher_3_4::processOneCaptureResult_3_4(
    V3_4::CaptureResult& result) {
    deliverOneResult(result, [this](hidl_vec<V3_4::CaptureResult>& results) {
        invokeProcessCaptureResultCallback_3_4(results, true);
    });
}

void CameraDeviceSession::ResultBatcher_3_4::invokeProcessCaptureResultCallback_3_4(
    hidl_vec<V3_4::CaptureResult>& results, bool useFmq) {
    if (!lockDelivery(LOG_TAG, __func__)) {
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
                moveToResultQueueLocked(base.result, &base.fmqResultSize, LOG_TAG, __func__);
            }
            for (V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
                moveToResultQueueLocked(physical.metadata, &physical.fmqMetadataSize, LOG_TAG,
                                        __func__);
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

}  // namespace android::hardware::camera::device::V3_4::implementation
