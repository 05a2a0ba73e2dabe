// SPDX-License-Identifier: Apache-2.0
// Capture requests of the version 3.4 session (CameraDeviceSession): settings from the
// request queue or inline, per-physical-camera settings, in-flight records and their undo.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <errno.h>

#include <log/log.h>

#include "device/CameraDeviceSession.h"
#include "helper/module/ScopedCameraTrace.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::AETriggerCancelOverride;
using V3_2::implementation::convertFromHidl;

// Feeds a call's requests to the legacy device one at a time, stops at the first refusal, and
// groups the results of a fully accepted multi-request call into a batch. Each request is checked
// and its buffers imported without pendingLock, recorded as in flight under it, and handed to the
// device after it is released. Once the records exist, a failure has to go through undo. Settings
// sent through the request queue carry only a size, so they must be read in order: the request's
// own, then each physical camera's.
Return<void> CameraDeviceSession::processCaptureRequest_3_4(
    const hidl_vec<V3_4::CaptureRequest>& requests,
    const hidl_vec<V3_2::BufferCache>& cachesToRemove,
    V3_4::ICameraDeviceSession::processCaptureRequest_3_4_cb cb) {
    updateBufferCaches(cachesToRemove);
    uint32_t numRequestProcessed = 0;
    Status status = Status::OK;
    // A refused request is not counted: if the second of three is refused, the callback gets 1. An
    // empty call answers OK with 0.
    for (; numRequestProcessed < requests.size(); ++numRequestProcessed) {
        status = processOneCaptureRequest_3_4(requests[numRequestProcessed]);
        if (status != Status::OK) {
            break;
        }
    }
    if (status != Status::OK) {
        // The settings of the refused request and of every later one would otherwise become
        // the settings of the next call's requests.
        drainRequestQueue();
    }
    if (status == Status::OK && numRequestProcessed > 1) {
        const uint32_t firstFrame = requests[0].v3_2.frameNumber;
        // Registering before reading highestAnsweredFrame matters: the other way round, an answer
        // arriving between the two steps would go unnoticed. Only the first frame and a count are
        // passed, so frames 10 to 13 go in as 10 and 4.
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

// The device receives pointers into this function's locals and into the request itself, so the
// settings and buffer arrays must outlive the process_capture_request call.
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

    camera3_capture_request_t halRequest{};
    halRequest.frame_number = request.v3_2.frameNumber;

    hidl_vec<uint8_t> settingsFmq;
    bool converted = true;
    // A non-zero size selects the queue, and the inline settings are then ignored.
    if (request.v3_2.fmqSettingsSize != 0) {
        if (!readSettingsFromQueue(request.v3_2.fmqSettingsSize, &settingsFmq)) {
            ALOGE("%s: capture request settings metadata couldn't be read from fmq!", __func__);
            converted = false;
        } else {
            converted = convertFromHidl(settingsFmq, &halRequest.settings);
        }
    } else {
        converted = convertFromHidl(request.v3_2.settings, &halRequest.settings);
    }
    if (!converted) {
        ALOGE("%s: capture request settings metadata is corrupt!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }
    // Null settings mean "repeat the previous ones", and before the first accepted request there
    // are none to repeat.
    if (awaitingFirstRequest && halRequest.settings == nullptr) {
        ALOGE("%s: capture request settings must not be null for first request!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }

    const V3_2::CaptureRequest& base = request.v3_2;
    // Both ids must be set: stream 3 with buffer id 0 still counts as no input.
    const bool hasInputBuf = base.inputBuffer.streamId != -1 && base.inputBuffer.bufferId != 0;
    const size_t numOutputBufs = base.outputBuffers.size();
    const size_t numBufs = numOutputBufs + (hasInputBuf ? 1 : 0);
    if (numOutputBufs == 0) {
        ALOGE("%s: capture request must have at least one output buffer!", __func__);
        return Status::ILLEGAL_ARGUMENT;
    }

    hidl_vec<buffer_handle_t*> allBufPtrs;
    hidl_vec<int> allFences;
    // Taken before the import, which runs without pendingLock, so that admission under the lock
    // can tell whether the streams were reconfigured meanwhile.
    const uint64_t generation = configurationGeneration();
    status = importRequest(base, allBufPtrs, allFences);
    if (status != Status::OK) {
        return status;
    }

    hidl_vec<camera3_stream_buffer_t> outHalBufs;
    outHalBufs.resize(numOutputBufs);
    helper::CameraMetadata overrideSettings;
    bool aeCancelTriggerNeeded = false;
    AETriggerCancelOverride triggerOverride{};
    const uint32_t frameNumber = base.frameNumber;

    // Undoes what the locked step below recorded, under pendingLock; a frame the device had
    // answered already is reported once the lock is released.
    const char* const caller = __func__;
    // Takes pendingLock itself, so it must be called with the lock released. It captures by
    // reference and therefore sees the value aeCancelTriggerNeeded has at the time of the call.
    auto undo = [&]() {
        bool answered;
        {
            Mutex::Autolock l(pendingLock);
            answered =
                undoRequestLocked(base, hasInputBuf, aeCancelTriggerNeeded, allFences, caller);
        }
        if (answered) {
            reportAnsweredThenRefused(frameNumber);
        }
    };
    // The physical camera id of a stream, as configured (an empty text for none). The
    // look-up never adds an entry: the request path leaves the stream table as it is.
    auto physicalIdOf = [&](int streamId) {
        // Needs pendingLock, which guards the map. The returned text belongs to the map entry and
        // is valid only as long as that entry is unchanged.
        auto it = physicalCameraIdOfStream.find(streamId);
        return it != physicalCameraIdOfStream.end() ? it->second.c_str() : "";
    };

    {
        Mutex::Autolock l(pendingLock);
        // A refusal here returns without undo, since nothing has been recorded yet.
        status = admitRequestLocked(base, generation, batcher_3_4, allFences, numBufs, __func__);
        if (status != Status::OK) {
            return status;
        }
        beginFrameLocked(frameNumber, numBufs);
        if (hasInputBuf) {
            const int streamId = base.inputBuffer.streamId;
            camera3_stream_buffer_t& record = pendingBuffers[std::make_pair(streamId, frameNumber)];
            record = {};
            Camera3Stream& stream = configuredStreams.find(streamId)->second;
            // The input buffer comes after the outputs in the imported arrays: with two outputs it
            // is at index 2.
            convertFromHidl(allBufPtrs[numOutputBufs], base.inputBuffer.status, &stream,
                            allFences[numOutputBufs], &record);
            stream.physical_camera_id = physicalIdOf(streamId);
            halRequest.input_buffer = &record;
        }
        for (size_t i = 0; i < numOutputBufs; ++i) {
            const int streamId = base.outputBuffers[i].streamId;
            camera3_stream_buffer_t& record = pendingBuffers[std::make_pair(streamId, frameNumber)];
            record = {};
            Camera3Stream& stream = configuredStreams.find(streamId)->second;
            convertFromHidl(allBufPtrs[i], base.outputBuffers[i].status, &stream, allFences[i],
                            &record);
            stream.physical_camera_id = physicalIdOf(streamId);
            // The device wants the outputs as one contiguous array, so each record is copied; the
            // input is passed as a pointer to its record.
            outHalBufs[i] = record;
        }
        halRequest.num_output_buffers = static_cast<uint32_t>(numOutputBufs);
        halRequest.output_buffers = outHalBufs.data();

        aeCancelTriggerNeeded =
            handleAePrecaptureCancelRequestLocked(halRequest, &overrideSettings, &triggerOverride);
        if (aeCancelTriggerNeeded) {
            pendingAeCancelOverrides[frameNumber] = triggerOverride;
            // Replaces the caller's settings with the edited copy, which stays locked while the
            // device may read it. Each later exit must unlock it.
            halRequest.settings = overrideSettings.getAndLock();
        }
    }

    const size_t numPhysical = request.physicalCameraSettings.size();
    std::vector<const char*> physcamIds;
    std::vector<const camera_metadata_t*> physcamSettings;
    std::vector<hidl_vec<uint8_t>> physcamQueueBuffers;
    if (numPhysical > 0) {
        physcamIds.reserve(numPhysical);
        physcamSettings.reserve(numPhysical);
        // Reserving up front keeps these buffers from being relocated while physcamSettings points
        // into them.
        physcamQueueBuffers.reserve(numPhysical);
        for (const V3_4::PhysicalCameraSetting& setting : request.physicalCameraSettings) {
            const camera_metadata_t* settingsBuffer = nullptr;
            bool settingConverted = true;
            if (setting.fmqSettingsSize != 0) {
                physcamQueueBuffers.emplace_back();
                if (!readSettingsFromQueue(setting.fmqSettingsSize, &physcamQueueBuffers.back())) {
                    ALOGE("%s: physical camera settings metadata couldn't be read from fmq!",
                          __func__);
                    ALOGE("%s: physical camera settings metadata is corrupt!", __func__);
                    // The request is already recorded as in flight, so returning without undo
                    // would leave a frame pending that the device never received.
                    undo();
                    if (aeCancelTriggerNeeded) {
                        overrideSettings.unlock(halRequest.settings);
                    }
                    return Status::ILLEGAL_ARGUMENT;
                }
                settingConverted = convertFromHidl(physcamQueueBuffers.back(), &settingsBuffer);
            } else {
                settingConverted = convertFromHidl(setting.settings, &settingsBuffer);
            }
            physcamSettings.push_back(settingsBuffer);
            if (!settingConverted) {
                ALOGE("%s: physical camera settings metadata is corrupt!", __func__);
            } else if (awaitingFirstRequest && settingsBuffer == nullptr) {
                ALOGE("%s: Individual request settings must not be null for first request!",
                      __func__);
                // Reuses the failure path below, so a null first setting is undone just like a
                // corrupt one.
                settingConverted = false;
            }
            if (!settingConverted) {
                undo();
                if (aeCancelTriggerNeeded) {
                    overrideSettings.unlock(halRequest.settings);
                }
                return Status::ILLEGAL_ARGUMENT;
            }
            // Ids and settings are parallel arrays: entry i of one belongs to entry i of the
            // other. The text is borrowed from the request.
            physcamIds.push_back(setting.physicalCameraId.c_str());
        }
    }
    halRequest.num_physcam_settings = static_cast<uint32_t>(numPhysical);
    halRequest.physcam_id = numPhysical > 0 ? physcamIds.data() : nullptr;
    halRequest.physcam_settings = numPhysical > 0 ? physcamSettings.data() : nullptr;

    int ret;
    {
        common::helper::ScopedCameraTrace trace("camera3->process_capture_request");
        // Called without pendingLock, as the device may answer from its own threads before this
        // returns. That is also why the records are written beforehand.
        ret = halDevice->ops->process_capture_request(halDevice, &halRequest);
    }
    if (aeCancelTriggerNeeded) {
        // Done on success and failure alike, before the result is examined.
        overrideSettings.unlock(halRequest.settings);
    }
    if (ret != 0) {
        ALOGE("%s: HAL process_capture_request call failed!", __func__);
        undo();
        // Only -EINVAL blames the request; another error, such as -ENODEV, becomes INTERNAL_ERROR.
        return ret == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
    }
    // Cleared only after the device accepts, so when a first request is refused the next one must
    // still carry settings.
    awaitingFirstRequest = false;
    return Status::OK;
}

}  // namespace android::hardware::camera::device::V3_4::implementation
