// SPDX-License-Identifier: Apache-2.0
// Stream configuration of the version 3.2 session (CameraDeviceSession), which the version
// 3.3 entry point shares: the stream table, the device call and the buffers of dropped
// streams.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <log/log.h>

#include "helper/module/ScopedCameraTrace.h"
#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/Conversions.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

constexpr uint64_t kVideoEncoderUsage = static_cast<uint64_t>(BufferUsage::VIDEO_ENCODER);

bool isRequested(const StreamConfiguration& requested, int id) {
    for (const Stream& stream : requested.streams) {
        if (stream.id == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

Return<void> CameraDeviceSession::configureStreams(const StreamConfiguration& requested,
                                                   ICameraDeviceSession::configureStreams_cb cb) {
    Mutex::Autolock l(pendingLock);
    camera3_stream_configuration_t stream_list{};
    hidl_vec<camera3_stream_t*> streams;
    HalStreamConfiguration out;
    Status status = configureStreamsLocked(requested, &stream_list, &streams);
    if (status == Status::OK) {
        out.streams.resize(stream_list.num_streams);
        for (uint32_t i = 0; i < stream_list.num_streams; ++i) {
            convertToHidl(static_cast<Camera3Stream*>(stream_list.streams[i]), &out.streams[i]);
        }
    }
    cb(status, out);
    return Void();
}

Status CameraDeviceSession::configureStreamsLocked(const StreamConfiguration& requested,
                                                   camera3_stream_configuration_t* stream_list,
                                                   hidl_vec<camera3_stream_t*>* streams) {
    Status status = initStatus();
    if (!pendingBuffers.empty() || !pendingAeCancelOverrides.empty() ||
        !pendingRawBoostOverrides.empty()) {
        ALOGE("%s: trying to configureStreams while there are still %zu inflight buffers!",
              __func__, pendingBuffers.size());
        return Status::INTERNAL_ERROR;
    }
    if (status != Status::OK) {
        return status;
    }
    for (size_t i = 0; i < requested.streams.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (requested.streams[i].id == requested.streams[j].id) {
                ALOGE("%s: stream %d is listed twice", __func__, requested.streams[i].id);
                return Status::ILLEGAL_ARGUMENT;
            }
        }
    }
    // Requests imported from here on see the new streams; those imported before are refused.
    bumpConfigurationGenerationLocked();
    if (!preProcessConfigurationLocked(requested, stream_list, streams)) {
        return Status::INTERNAL_ERROR;
    }
    int res;
    setConfiguringLocked(true);
    {
        helper::ScopedCameraTrace trace("camera3->configure_streams");
        res = halDevice->ops->configure_streams(halDevice, stream_list);
    }
    setConfiguringLocked(false);
    if (res != 0) {
        postProcessConfigurationFailureLocked(requested);
        return res == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
    }
    postProcessConfigurationLocked(requested);
    awaitingFirstRequest = true;
    return Status::OK;
}

bool CameraDeviceSession::preProcessConfigurationLocked(const StreamConfiguration& requested,
                                                        camera3_stream_configuration_t* stream_list,
                                                        hidl_vec<camera3_stream_t*>* streams) {
    if (stream_list == nullptr || streams == nullptr) {
        return false;
    }
    stream_list->operation_mode = static_cast<uint32_t>(requested.operationMode);
    stream_list->num_streams = static_cast<uint32_t>(requested.streams.size());
    streams->resize(stream_list->num_streams);
    stream_list->streams = streams->data();
    for (size_t i = 0; i < requested.streams.size(); ++i) {
        const Stream& stream = requested.streams[i];
        auto record = configuredStreams.find(stream.id);
        if (record == configuredStreams.end()) {
            Camera3Stream fresh{};
            convertFromHidl(stream, &fresh);
            fresh.data_space = mapToLegacyDataspace(fresh.data_space);
            fresh.physical_camera_id = "";
            record = configuredStreams.emplace(stream.id, fresh).first;
            streamBufferCaches.emplace(stream.id, std::unordered_map<uint64_t, buffer_handle_t>());
        } else {
            Camera3Stream& existing = record->second;
            if (existing.stream_type != static_cast<int>(stream.streamType) ||
                existing.width != stream.width || existing.height != stream.height ||
                existing.format != static_cast<int>(stream.format) ||
                existing.data_space !=
                    mapToLegacyDataspace(static_cast<int32_t>(stream.dataSpace))) {
                ALOGE("%s: stream %d configuration changed!", __func__, stream.id);
                refreshStreamIndexLocked();
                return false;
            }
            existing.rotation = static_cast<int>(stream.rotation);
            existing.usage = static_cast<uint32_t>(stream.usage);
        }
        (*streams)[i] = &record->second;
    }
    refreshStreamIndexLocked();
    if (releaseBuffersBeforeConfigure) {
        for (const auto& [id, record] : configuredStreams) {
            if (!isRequested(requested, id)) {
                cleanupBuffersLocked(id);
            }
        }
    }
    return true;
}

void CameraDeviceSession::postProcessConfigurationLocked(const StreamConfiguration& requested) {
    for (auto it = configuredStreams.begin(); it != configuredStreams.end();) {
        if (!isRequested(requested, it->first)) {
            if (!releaseBuffersBeforeConfigure) {
                cleanupBuffersLocked(it->first);
            }
            it = configuredStreams.erase(it);
        } else {
            ++it;
        }
    }
    refreshStreamIndexLocked();
    batchedStreamIds.clear();
    for (const Stream& stream : requested.streams) {
        if (stream.streamType == StreamType::OUTPUT && (stream.usage & kVideoEncoderUsage) != 0) {
            batchedStreamIds.push_back(stream.id);
        }
    }
    resultBatcher.setBatchedStreams(batchedStreamIds);
}

void CameraDeviceSession::postProcessConfigurationFailureLocked(
    const StreamConfiguration& requested) {
    if (!releaseBuffersBeforeConfigure) {
        return;
    }
    for (const auto& [id, record] : configuredStreams) {
        if (!isRequested(requested, id)) {
            streamBufferCaches.emplace(id, std::unordered_map<uint64_t, buffer_handle_t>());
        }
    }
}

}  // namespace android::hardware::camera::device::V3_2::implementation
