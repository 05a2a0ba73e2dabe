// SPDX-License-Identifier: Apache-2.0
// The request side of the version 3.2 session (CameraDeviceSession): capture requests, the
// request settings queue and the AE precapture-cancel override of old devices.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <errno.h>
#include <unistd.h>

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
    if (status != Status::OK) {
        drainRequestQueue();
    }
    if (status == Status::OK && numRequestProcessed > 1) {
        resultBatcher.registerBatch(requests[0].frameNumber, numRequestProcessed);
    }
    cb(status, numRequestProcessed);
    return Void();
}

void CameraDeviceSession::drainRequestQueue() {
    if (requestFmq == nullptr) {
        return;
    }
    // In pieces, so that a full queue costs no allocation.
    uint8_t scratch[4096];
    for (size_t left = requestFmq->availableToRead(); left > 0;) {
        const size_t piece = left < sizeof(scratch) ? left : sizeof(scratch);
        if (!requestFmq->read(scratch, piece)) {
            return;
        }
        left -= piece;
    }
}

Status CameraDeviceSession::admitRequestLocked(const CaptureRequest& request, uint64_t generation,
                                               ResultBatcher& batcher, hidl_vec<int>& fences,
                                               size_t numBufs, const char* caller) {
    const uint32_t frameNumber = request.frameNumber;
    auto refuse = [&]() {
        cleanupInflightFences(fences, numBufs);
        return Status::ILLEGAL_ARGUMENT;
    };
    if (generation != configGeneration.load()) {
        // The buffer pointers of the import may point at cache entries that are gone.
        ALOGE("%s: frame %u: streams were configured while the request was imported", caller,
              frameNumber);
        return refuse();
    }
    const size_t numOutputBufs = request.outputBuffers.size();
    for (size_t i = 0; i < numBufs; ++i) {
        const int streamId =
            i < numOutputBufs ? request.outputBuffers[i].streamId : request.inputBuffer.streamId;
        if (configuredStreams.count(streamId) == 0) {
            ALOGE("%s: frame %u: stream %d is not configured", caller, frameNumber, streamId);
            return refuse();
        }
        // Records are keyed by (stream, frame): a request naming a stream twice would
        // overwrite a record the device holds, and its undo would erase it.
        for (size_t j = 0; j < i; ++j) {
            const int other = j < numOutputBufs ? request.outputBuffers[j].streamId
                                                : request.inputBuffer.streamId;
            if (other == streamId) {
                ALOGE("%s: frame %u names stream %d twice or is still in flight", caller,
                      frameNumber, streamId);
                return refuse();
            }
        }
    }
    bool inFlight;
    {
        std::lock_guard<std::mutex> l(framesLock);
        inFlight = inflightFrames.find(frameNumber) != nullptr;
    }
    // A frame of a batch that still gathers is in flight too: the batch may have sent a
    // stream's buffers already, and a new buffer of that stream would be held for ever.
    if (inFlight || batcher.holdsGatheringBatchOf(frameNumber)) {
        ALOGE("%s: frame %u is still in flight", caller, frameNumber);
        return refuse();
    }
    return Status::OK;
}

void CameraDeviceSession::beginFrameLocked(uint32_t frameNumber, size_t numBufs) {
    std::lock_guard<std::mutex> l(framesLock);
    InflightFrame* frame = inflightFrames.insert(frameNumber);
    if (frame != nullptr) {
        frame->buffersOutstanding = static_cast<uint32_t>(numBufs);
    }
}

bool CameraDeviceSession::undoRequestLocked(const CaptureRequest& request, bool hasInputBuf,
                                            bool aeOverride, hidl_vec<int>& fences,
                                            const char* caller) {
    const uint32_t frameNumber = request.frameNumber;
    const size_t numOutputBufs = request.outputBuffers.size();
    const size_t numBufs = numOutputBufs + (hasInputBuf ? 1 : 0);
    bool answered;
    {
        std::lock_guard<std::mutex> l(framesLock);
        // A frame that is gone was completed by the device before it refused the request.
        const InflightFrame* frame = inflightFrames.find(frameNumber);
        answered = frame == nullptr || frame->answered;
        inflightFrames.erase(frameNumber);
    }
    if (aeOverride) {
        pendingAeCancelOverrides.erase(frameNumber);
    }
    if (!answered) {
        cleanupInflightFences(fences, numBufs);
        if (hasInputBuf) {
            pendingBuffers.erase(std::make_pair(request.inputBuffer.streamId, frameNumber));
        }
        for (const StreamBuffer& buffer : request.outputBuffers) {
            pendingBuffers.erase(std::make_pair(buffer.streamId, frameNumber));
        }
        return false;
    }
    // What went out stays out: a returned buffer took its fence with it, and nothing of it is
    // reported again as part of a failed request.
    ALOGE("%s: frame %u was answered by the device before it refused the request", caller,
          frameNumber);
    for (size_t i = 0; i < numBufs; ++i) {
        const int streamId =
            i < numOutputBufs ? request.outputBuffers[i].streamId : request.inputBuffer.streamId;
        if (pendingBuffers.erase(std::make_pair(streamId, frameNumber)) != 0 && i < fences.size() &&
            fences[i] >= 0) {
            ::close(fences[i]);
            fences[i] = -1;
        }
    }
    return true;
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
    const uint64_t generation = configurationGeneration();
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
        status =
            admitRequestLocked(request, generation, resultBatcher, allFences, numBufs, __func__);
        if (status != Status::OK) {
            return status;
        }
        beginFrameLocked(request.frameNumber, numBufs);
        if (hasInputBuf) {
            auto key = std::make_pair(request.inputBuffer.streamId, request.frameNumber);
            camera3_stream_buffer_t& record = pendingBuffers[key];
            record = {};
            convertFromHidl(allBufPtrs[numOutputBufs], request.inputBuffer.status,
                            &configuredStreams.find(request.inputBuffer.streamId)->second,
                            allFences[numOutputBufs], &record);
            halRequest.input_buffer = &record;
        }
        for (size_t i = 0; i < numOutputBufs; ++i) {
            const StreamBuffer& buffer = request.outputBuffers[i];
            auto key = std::make_pair(buffer.streamId, request.frameNumber);
            camera3_stream_buffer_t& record = pendingBuffers[key];
            record = {};
            convertFromHidl(allBufPtrs[i], buffer.status,
                            &configuredStreams.find(buffer.streamId)->second, allFences[i],
                            &record);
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
        bool answered;
        {
            Mutex::Autolock l(pendingLock);
            ALOGE("%s: HAL process_capture_request call failed!", __func__);
            answered =
                undoRequestLocked(request, hasInputBuf, aeCancelTriggerNeeded, allFences, __func__);
        }
        if (answered) {
            reportAnsweredThenRefused(request.frameNumber);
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
