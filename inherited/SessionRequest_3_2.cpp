// SPDX-License-Identifier: Apache-2.0
// The request side of the version 3.2 session (CameraDeviceSession): capture requests and the
// request steps every version takes (settings, import, in-flight records and their undo, the
// device call), the request settings queue and the AE precapture-cancel override of old
// devices.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <errno.h>
#include <unistd.h>

#include <new>

#include <log/log.h>

#include "helper/module/ScopedCameraTrace.h"
#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/Conversions.h"
#include "platform/ScopeExit.h"

namespace android::hardware::camera::device::V3_2::implementation {

bool SettingsBuffer::reserve(size_t size) {
    if (size <= capacity) {
        return true;
    }
    // Not zero-filled: the queue's bytes overwrite every one that is used.
    const size_t count = (size + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    std::unique_ptr<uint64_t[]> fresh(new (std::nothrow) uint64_t[count]);
    if (fresh == nullptr) {
        return false;
    }
    view.setToExternal(nullptr, 0);
    words = std::move(fresh);
    capacity = count * sizeof(uint64_t);
    return true;
}

bool CameraDeviceSession::readSettingsFromQueue(uint64_t size, SettingsBuffer* buffer) {
    // A size from the framework is checked against what the queue really holds before
    // anything is allocated for it.
    buffer->view.setToExternal(nullptr, 0);
    if (requestFmq == nullptr || size > requestFmq->availableToRead() ||
        !buffer->reserve(static_cast<size_t>(size))) {
        return false;
    }
    if (!requestFmq->read(buffer->data(), static_cast<size_t>(size))) {
        return false;
    }
    buffer->view.setToExternal(buffer->data(), static_cast<size_t>(size));
    return true;
}

Return<void> CameraDeviceSession::processCaptureRequest(
    const hidl_vec<CaptureRequest>& requests, const hidl_vec<BufferCache>& cachesToRemove,
    ICameraDeviceSession::processCaptureRequest_cb cb) {
    updateBufferCaches(cachesToRemove);
    uint32_t numRequestProcessed = 0;
    const Status status = processRequests(
        requests, &numRequestProcessed,
        [this](const CaptureRequest& request) { return processOneCaptureRequest(request); });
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
    // A frame of a batch that still gathers is in flight too: the batch may have sent a
    // stream's buffers already, and a new buffer of that stream would be held for ever. The
    // last check records the frame when it passes.
    if (batcher.holdsGatheringBatchOf(frameNumber) || !beginFrameLocked(frameNumber, numBufs)) {
        ALOGE("%s: frame %u is still in flight", caller, frameNumber);
        return refuse();
    }
    return Status::OK;
}

bool CameraDeviceSession::beginFrameLocked(uint32_t frameNumber, size_t numBufs) {
    camdev34::MutexLock l(framesLock);
    InflightFrame* frame = inflightFrames.insert(frameNumber);
    if (frame == nullptr) {
        return false;
    }
    frame->buffersOutstanding = static_cast<uint32_t>(numBufs);
    return true;
}

bool CameraDeviceSession::undoRequestLocked(const CaptureRequest& request, bool hasInputBuf,
                                            bool aeOverride, hidl_vec<int>& fences,
                                            const char* caller) {
    const uint32_t frameNumber = request.frameNumber;
    const size_t numOutputBufs = request.outputBuffers.size();
    const size_t numBufs = numOutputBufs + (hasInputBuf ? 1 : 0);
    bool answered;
    {
        camdev34::MutexLock l(framesLock);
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
            pendingBuffers.erase(request.inputBuffer.streamId, frameNumber);
        }
        for (const StreamBuffer& buffer : request.outputBuffers) {
            pendingBuffers.erase(buffer.streamId, frameNumber);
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
        if (pendingBuffers.erase(streamId, frameNumber) != 0 && i < fences.size() &&
            fences[i] >= 0) {
            ::close(fences[i]);
            fences[i] = -1;
        }
    }
    return true;
}

Status CameraDeviceSession::readRequestSettings(const CaptureRequest& request,
                                                SettingsBuffer* queueBuffer,
                                                const camera_metadata_t** settings, const char* tag,
                                                const char* caller) {
    bool converted = true;
    if (request.fmqSettingsSize != 0) {
        if (!readSettingsFromQueue(request.fmqSettingsSize, queueBuffer)) {
            ALOG(LOG_ERROR, tag, "%s: capture request settings metadata couldn't be read from fmq!",
                 caller);
            converted = false;
        } else {
            converted = convertFromHidl(queueBuffer->view, settings);
        }
    } else {
        converted = convertFromHidl(request.settings, settings);
    }
    if (!converted) {
        ALOG(LOG_ERROR, tag, "%s: capture request settings metadata is corrupt!", caller);
        return Status::ILLEGAL_ARGUMENT;
    }
    if (awaitingFirstRequest && *settings == nullptr) {
        ALOG(LOG_ERROR, tag, "%s: capture request settings must not be null for first request!",
             caller);
        return Status::ILLEGAL_ARGUMENT;
    }
    return Status::OK;
}

Status CameraDeviceSession::importRequestBuffers(const CaptureRequest& request,
                                                 RequestRecord* record, const char* tag,
                                                 const char* caller) {
    record->hasInputBuf = request.inputBuffer.streamId != -1 && request.inputBuffer.bufferId != 0;
    if (request.outputBuffers.size() == 0) {
        ALOG(LOG_ERROR, tag, "%s: capture request must have at least one output buffer!", caller);
        return Status::ILLEGAL_ARGUMENT;
    }
    // Taken before the import: a configuration that runs meanwhile makes the import stale.
    record->generation = configurationGeneration();
    return importRequest(request, record->bufPtrs, record->fences);
}

Status CameraDeviceSession::recordRequestLocked(const CaptureRequest& request,
                                                ResultBatcher& batcher, RequestRecord* record,
                                                camera3_capture_request_t* halRequest,
                                                const char* caller) {
    const uint32_t frameNumber = request.frameNumber;
    const size_t numOutputBufs = request.outputBuffers.size();
    const size_t numBufs = record->numBufs();
    hidl_vec<int>& fences = record->fences;
    Status status =
        admitRequestLocked(request, record->generation, batcher, fences, numBufs, caller);
    if (status != Status::OK) {
        return status;
    }
    // Each pending record carries the buffer id, so that the result names the buffer without
    // searching the stream's cache. The device gets copies: the records move as others come
    // and go.
    if (record->hasInputBuf) {
        const StreamBuffer& buffer = request.inputBuffer;
        PendingBuffer& pending = pendingBuffers.insert(buffer.streamId, frameNumber);
        pending.bufferId = buffer.bufferId;
        convertFromHidl(record->bufPtrs[numOutputBufs], buffer.status,
                        &configuredStreams.find(buffer.streamId)->second, fences[numOutputBufs],
                        &pending.buffer);
        record->inHalBuf = pending.buffer;
        halRequest->input_buffer = &record->inHalBuf;
    }
    record->outHalBufs.resize(numOutputBufs);
    for (size_t i = 0; i < numOutputBufs; ++i) {
        const StreamBuffer& buffer = request.outputBuffers[i];
        // Built once, then stored into both places (rather than copied from one to the other).
        camera3_stream_buffer_t halBuffer;
        convertFromHidl(record->bufPtrs[i], buffer.status,
                        &configuredStreams.find(buffer.streamId)->second, fences[i], &halBuffer);
        PendingBuffer& pending = pendingBuffers.insert(buffer.streamId, frameNumber);
        pending.bufferId = buffer.bufferId;
        pending.buffer = halBuffer;
        record->outHalBufs[i] = halBuffer;
    }
    halRequest->num_output_buffers = static_cast<uint32_t>(numOutputBufs);
    halRequest->output_buffers = record->outHalBufs.data();

    AETriggerCancelOverride triggerOverride{};
    record->aeOverride = handleAePrecaptureCancelRequestLocked(
        *halRequest, &record->overrideSettings, &triggerOverride);
    if (record->aeOverride) {
        pendingAeCancelOverrides[frameNumber] = triggerOverride;
        record->lockedOverride = record->overrideSettings.getAndLock();
        halRequest->settings = record->lockedOverride;
    }
    return Status::OK;
}

void CameraDeviceSession::undoRequest(const CaptureRequest& request, RequestRecord& record,
                                      const char* caller) {
    bool answered;
    {
        Mutex::Autolock l(pendingLock);
        answered = undoRequestLocked(request, record.hasInputBuf, record.aeOverride, record.fences,
                                     caller);
    }
    // Reported without the lock: the observer may call back into the session.
    if (answered) {
        reportAnsweredThenRefused(request.frameNumber);
    }
}

Status CameraDeviceSession::submitRequestToDevice(camera3_capture_request_t* halRequest,
                                                  const char* tag, const char* caller) {
    int res;
    {
        helper::ScopedCameraTrace trace("camera3->process_capture_request");
        res = halDevice->ops->process_capture_request(halDevice, halRequest);
    }
    if (res != 0) {
        ALOG(LOG_ERROR, tag, "%s: HAL process_capture_request call failed!", caller);
        return res == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
    }
    awaitingFirstRequest = false;
    return Status::OK;
}

Status CameraDeviceSession::processOneCaptureRequest(const CaptureRequest& request) {
    Status status = initStatus();
    if (status != Status::OK) {
        ALOGE("%s: camera init failed or disconnected", __func__);
        return status;
    }
    camera3_capture_request_t halRequest{};
    ReusedStorage<RequestStorage>::Lease storage(requestStorage);
    RequestRecord& record = storage->record;
    // Runs last: the record's room stays for the next request.
    auto forget = camdev34::makeScopeExit([&record]() { record.reset(); });
    status = beginRequest(request, resultBatcher, &storage->settings, &halRequest, &record, LOG_TAG,
                          __func__, []() {});
    if (status != Status::OK) {
        return status;
    }
    // From here every way out undoes what was recorded, but the one after the device took it.
    const char* const caller = __func__;
    auto undo = camdev34::makeScopeExit([&]() { undoRequest(request, record, caller); });
    status = submitRequestToDevice(&halRequest, LOG_TAG, __func__);
    if (status == Status::OK) {
        undo.release();
    }
    return status;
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
