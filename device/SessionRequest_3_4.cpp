// SPDX-License-Identifier: Apache-2.0
// Capture requests of the version 3.4 session (CameraDeviceSession): what the version adds to
// the request steps of the inherited session, per-physical-camera settings and the physical
// camera id of each stream a request names.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"
#include "platform/ScopeExit.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::convertFromHidl;
using V3_2::implementation::ReusedStorage;

Return<void> CameraDeviceSession::processCaptureRequest_3_4(
    const hidl_vec<V3_4::CaptureRequest>& requests,
    const hidl_vec<V3_2::BufferCache>& cachesToRemove,
    const V3_4::ICameraDeviceSession::processCaptureRequest_3_4_cb& cb) {
    updateBufferCaches(cachesToRemove);
    uint32_t numRequestProcessed = 0;
    // After a refusal the request queue is drained: the settings of the refused request and of
    // every later one would otherwise become the settings of the next call's requests.
    const Status status = processRequests(requests, &numRequestProcessed,
                                          [this](const V3_4::CaptureRequest& request) {
                                              return processOneCaptureRequest_3_4(request);
                                          });
    if (status == Status::OK && numRequestProcessed > 1) {
        const uint32_t firstFrame = requests[0].v3_2.frameNumber;
        batcher_3_4.registerBatch(firstFrame, numRequestProcessed);
        // A frame the device answered before the batch existed went out unbatched, and the
        // batch would wait for it for ever (its shutter among the batch's would never come).
        // Such a batch is retired at once: what it holds goes out, the rest directly.
        if (highestAnsweredFrame.load() >= static_cast<int64_t>(firstFrame)) {
            batcher_3_4.retireBatchOf(firstFrame);
        }
    }
    cb(status, numRequestProcessed);
    return Void();
}

Status CameraDeviceSession::processOneCaptureRequest_3_4(const V3_4::CaptureRequest& request) {
    Status status = initStatus();
    if (status != Status::OK) {
        ALOGE("%s: camera init failed or disconnected", __func__);
        return status;
    }
    if (!callbackSupports_3_4 && request.physicalCameraSettings.size() > 0) {
        ALOGE(
            "%s: trying to call processCaptureRequest_3_4 with physical camera id and V3.2 "
            "callback",
            __func__);
        return Status::INTERNAL_ERROR;
    }

    const V3_2::CaptureRequest& base = request.v3_2;
    camera3_capture_request_t halRequest{};
    // Everything this request needs on the way to the device lives in storage the request path
    // reuses, so that a steady stream of requests allocates nothing.
    ReusedStorage<RequestStorage>::Lease storage(requestStorage);
    RequestRecord& record = storage->record;
    // Runs last: the record's room stays for the next request.
    auto forget = camdev34::makeScopeExit([&record]() { record.reset(); });
    // Each stream record the request names carries its physical camera id, as configured (an
    // empty text for none). The look-up never adds an entry: the request path leaves the
    // stream table as it is.
    auto notePhysicalIds = [&]() REQUIRES(pendingLock) {
        const size_t numOutputBufs = base.outputBuffers.size();
        for (size_t i = 0; i < record.numBufs(); ++i) {
            const int streamId =
                i < numOutputBufs ? base.outputBuffers[i].streamId : base.inputBuffer.streamId;
            auto physical = physicalCameraIdOfStream.find(streamId);
            configuredStreams.find(streamId)->second.physical_camera_id =
                physical != physicalCameraIdOfStream.end() ? physical->second.c_str() : "";
        }
    };
    status = beginRequest(base, batcher_3_4, &storage->settings, &halRequest, &record, LOG_TAG,
                          __func__, notePhysicalIds);
    if (status != Status::OK) {
        return status;
    }
    // From here every way out undoes what was recorded, but the one after the device took it.
    const char* const caller = __func__;
    auto undo = camdev34::makeScopeExit([&]() { undoRequest(base, record, caller); });

    const size_t numPhysical = request.physicalCameraSettings.size();
    std::vector<const char*>& physcamIds = storage->physicalIds;
    std::vector<const camera_metadata_t*>& physcamSettings = storage->physicalPointers;
    std::vector<V3_2::implementation::SettingsBuffer>& physcamQueueBuffers =
        storage->physicalSettings;
    physcamIds.clear();
    physcamSettings.clear();
    if (numPhysical > 0) {
        physcamIds.reserve(numPhysical);
        physcamSettings.reserve(numPhysical);
        // One buffer a setting that comes through the queue, each keeping its room; the list
        // only grows, so the buffers already read stay where they are.
        if (physcamQueueBuffers.size() < numPhysical) {
            physcamQueueBuffers.resize(numPhysical);
        }
        size_t queueBuffersUsed = 0;
        for (const V3_4::PhysicalCameraSetting& setting : request.physicalCameraSettings) {
            const camera_metadata_t* settingsBuffer = nullptr;
            bool settingConverted = true;
            if (setting.fmqSettingsSize != 0) {
                V3_2::implementation::SettingsBuffer& queueBuffer =
                    physcamQueueBuffers[queueBuffersUsed++];
                if (!readSettingsFromQueue(setting.fmqSettingsSize, &queueBuffer)) {
                    ALOGE("%s: physical camera settings metadata couldn't be read from fmq!",
                          __func__);
                    ALOGE("%s: physical camera settings metadata is corrupt!", __func__);
                    return Status::ILLEGAL_ARGUMENT;
                }
                settingConverted = convertFromHidl(queueBuffer.view, &settingsBuffer);
            } else {
                settingConverted = convertFromHidl(setting.settings, &settingsBuffer);
            }
            physcamSettings.push_back(settingsBuffer);
            if (!settingConverted) {
                ALOGE("%s: physical camera settings metadata is corrupt!", __func__);
            } else if (awaitingFirstRequest && settingsBuffer == nullptr) {
                ALOGE("%s: Individual request settings must not be null for first request!",
                      __func__);
                settingConverted = false;
            }
            if (!settingConverted) {
                return Status::ILLEGAL_ARGUMENT;
            }
            physcamIds.push_back(setting.physicalCameraId.c_str());
        }
    }
    halRequest.num_physcam_settings = static_cast<uint32_t>(numPhysical);
    halRequest.physcam_id = numPhysical > 0 ? physcamIds.data() : nullptr;
    halRequest.physcam_settings = numPhysical > 0 ? physcamSettings.data() : nullptr;

    status = submitRequestToDevice(&halRequest, LOG_TAG, __func__);
    if (status == Status::OK) {
        undo.release();
    }
    return status;
}

}  // namespace android::hardware::camera::device::V3_4::implementation
