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

// Takes a stream configuration from the framework's request to the device's answer: it is checked
// against work in flight, the stream table is updated, the device is called, and the table is then
// trimmed to the requested streams. New streams enter the table before the call, but left-out ones
// are erased only after it succeeds, so they survive a refusal. Their cached buffers go before or
// after the call, depending on releaseBuffersBeforeConfigure. The version 3.2 steps and the shared
// ones meet through a list of stream pointers.
constexpr uint64_t kVideoEncoderUsage = static_cast<uint64_t>(BufferUsage::VIDEO_ENCODER);

// Compares ids only: a stream requested again with another usage or rotation still counts as
// requested.
bool isRequested(const std::vector<const Stream*>& requested, int id) {
    for (const Stream* stream : requested) {
        if (stream->id == id) {
            return true;
        }
    }
    return false;
}

// The pointers lead into requested.streams, so the list must not outlive the configuration it was
// made from.
std::vector<const Stream*> requestedStreams(const StreamConfiguration& requested) {
    std::vector<const Stream*> streams;
    streams.reserve(requested.streams.size());
    for (const Stream& stream : requested.streams) {
        streams.push_back(&stream);
    }
    return streams;
}

}  // namespace

Return<void> CameraDeviceSession::configureStreams(const StreamConfiguration& requested,
                                                   ICameraDeviceSession::configureStreams_cb cb) {
    configureStreamsAndAnswer<HalStreamConfiguration>(requested, &convertToHidl, cb);
    return Void();
}

// Buffers in flight may still be reached through pointers into the buffer caches, which a
// configuration can free, so nothing may be pending here. The first list found not empty is the
// one logged, under the caller's tag and name.
bool CameraDeviceSession::refuseWhileInFlightLocked(const char* tag, const char* caller) const {
    if (!pendingBuffers.empty()) {
        ALOG(LOG_ERROR, tag,
             "%s: trying to configureStreams while there are still %zu inflight buffers!", caller,
             pendingBuffers.size());
        return true;
    }
    if (!pendingAeCancelOverrides.empty()) {
        ALOG(LOG_ERROR, tag,
             "%s: trying to configureStreams while there are still %zu inflight"
             " trigger overrides!",
             caller, pendingAeCancelOverrides.size());
        return true;
    }
    if (!pendingRawBoostOverrides.empty()) {
        ALOG(LOG_ERROR, tag,
             "%s: trying to configureStreams while there are still %zu inflight"
             " boost overrides!",
             caller, pendingRawBoostOverrides.size());
        return true;
    }
    return false;
}

// Compares each id with those before it: for 4, 7, 4 the third entry matches the first and the
// list is refused. A repeated id would otherwise put the same stream record twice into the list
// the device gets.
bool CameraDeviceSession::refuseRepeatedStream(const std::vector<int32_t>& streamIds,
                                               const char* tag, const char* caller) {
    for (size_t i = 0; i < streamIds.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (streamIds[i] == streamIds[j]) {
                ALOG(LOG_ERROR, tag, "%s: stream %d is listed twice in one configuration!", caller,
                     streamIds[i]);
                return true;
            }
        }
    }
    return false;
}

// Changes nothing in the session, so a refusal here leaves the tables as they were. Work in flight
// is checked first and gives INTERNAL_ERROR even when initialStatus is an error of its own.
Status CameraDeviceSession::admitConfigurationLocked(const RequestedStreams& requested,
                                                     Status initialStatus, const char* tag,
                                                     const char* caller) const {
    if (refuseWhileInFlightLocked(tag, caller)) {
        return Status::INTERNAL_ERROR;
    }
    if (initialStatus != Status::OK) {
        return initialStatus;
    }
    std::vector<int32_t> ids;
    ids.reserve(requested.size());
    for (const Stream* stream : requested) {
        ids.push_back(stream->id);
    }
    if (refuseRepeatedStream(ids, tag, caller)) {
        return Status::ILLEGAL_ARGUMENT;
    }
    return Status::OK;
}

Status CameraDeviceSession::runConfigurationLocked(const RequestedStreams& requested,
                                                   ResultBatcher& batcher,
                                                   camera3_stream_configuration_t* stream_list) {
    int res;
    // The mark spans the device call alone and is cleared before the result is examined, so
    // success and failure both leave it cleared.
    setConfiguringLocked(true);
    {
        helper::ScopedCameraTrace trace("camera3->configure_streams");
        res = halDevice->ops->configure_streams(halDevice, stream_list);
    }
    setConfiguringLocked(false);
    // Only -EINVAL blames the request; any other non-zero result, such as -ENODEV, becomes
    // INTERNAL_ERROR.
    if (res != 0) {
        postProcessConfigurationFailureLocked(requested);
        return res == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
    }
    postProcessConfigurationLocked(requested, batcher);
    awaitingFirstRequest = true;
    return Status::OK;
}

