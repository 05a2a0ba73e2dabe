// SPDX-License-Identifier: Apache-2.0
// Stream configuration of the version 3.4 session (CameraDeviceSession): streams with
// physical camera ids and session parameters, and the conversions of streams.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <log/log.h>

#include "device/CameraDeviceSession.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::convertFromHidl;

namespace {

// The version 3.2 part of each requested stream, which the shared configuration steps take.
std::vector<const V3_2::Stream*> requestedStreams(const V3_4::StreamConfiguration& requested) {
    // The list holds pointers into the caller's configuration rather than copies, so it must not
    // outlive that configuration. Entry i stands for requested stream i.
    std::vector<const V3_2::Stream*> streams;
    streams.reserve(requested.streams.size());
    for (const V3_4::Stream& stream : requested.streams) {
        streams.push_back(&stream.v3_2);
    }
    return streams;
}

}  // namespace

// Enters the shared path with a configuration counter of 0 and with format and data space checked,
// so a stream already configured has to come back with the same two values.
Return<void> CameraDeviceSession::configureStreams_3_4(
    const V3_4::StreamConfiguration& requested,
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb) {
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb callback = cb;
    configureStreams_3_4_Impl(requested, callback, 0, true);
    return Void();
}

// Calls cb exactly once on every way out: with the refusal, with the admission status, or with the
// outcome of the configuration. The stream list handed back is empty unless the status is OK.
void CameraDeviceSession::configureStreams_3_4_Impl(
    const V3_4::StreamConfiguration& requested,
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb, uint32_t streamConfigCounter,
    bool verifyFormatAndDataSpace) {
    const Status initialStatus = initStatus();
    V3_4::HalStreamConfiguration outStreams;

    // This check comes before initialStatus is looked at, so a physical camera id with an older
    // callback gives INTERNAL_ERROR whatever state the session is in. Streams with an empty id
    // pass.
    if (!callbackSupports_3_4) {
        for (const V3_4::Stream& stream : requested.streams) {
            if (stream.physicalCameraId.size() > 0) {
                ALOGE(
                    "%s: trying to configureStreams with physical camera id with V3.2 "
                    "callback",
                    __func__);
                cb(Status::INTERNAL_ERROR, outStreams);
                return;
            }
        }
    }

    // Taken before configureLock_3_4; both stay held until the method returns, so the final cb
    // runs under them.
    Mutex::Autolock pending(pendingLock);
    const RequestedStreams requestedList = requestedStreams(requested);
    const Status admitted =
        admitConfigurationLocked(requestedList, initialStatus, LOG_TAG, __func__);
    if (admitted != Status::OK) {
        cb(admitted, outStreams);
        return;
    }

    const camera_metadata_t* paramBuffer = nullptr;
    if (requested.sessionParams.size() > 0 &&
        !V3_2::implementation::convertFromHidl(requested.sessionParams, &paramBuffer)) {
        // Not a failure of the call: the device is simply given no session parameters.
        paramBuffer = nullptr;
    }

    Mutex::Autolock configure(configureLock_3_4);
    // Stored before the streams are checked, so the counter moves on even when the configuration
    // then fails.
    lastConfigCounter = streamConfigCounter;
    // Requests imported from here on see the new streams; those imported before are refused.
    bumpConfigurationGenerationLocked();
    camera3_stream_configuration_t stream_list{};
    stream_list.session_parameters = paramBuffer;
    hidl_vec<camera3_stream_t*> streams;
    // Stays as it is when preparation refuses a stream; the configuration is then not run at all.
    Status status = Status::INTERNAL_ERROR;
    if (preProcessConfigurationLocked_3_4(requested, verifyFormatAndDataSpace, &stream_list,
                                          &streams)) {
        status = runConfigurationLocked(requestedList, batcher_3_4, &stream_list);
        if (status == Status::OK) {
            // Converted only after the run, because a camera3 device writes its usage and
            // max_buffers into the stream records while it configures.
            convertToHidl(stream_list, &outStreams);
        }
    }
    cb(status, outStreams);
}

