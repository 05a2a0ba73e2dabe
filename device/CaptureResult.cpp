// SPDX-License-Identifier: Apache-2.0
// The version 3.4 result and notification entries of the session (CameraDeviceSession):
// the device calls them from its own threads; physical camera metadata is checked and
// attached, and everything goes on through the version 3.4 batcher.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::closeReleaseFence;
using V3_2::implementation::convertToHidl;
using V3_2::implementation::SessionDiagnosticReason;

namespace {

// A result that is dropped after its records were retired still carries the release fences
// the device handed over; nobody else will close them.
void dropResult(V3_4::CaptureResult& result) {
    closeReleaseFence(result.v3_2.inputBuffer.releaseFence);
    for (V3_2::StreamBuffer& buffer : result.v3_2.outputBuffers) {
        closeReleaseFence(buffer.releaseFence);
    }
}

}  // namespace

bool CameraDeviceSession::attachPhysicalMetadata(const camera3_capture_result& shrunk,
                                                 V3_4::CaptureResult* result) {
    const uint32_t count = shrunk.num_physcam_metadata;
    result->physicalCameraMetadata.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string physicalId = shrunk.physcam_ids[i];
        if (physicalCameraIdSet.count(physicalId) == 0) {
            ALOGE("%s: Fatal: Invalid physcam_ids[%u]: %s", "sProcessCaptureResult_3_4", i,
                  physicalId.c_str());
            observerSlot.report(SessionDiagnosticReason::kUnknownPhysicalCamera,
                                result->v3_2.frameNumber, -1, "result");
            return false;
        }
        V3_2::CameraMetadata bytes;
        convertToHidl(shrunk.physcam_metadata[i], &bytes);
        V3_4::PhysicalCameraMetadata& entry = result->physicalCameraMetadata[i];
        entry.fmqMetadataSize = 0;
        entry.physicalCameraId = physicalId;
        entry.metadata = bytes;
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
    V3_4::CaptureResult result;
    camera3_capture_result shrunk{};
    std::vector<helper::CameraMetadata> mds;
    std::vector<const camera_metadata_t*> physCamMdArray;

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
    sShrinkCaptureResult(&shrunk, hal, &mds, &physCamMdArray, handlePhysCam && physicalValid);
    bool frameCompleted = false;
    if (session->constructCaptureResult(result.v3_2, &shrunk, &frameCompleted) != OK) {
        return;
    }
    const uint32_t frameNumber = result.v3_2.frameNumber;
    if (deviceVersion >= CAMERA_DEVICE_API_VERSION_3_5 &&
        (!physicalValid || !session->attachPhysicalMetadata(shrunk, &result))) {
        dropResult(result);
    } else {
        session->noteAnswered(frameNumber);
        session->batcher_3_4.processCaptureResult_3_4(result);
    }
    // The last frame of a batch is done: whatever the batch still holds goes out now.
    if (frameCompleted) {
        session->batcher_3_4.finalFrameCompleted(frameNumber);
    }
}

void CameraDeviceSession::sNotify_3_4(const camera3_callback_ops* ops,
                                      const camera3_notify_msg* msg) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    if (msg == nullptr) {
        ALOGE("%s: null message", __func__);
        return;
    }
    // The stream is named by one of the session's records; a pointer that names none is an
    // unknown stream. The look-up takes no lock a configuration holds, so a device may notify
    // from inside configure_streams. The id comes from the session's index, never from the
    // record itself: a configuration running at the same time may erase the record.
    if (session->droppedAfterClose(session->notificationAfterCloseLogged, __func__,
                                   "notification")) {
        session->reportNotification(SessionDiagnosticReason::kAfterClose, msg);
        return;
    }
    V3_2::NotifyMsg hidlMsg;
    if (!session->convertNotification(msg, &hidlMsg)) {
        ALOGE("%s: unknown stream ID %d reports an error!", __func__, -1);
        session->reportNotification(SessionDiagnosticReason::kUnknownStream, msg);
        return;
    }
    if (!session->admitNotification(hidlMsg, __func__)) {
        return;
    }
    if (hidlMsg.type == V3_2::MsgType::ERROR) {
        switch (hidlMsg.msg.error.errorCode) {
            case V3_2::ErrorCode::ERROR_DEVICE:
            case V3_2::ErrorCode::ERROR_REQUEST:
            case V3_2::ErrorCode::ERROR_RESULT:
                session->eraseOverridesOfFrame(hidlMsg.msg.error.frameNumber);
                break;
            default:
                break;
        }
    }
    session->noteAnswered(hidlMsg.type == V3_2::MsgType::SHUTTER ? hidlMsg.msg.shutter.frameNumber
                                                                 : hidlMsg.msg.error.frameNumber);
    session->batcher_3_4.notify(hidlMsg);
}

}  // namespace android::hardware::camera::device::V3_4::implementation
