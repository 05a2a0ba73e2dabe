// SPDX-License-Identifier: Apache-2.0
// The version 3.4 result and notification entries of the session (CameraDeviceSession):
// the device calls them from its own threads; physical camera metadata is checked and
// attached, and everything goes on through the version 3.4 batcher.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::closeReleaseFences;
using V3_2::implementation::ReusedStorage;
using V3_2::implementation::SessionDiagnosticReason;
using V3_2::implementation::viewMetadata;

bool CameraDeviceSession::attachPhysicalMetadata(const camera3_capture_result& shrunk,
                                                 V3_4::CaptureResult* result,
                                                 ResultStorage_3_4* storage) {
    const uint32_t count = shrunk.num_physcam_metadata;
    // The entries keep their room from one result to the next; every field is written afresh.
    std::vector<V3_4::PhysicalCameraMetadata>& entries = storage->physical;
    entries.resize(count);
    result->physicalCameraMetadata.setToExternal(nullptr, 0);
    result->physicalCameraMetadata.setToExternal(entries.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* const physicalId = shrunk.physcam_ids[i];
        if (!isPhysicalCameraId(physicalId)) {
            ALOGE("%s: Fatal: Invalid physcam_ids[%u]: %s", "sProcessCaptureResult_3_4", i,
                  physicalId);
            observerSlot.report(SessionDiagnosticReason::kUnknownPhysicalCamera,
                                result->v3_2.frameNumber, -1, "result");
            return false;
        }
        // Delivered from where it is: straight into the result queue, or inline.
        V3_4::PhysicalCameraMetadata& entry = entries[i];
        entry.fmqMetadataSize = 0;
        if (entry.physicalCameraId != physicalId) {
            entry.physicalCameraId = physicalId;
        }
        viewMetadata(shrunk.physcam_metadata[i], &entry.metadata);
    }
    return true;
}

void CameraDeviceSession::noteAnswered(uint32_t frameNumber) {
    // Recorded before the answer reaches the batcher, so that a call registering a batch after
    // the batcher saw the answer also sees the mark.
    int64_t known = highestAnsweredFrame.load();
    while (known < frameNumber && !highestAnsweredFrame.compare_exchange_weak(known, frameNumber)) {
    }
}

void CameraDeviceSession::sProcessCaptureResult_3_4(const camera3_callback_ops* ops,
                                                    const camera3_capture_result* hal) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    if (hal == nullptr) {
        ALOGE("%s: null result", __func__);
        return;
    }
    // The result refers to storage reused from result to result and to the device's buffers:
    // it is delivered before this call returns, and copied only where a batch keeps it.
    ReusedStorage<ResultStorage_3_4>::Lease storage(session->resultStorage_3_4);
    V3_4::CaptureResult result;
    // Written whole by sShrinkCaptureResult before anything reads it.
    camera3_capture_result shrunk;

    const uint32_t deviceVersion = session->halDeviceVersion;
    bool handlePhysCam = deviceVersion > CAMERA_DEVICE_API_VERSION_3_4;
    bool physicalValid = true;
    if (handlePhysCam) {
        // The device's physical arrays are bounded and checked before anything walks them.
        const uint32_t count = hal->num_physcam_metadata;
        if (count > session->physicalCameraIdSet.size()) {
            ALOGE("%s: Fatal: Invalid num_physcam_metadata %u", __func__, count);
            physicalValid = false;
        } else if (count > 0 && (hal->physcam_ids == nullptr || hal->physcam_metadata == nullptr)) {
            ALOGE("%s: Fatal: Invalid physcam_ids[%u]: %s", __func__, 0u, "(null)");
            physicalValid = false;
        }
        for (uint32_t i = 0; physicalValid && i < count; ++i) {
            if (hal->physcam_ids[i] == nullptr) {
                ALOGE("%s: Fatal: Invalid physcam_ids[%u]: %s", __func__, i, "(null)");
                physicalValid = false;
            } else if (hal->physcam_metadata[i] == nullptr) {
                ALOGE("%s: Fatal: Invalid physcam_metadata[%u] of %s", __func__, i,
                      hal->physcam_ids[i]);
                physicalValid = false;
            }
        }
        if (!physicalValid) {
            session->observerSlot.report(SessionDiagnosticReason::kUnknownPhysicalCamera,
                                         hal->frame_number, -1, "result");
        }
    }
    // Metadata with spare room is compacted where it is delivered: straight into the result
    // queue in pieces, or copied compactly where it stays inline.
    storage->base.shrink.deferCompaction = true;
    sShrinkCaptureResult(&shrunk, hal, &storage->base.shrink, handlePhysCam && physicalValid);
    bool frameCompleted = false;
    if (session->constructCaptureResult(result.v3_2, &shrunk, &frameCompleted,
                                        &storage->base.outputs) != OK) {
        return;
    }
    const uint32_t frameNumber = result.v3_2.frameNumber;
    if (deviceVersion >= CAMERA_DEVICE_API_VERSION_3_5 &&
        (!physicalValid || !session->attachPhysicalMetadata(shrunk, &result, &storage.get()))) {
        // Dropped after its records were retired: it still carries the release fences the
        // device handed over, and nobody else will close them.
        closeReleaseFences(result.v3_2);
    } else {
        session->noteAnswered(frameNumber);
        session->batcher_3_4.processCaptureResult_3_4(result, &storage->base.shrink);
    }
    // The last frame of a batch is done: whatever the batch still holds goes out now.
    if (frameCompleted) {
        session->batcher_3_4.finalFrameCompleted(frameNumber);
    }
}

void CameraDeviceSession::sNotify_3_4(const camera3_callback_ops* ops,
                                      const camera3_notify_msg* msg) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    V3_2::NotifyMsg hidlMsg;
    // A device error is forwarded and ends its frame's overrides, but leaves initStatus as it
    // is (see initStatus).
    if (!session->acceptNotification(msg, &hidlMsg, /*deviceErrorDisconnects=*/false,
                                     "unknown stream ID -1 reports an error!", LOG_TAG, __func__)) {
        return;
    }
    session->noteAnswered(hidlMsg.type == V3_2::MsgType::SHUTTER ? hidlMsg.msg.shutter.frameNumber
                                                                 : hidlMsg.msg.error.frameNumber);
    session->batcher_3_4.notify(hidlMsg);
}

}  // namespace android::hardware::camera::device::V3_4::implementation