// Turns the request into the list of records the device works on, creating a record for a new
// stream id and updating a known one in place. It stops at the first stream that conflicts with
// its record and returns false. The caller holds pendingLock and configureLock_3_4.
bool CameraDeviceSession::preProcessConfigurationLocked_3_4(
    const V3_4::StreamConfiguration& requested, bool verifyFormatAndDataSpace,
    camera3_stream_configuration_t* stream_list, hidl_vec<camera3_stream_t*>* streams) {
    if (!initStreamList(static_cast<uint32_t>(requested.operationMode), requested.streams.size(),
                        stream_list, streams)) {
        return false;
    }

    bool ok = true;
    for (size_t i = 0; i < requested.streams.size() && ok; ++i) {
        const V3_4::Stream& stream = requested.streams[i];
        const int id = stream.v3_2.id;
        auto record = configuredStreams.find(id);
        if (record == configuredStreams.end()) {
            Camera3Stream fresh{};
            convertFromHidl(stream, &fresh);
            record = configuredStreams.emplace(id, fresh).first;
            // This copy is also what a later configuration compares the requested id against.
            physicalCameraIdOfStream[id] = stream.physicalCameraId;
            record->second.data_space = mapToLegacyDataspace(record->second.data_space);
            streamBufferCaches.emplace(id, std::unordered_map<uint64_t, buffer_handle_t>());
        } else {
            Camera3Stream& existing = record->second;
            auto physical = physicalCameraIdOfStream.find(id);
            // A stream without an entry counts as having an empty id. The conditional yields a
            // temporary string, which the reference keeps alive to the end of the block.
            const std::string& knownPhysicalId =
                physical != physicalCameraIdOfStream.end() ? physical->second : std::string();
            // Records of new streams hold the mapped legacy value, so the request is mapped too;
            // otherwise repeating an identical stream could look like a change.
            const int32_t mappedDataSpace =
                mapToLegacyDataspace(static_cast<int32_t>(stream.v3_2.dataSpace));
            // Type, size and physical camera id are fixed for as long as an id is configured. For
            // example, stream 3 recorded at 1920x1080 and requested again at 1280x720 is refused.
            // Rotation and usage are left out because they may change.
            const bool changed = existing.stream_type != static_cast<int>(stream.v3_2.streamType) ||
                                 existing.width != stream.v3_2.width ||
                                 existing.height != stream.v3_2.height ||
                                 knownPhysicalId != std::string(stream.physicalCameraId) ||
                                 (verifyFormatAndDataSpace &&
                                  (existing.format != static_cast<int>(stream.v3_2.format) ||
                                   existing.data_space != mappedDataSpace));
            if (changed) {
                ALOGE("%s: stream %d configuration changed!", __func__, id);
                ok = false;
                break;
            }
            // With the check off, a differing format or data space is not a conflict: the record
            // takes over the requested values.
            if (!verifyFormatAndDataSpace) {
                existing.format = static_cast<int>(stream.v3_2.format);
                existing.data_space = static_cast<int32_t>(stream.v3_2.dataSpace);
            }
            existing.rotation = static_cast<int>(stream.v3_2.rotation);
            // Set again each time, since the device may have overwritten the record's usage in an
            // earlier configuration.
            existing.usage = static_cast<uint32_t>(stream.v3_2.usage);
        }
        // The record points at the session's own copy of the id, which stays while the stream
        // is configured; an empty id gives an empty string, never null.
        record->second.physical_camera_id = physicalCameraIdOfStream[id].c_str();
        (*streams)[i] = &record->second;
    }
    // Needed on refusal as well: streams ahead of the conflicting one may already have been added
    // to the table.
    refreshStreamIndexLocked();
    if (!ok) {
        return false;
    }
    // Reached only once every stream is accepted, so a refused request costs no stream its
    // buffers.
    releaseBuffersOfDroppedStreamsLocked(requestedStreams(requested));
    return true;
}

void CameraDeviceSession::postProcessConfigurationLocked_3_4(
    const V3_4::StreamConfiguration& requested) {
    // The temporary list lives until the call returns, which is as long as its pointers are
    // needed.
    postProcessConfigurationLocked(requestedStreams(requested), batcher_3_4);
}

void CameraDeviceSession::postProcessConfigurationFailureLocked_3_4(
    const V3_4::StreamConfiguration& requested) {
    postProcessConfigurationFailureLocked(requestedStreams(requested));
}

void convertFromHidl(const V3_4::Stream& src, Camera3Stream* dst) {
    V3_2::implementation::convertFromHidl(src.v3_2, dst);
    // Left null rather than pointed at the request's string, which belongs to the caller;
    // preparation then sets it to the session's own copy.
    dst->physical_camera_id = nullptr;
}

void convertToHidl(const Camera3Stream* src, V3_4::HalStream* dst) {
    V3_3::implementation::convertToHidl(src, &dst->v3_3);
    dst->physicalCameraId = src->physical_camera_id;
}

void convertToHidl(const camera3_stream_configuration_t& src, V3_4::HalStreamConfiguration* dst) {
    dst->streams.resize(src.num_streams);
    for (uint32_t i = 0; i < src.num_streams; ++i) {
        // The cast down holds because preparation fills the list with pointers to Camera3Stream
        // records. Output i describes stream i, in the order requested.
        convertToHidl(static_cast<const Camera3Stream*>(src.streams[i]), &dst->streams[i]);
    }
}

}  // namespace android::hardware::camera::device::V3_4::implementation