// The storage of streams backs stream_list, so the caller must keep it alive and not resize it
// while stream_list is in use.
Status CameraDeviceSession::configureStreamsLocked(const StreamConfiguration& requested,
                                                   camera3_stream_configuration_t* stream_list,
                                                   hidl_vec<camera3_stream_t*>* streams) {
    const RequestedStreams requestedList = requestedStreams(requested);
    const Status status = admitConfigurationLocked(requestedList, initStatus(), LOG_TAG, __func__);
    if (status != Status::OK) {
        return status;
    }
    // Requests imported from here on see the new streams; those imported before are refused.
    bumpConfigurationGenerationLocked();
    if (!preProcessConfigurationLocked(requested, stream_list, streams)) {
        return Status::INTERNAL_ERROR;
    }
    return runConfigurationLocked(requestedList, resultBatcher, stream_list);
}

bool CameraDeviceSession::initStreamList(uint32_t operationMode, size_t count,
                                         camera3_stream_configuration_t* stream_list,
                                         hidl_vec<camera3_stream_t*>* streams) {
    if (stream_list == nullptr || streams == nullptr) {
        return false;
    }
    stream_list->operation_mode = operationMode;
    stream_list->num_streams = static_cast<uint32_t>(count);
    streams->resize(count);
    // Taken after the resize, which may move the storage. The entries are still to be filled in by
    // the caller.
    stream_list->streams = streams->data();
    return true;
}

// A new stream gets a table record and an empty buffer cache. A known one must keep its type,
// size, format and data space; only rotation and usage may change. Stream 3 going from 1920x1080
// to 1280x720 is refused, for example. The device receives pointers to the table's own records, so
// what it writes there during the call lands in the table.
bool CameraDeviceSession::preProcessConfigurationLocked(const StreamConfiguration& requested,
                                                        camera3_stream_configuration_t* stream_list,
                                                        hidl_vec<camera3_stream_t*>* streams) {
    if (!initStreamList(static_cast<uint32_t>(requested.operationMode), requested.streams.size(),
                        stream_list, streams)) {
        return false;
    }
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
            // The record holds the data space in its legacy form, so the requested one is mapped
            // the same way before comparing; otherwise an unchanged stream could look changed.
            if (existing.stream_type != static_cast<int>(stream.streamType) ||
                existing.width != stream.width || existing.height != stream.height ||
                existing.format != static_cast<int>(stream.format) ||
                existing.data_space !=
                    mapToLegacyDataspace(static_cast<int32_t>(stream.dataSpace))) {
                ALOGE("%s: stream %d configuration changed!", __func__, stream.id);
                // Earlier turns of the loop may have added streams, so the index is refreshed on
                // refusal as well.
                refreshStreamIndexLocked();
                return false;
            }
            existing.rotation = static_cast<int>(stream.rotation);
            existing.usage = static_cast<uint32_t>(stream.usage);
        }
        (*streams)[i] = &record->second;
    }
    refreshStreamIndexLocked();
    // Runs only once every stream has been accepted, so a changed stream above costs no cached
    // buffers.
    releaseBuffersOfDroppedStreamsLocked(requestedStreams(requested));
    return true;
}

// Drops the caches only; the stream records stay until the device has accepted the configuration.
void CameraDeviceSession::releaseBuffersOfDroppedStreamsLocked(const RequestedStreams& requested) {
    if (!releaseBuffersBeforeConfigure) {
        return;
    }
    for (const auto& [id, record] : configuredStreams) {
        if (!isRequested(requested, id)) {
            cleanupBuffersLocked(id);
        }
    }
}

void CameraDeviceSession::postProcessConfigurationLocked(const RequestedStreams& requested,
                                                         ResultBatcher& batcher) {
    for (auto it = configuredStreams.begin(); it != configuredStreams.end();) {
        if (!isRequested(requested, it->first)) {
            if (!releaseBuffersBeforeConfigure) {
                // Must come before the erase, which invalidates the iterator that supplies the id.
                cleanupBuffersLocked(it->first);
            }
            it = configuredStreams.erase(it);
        } else {
            ++it;
        }
    }
    refreshStreamIndexLocked();
    // Rebuilt from the request each time, so a stream that no longer has the encoder usage is no
    // longer batched. An empty list is passed on too and replaces the previous one.
    batchedStreamIds.clear();
    for (const Stream* stream : requested) {
        if (stream->streamType == StreamType::OUTPUT && (stream->usage & kVideoEncoderUsage) != 0) {
            batchedStreamIds.push_back(stream->id);
        }
    }
    batcher.setBatchedStreams(batchedStreamIds);
}

// Left-out streams remain configured after a refusal, but their caches were erased before the
// call. Each gets an empty one back, since importRequest refuses buffers of a stream without a
// cache; the framework must then send the handles again. A cache that still exists is left alone
// by emplace.
void CameraDeviceSession::postProcessConfigurationFailureLocked(const RequestedStreams& requested) {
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
