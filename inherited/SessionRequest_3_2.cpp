// SPDX-License-Identifier: Apache-2.0
// The request side of the version 3.2 session (CameraDeviceSession): capture requests, the
// request settings queue and the AE precapture-cancel override of old devices.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <errno.h>

#include <log/log.h>

#include "helper/module/ScopedCameraTrace.h"
#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/Conversions.h"

namespace android::hardware::camera::device::V3_2::implementation {

bool CameraDeviceSession::readSettingsFromQueue(uint64_t size, hidl_vec<uint8_t>* buffer) {
    // A size from the framework is checked against what the queue really holds before
    // anything is allocated for it.
    if (requestFmq == nullptr || size > requestFmq->availableToRead()) {
        return false;
    }
    buffer->resize(static_cast<size_t>(size));
    return requestFmq->read(buffer->data(), buffer->size());
}

Return<void> CameraDeviceSession::processCaptureRequest(
    const hidl_vec<CaptureRequest>& requests, const hidl_vec<BufferCache>& cachesToRemove,
    ICameraDeviceSession::processCaptureRequest_cb cb) {
    updateBufferCaches(cachesToRemove);
    uint32_t numRequestProcessed = 0;
    Status status = Status::OK;
    for (; numRequestProcessed < requests.size(); ++numRequestProcessed) {
        status = processOneCaptureRequest(requests[numRequestProcessed]);
        if (status != Status::OK) {
            break;
        }
    }
    if (status == Status::OK && numRequestProcessed > 1) {
        resultBatcher.registerBatch(requests[0].frameNumber, numRequestProcessed);
    }
    cb(status, numRequestProcessed);
    return Void();
}

Status CameraDeviceSession::processOneCaptureRequest(const CaptureRequest& request) {
    Status status = initStatus();
    if (status != Status::OK) {
        ALOGE("%s: camera init failed or disconnected", __func__);
        return status;
    }
    camera3_capture_request_t halRequest{};
    halRequest.frame_number = request.frameNumber;

    hidl_vec<uint8_t> settingsFmq;
    bool converted = true;
    if (request.fmqSettingsSize != 0) {
        if (!readSettingsFromQueue(request.fmqSettingsSize, &settingsFmq)) {
            ALOGE("%s: capture request settings metadata couldn't be read from fmq!", __func__);
            converted = false;
        } else {
            converted = convertFromHidl(settingsFmq, &halRequest.settings);
        }
    } else {
        converted = convertFromHidl(request.settings, &halRequest.settings);
    }
    if (!converted) {
        ALOGE("%s: capture request settings metadata is corrupt!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }
    if (awaitingFirstRequest && halRequest.settings == nullptr) {
        ALOGE("%s: capture request settings must not be null for first request!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }

    const bool hasInputBuf =
        request.inputBuffer.streamId != -1 && request.inputBuffer.bufferId != 0;
    const size_t numOutputBufs = request.outputBuffers.size();
    const size_t numBufs = numOutputBufs + (hasInputBuf ? 1 : 0);
    if (numOutputBufs == 0) {
        ALOGE("%s: capture request must have at least one output buffer!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }

    hidl_vec<buffer_handle_t*> allBufPtrs;
    hidl_vec<int> allFences;
    status = importRequest(request, allBufPtrs, allFences);
    if (status != Status::OK) {
        return status;
    }

    std::vector<camera3_stream_buffer_t> outHalBufs(numOutputBufs);
    helper::CameraMetadata overrideSettings;
    bool aeCancelTriggerNeeded = false;
    AETriggerCancelOverride triggerOverride{};
    {
        Mutex::Autolock l(pendingLock);
        // One record per (stream, frame): a request naming a stream twice, or a frame still
        // in flight, would overwrite records the device holds.
        std::vector<std::pair<int, uint32_t>> keys;
        for (const StreamBuffer& buffer : request.outputBuffers) {
            keys.emplace_back(buffer.streamId, request.frameNumber);
        }
        if (hasInputBuf) {
            keys.emplace_back(request.inputBuffer.streamId, request.frameNumber);
        }
        for (size_t i = 0; i < keys.size(); ++i) {
            bool repeated = pendingBuffers.count(keys[i]) != 0;
            for (size_t j = 0; j < i && !repeated; ++j) {
                repeated = keys[j] == keys[i];
            }
            if (repeated) {
                ALOGE("%s: frame %u names stream %d twice or is still in flight", __func__,
                      request.frameNumber, keys[i].first);
                cleanupInflightFences(allFences, numBufs);
                return Status::ILLEGAL_ARGUMENT;
            }
        }
        if (hasInputBuf) {
            auto key = std::make_pair(request.inputBuffer.streamId, request.frameNumber);
            camera3_stream_buffer_t& record = pendingBuffers[key];
            record = {};
            convertFromHidl(allBufPtrs[numOutputBufs], request.inputBuffer.status,
                            &configuredStreams[request.inputBuffer.streamId],
                            allFences[numOutputBufs], &record);
            halRequest.input_buffer = &record;
        }
        for (size_t i = 0; i < numOutputBufs; ++i) {
            const StreamBuffer& buffer = request.outputBuffers[i];
            auto key = std::make_pair(buffer.streamId, request.frameNumber);
            camera3_stream_buffer_t& record = pendingBuffers[key];
            record = {};
            convertFromHidl(allBufPtrs[i], buffer.status, &configuredStreams[buffer.streamId],
                            allFences[i], &record);
            outHalBufs[i] = record;
        }
        halRequest.num_output_buffers = static_cast<uint32_t>(numOutputBufs);
        halRequest.output_buffers = outHalBufs.data();

        aeCancelTriggerNeeded =
            handleAePrecaptureCancelRequestLocked(halRequest, &overrideSettings, &triggerOverride);
        if (aeCancelTriggerNeeded) {
            pendingAeCancelOverrides[request.frameNumber] = triggerOverride;
            halRequest.settings = overrideSettings.getAndLock();
        }
    }

    int res;
    {
        helper::ScopedCameraTrace trace("camera3->process_capture_request");
        res = halDevice->ops->process_capture_request(halDevice, &halRequest);
    }
    if (aeCancelTriggerNeeded) {
        overrideSettings.unlock(halRequest.settings);
    }
    if (res != 0) {
        Mutex::Autolock l(pendingLock);
        ALOGE("%s: HAL process_capture_request call failed!", __func__);
        cleanupInflightFences(allFences, numBufs);
        if (hasInputBuf) {
            pendingBuffers.erase(std::make_pair(request.inputBuffer.streamId, request.frameNumber));
        }
        for (const StreamBuffer& buffer : request.outputBuffers) {
            pendingBuffers.erase(std::make_pair(buffer.streamId, request.frameNumber));
        }
        if (aeCancelTriggerNeeded) {
            pendingAeCancelOverrides.erase(request.frameNumber);
        }
        return res == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
    }
    awaitingFirstRequest = false;
    return Status::OK;
}

bool CameraDeviceSession::handleAePrecaptureCancelRequestLocked(
    const camera3_capture_request_t& halRequest, helper::CameraMetadata* settings,
    AETriggerCancelOverride* override) {
    if (!aePrecaptureCancelOverride || halRequest.settings == nullptr) {
        return false;
    }
    camera_metadata_ro_entry_t trigger{};
    if (find_camera_metadata_ro_entry(halRequest.settings, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER,
                                      &trigger) != 0 ||
        trigger.count == 0 || trigger.type != TYPE_BYTE ||
        trigger.data.u8[0] != ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL) {
        return false;
    }
    // An old device has no cancel: an AE lock with an idle trigger ends the precapture
    // sequence the same way. The result shows the framework what it asked for.
    *settings = halRequest.settings;
    camera_metadata_entry_t lock = settings->find(ANDROID_CONTROL_AE_LOCK);
    override->applyAeLock = 1;
    override->aeLock = (lock.count > 0 && lock.type == TYPE_BYTE)
                           ? lock.data.u8[0]
                           : static_cast<uint8_t>(ANDROID_CONTROL_AE_LOCK_OFF);
    override->applyAePrecaptureTrigger = 1;
    override->aePrecaptureTrigger = ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL;
    const uint8_t aeLock = ANDROID_CONTROL_AE_LOCK_ON;
    const uint8_t idle = ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE;
    if (settings->update(ANDROID_CONTROL_AE_LOCK, &aeLock, 1) != OK ||
        settings->update(ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, &idle, 1) != OK) {
        ALOGE("%s: cannot override the AE precapture cancel of frame %u", __func__,
              halRequest.frame_number);
        settings->clear();
        return false;
    }
    return true;
}

void CameraDeviceSession::overrideResultForPrecaptureCancelLocked(
    const AETriggerCancelOverride& override, helper::CameraMetadata* settings) {
    if (override.applyAeLock && settings->exists(ANDROID_CONTROL_AE_LOCK)) {
        settings->update(ANDROID_CONTROL_AE_LOCK, &override.aeLock, 1);
    }
    if (override.applyAePrecaptureTrigger &&
        settings->exists(ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER)) {
        settings->update(ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, &override.aePrecaptureTrigger, 1);
    }
}

}  // namespace android::hardware::camera::device::V3_2::implementation
