// SPDX-License-Identifier: Apache-2.0
// Stream configuration of the version 3.4 session (CameraDeviceSession): streams with
// physical camera ids and session parameters, and the conversions of streams.
#define LOG_TAG "CamDevSession@3.4-impl"

#include <errno.h>

#include <log/log.h>

#include "device/CameraDeviceSession.h"
#include "helper/module/ScopedCameraTrace.h"

namespace android::hardware::camera::device::V3_4::implementation {

using V3_2::implementation::convertFromHidl;

namespace {

// Applies a requested set of streams to the camera device and keeps the session's stream records
// in step with it. A request is refused while work is in flight; otherwise it is merged into the
// records, passed to the device's configure_streams, and then either committed, which drops
// streams no longer requested, or partly undone on failure. The device gets pointers to the
// session's own records, so what it writes there is what the reply is converted from. Helpers with
// Locked in their names run with configureLock_3_4 held, and pendingLock is held around them too.
constexpr uint64_t kVideoEncoderUsage = static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);

bool isRequested(const V3_4::StreamConfiguration& requested, int id) {
    for (const V3_4::Stream& stream : requested.streams) {
        if (stream.v3_2.id == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

Return<void> CameraDeviceSession::configureStreams_3_4(
    const V3_4::StreamConfiguration& requested,
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb) {
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb callback = cb;
    // This entry point carries no counter, so it passes 0, and it asks for the strict check: a
    // known stream may not change its format or data space.
    configureStreams_3_4_Impl(requested, callback, 0, true);
    return Void();
}

void CameraDeviceSession::configureStreams_3_4_Impl(
    const V3_4::StreamConfiguration& requested,
    V3_4::ICameraDeviceSession::configureStreams_3_4_cb cb, uint32_t streamConfigCounter,
    bool verifyFormatAndDataSpace) {
    const Status initialStatus = initStatus();
    V3_4::HalStreamConfiguration outStreams;

    // A single stream with a non-empty physical id is enough to refuse the call; requests without
    // such ids go on whatever the callback's version.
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

    // Held until the function returns, so the three tables checked below cannot gain entries under
    // this lock while the device is being configured. configureLock_3_4 is taken after it; code
    // that needs both must keep that order to avoid a deadlock.
    Mutex::Autolock pending(pendingLock);
    if (!pendingBuffers.empty()) {
        ALOGE("%s: trying to configureStreams while there are still %zu inflight buffers!",
              __func__, pendingBuffers.size());
        cb(Status::INTERNAL_ERROR, outStreams);
        return;
    }
    if (!pendingAeCancelOverrides.empty()) {
        ALOGE(
            "%s: trying to configureStreams while there are still %zu inflight"
            " trigger overrides!",
            __func__, pendingAeCancelOverrides.size());
        cb(Status::INTERNAL_ERROR, outStreams);
        return;
    }
    if (!pendingRawBoostOverrides.empty()) {
        ALOGE(
            "%s: trying to configureStreams while there are still %zu inflight"
            " boost overrides!",
            __func__, pendingRawBoostOverrides.size());
        cb(Status::INTERNAL_ERROR, outStreams);
        return;
    }
    if (initialStatus != Status::OK) {
        cb(initialStatus, outStreams);
        return;
    }
    // One record per stream id: a second entry would hand the device the same record twice.
    for (size_t i = 0; i < requested.streams.size(); ++i) {
        // Compares each stream with those before it: for ids 4, 7, 4 the match is found at i = 2,
        // j = 0. This runs before any record is touched.
        for (size_t j = 0; j < i; ++j) {
            if (requested.streams[i].v3_2.id == requested.streams[j].v3_2.id) {
                ALOGE("%s: stream %d is listed twice in one configuration!", __func__,
                      requested.streams[i].v3_2.id);
                cb(Status::ILLEGAL_ARGUMENT, outStreams);
                return;
            }
        }
    }

    const camera_metadata_t* paramBuffer = nullptr;
    if (requested.sessionParams.size() > 0 &&
        !V3_2::implementation::convertFromHidl(requested.sessionParams, &paramBuffer)) {
        // Not a failure of the call: the device is simply given no session parameters.
        paramBuffer = nullptr;
    }

    Mutex::Autolock configure(configureLock_3_4);
    lastConfigCounter = streamConfigCounter;
    // Requests imported from here on see the new streams; those imported before are refused.
    bumpConfigurationGenerationLocked();
    camera3_stream_configuration_t stream_list{};
    stream_list.session_parameters = paramBuffer;
    // Backing storage for stream_list.streams. It has to outlive both the device call and the
    // conversion of the reply, which read through that pointer.
    hidl_vec<camera3_stream_t*> streams;
    // Stays the answer when preprocessing refuses the request, in which case the device is not
    // called at all.
    Status status = Status::INTERNAL_ERROR;
    if (preProcessConfigurationLocked_3_4(requested, verifyFormatAndDataSpace, &stream_list,
                                          &streams)) {
        int ret;
        setConfiguringLocked(true);
        {
            common::helper::ScopedCameraTrace trace("camera3->configure_streams");
            ret = halDevice->ops->configure_streams(halDevice, &stream_list);
        }
        setConfiguringLocked(false);
        if (ret != 0) {
            postProcessConfigurationFailureLocked_3_4(requested);
            // Only -EINVAL blames the request; another error, such as -ENODEV, is reported as
            // INTERNAL_ERROR.
            status = ret == -EINVAL ? Status::ILLEGAL_ARGUMENT : Status::INTERNAL_ERROR;
        } else {
            // Erases only records that were not requested, so the pointers in stream_list are
            // still good for the conversion that follows.
            postProcessConfigurationLocked_3_4(requested);
            convertToHidl(stream_list, &outStreams);
            awaitingFirstRequest = true;
            status = Status::OK;
        }
    }
    // Both locks are still held here, so the callback must not wait for anything that needs them.
    cb(status, outStreams);
}

bool CameraDeviceSession::preProcessConfigurationLocked_3_4(
    const V3_4::StreamConfiguration& requested, bool verifyFormatAndDataSpace,
    camera3_stream_configuration_t* stream_list, hidl_vec<camera3_stream_t*>* streams) {
    if (stream_list == nullptr || streams == nullptr) {
        return false;
    }
    stream_list->operation_mode = static_cast<uint32_t>(requested.operationMode);
    stream_list->num_streams = static_cast<uint32_t>(requested.streams.size());
    // Sized before data() is taken; a later resize could move the array and leave
    // stream_list->streams dangling.
    streams->resize(stream_list->num_streams);
    stream_list->streams = streams->data();

    bool ok = true;
    for (size_t i = 0; i < requested.streams.size() && ok; ++i) {
        const V3_4::Stream& stream = requested.streams[i];
        const int id = stream.v3_2.id;
        auto record = configuredStreams.find(id);
        if (record == configuredStreams.end()) {
            Camera3Stream fresh{};
            convertFromHidl(stream, &fresh);
            // The address of this record is handed to the device below, so the container must keep
            // its elements in place as further streams are added.
            record = configuredStreams.emplace(id, fresh).first;
            physicalCameraIdOfStream[id] = stream.physicalCameraId;
            // Stored in mapped form, which is why a repeated stream has its data space mapped
            // before the comparison below.
            record->second.data_space = mapToLegacyDataspace(record->second.data_space);
            streamBufferCaches.emplace(id, std::unordered_map<uint64_t, buffer_handle_t>());
        } else {
            Camera3Stream& existing = record->second;
            auto physical = physicalCameraIdOfStream.find(id);
            const std::string& knownPhysicalId =
                physical != physicalCameraIdOfStream.end() ? physical->second : std::string();
            const int32_t mappedDataSpace =
                mapToLegacyDataspace(static_cast<int32_t>(stream.v3_2.dataSpace));
            // Rotation and usage are left out because they may change between configurations. A
            // stream known as 1920x1080 may come back with another usage, but coming back as
            // 1280x720 fails the whole request.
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
            if (!verifyFormatAndDataSpace) {
                existing.format = static_cast<int>(stream.v3_2.format);
                existing.data_space = static_cast<int32_t>(stream.v3_2.dataSpace);
            }
            existing.rotation = static_cast<int>(stream.v3_2.rotation);
            existing.usage = static_cast<uint32_t>(stream.v3_2.usage);
        }
        // The record points at the session's own copy of the id, which stays while the stream
        // is configured; an empty id gives an empty string, never null.
        record->second.physical_camera_id = physicalCameraIdOfStream[id].c_str();
        (*streams)[i] = &record->second;
    }
    // Done before the failure return as well, since the loop may have added records before it met
    // a changed stream.
    refreshStreamIndexLocked();
    if (!ok) {
        return false;
    }
    // Reached only once all requested streams are accepted, so a refused request releases no
    // buffers. The records themselves stay until the device has agreed, because a failure keeps
    // those streams configured.
    if (releaseBuffersBeforeConfigure) {
        for (const auto& [id, record] : configuredStreams) {
            if (!isRequested(requested, id)) {
                cleanupBuffersLocked(id);
            }
        }
    }
    return true;
}

void CameraDeviceSession::postProcessConfigurationLocked_3_4(
    const V3_4::StreamConfiguration& requested) {
    for (auto it = configuredStreams.begin(); it != configuredStreams.end();) {
        if (!isRequested(requested, it->first)) {
            if (!releaseBuffersBeforeConfigure) {
                // Skipped when preprocessing has already released these buffers; the same flag
                // decides in both places, so the cleanup happens once.
                cleanupBuffersLocked(it->first);
            }
            it = configuredStreams.erase(it);
        } else {
            ++it;
        }
    }
    refreshStreamIndexLocked();
    // Rebuilt from nothing on each success, so a stream that lost its encoder usage is no longer
    // batched. Input streams are left out even with that usage.
    batchedStreamIds.clear();
    for (const V3_4::Stream& stream : requested.streams) {
        if (stream.v3_2.streamType == V3_2::StreamType::OUTPUT &&
            (stream.v3_2.usage & kVideoEncoderUsage) != 0) {
            batchedStreamIds.push_back(stream.v3_2.id);
        }
    }
    batcher_3_4.setBatchedStreams(batchedStreamIds);
}

void CameraDeviceSession::postProcessConfigurationFailureLocked_3_4(
    const V3_4::StreamConfiguration& requested) {
    if (!releaseBuffersBeforeConfigure) {
        return;
    }
    for (const auto& [id, record] : configuredStreams) {
        if (!isRequested(requested, id)) {
            // The dropped streams remain configured after a failure, so each needs a cache entry
            // again after the early release. The new map is empty, and emplace leaves an entry
            // that still exists untouched.
            streamBufferCaches.emplace(id, std::unordered_map<uint64_t, buffer_handle_t>());
        }
    }
}

void convertFromHidl(const V3_4::Stream& src, Camera3Stream* dst) {
    V3_2::implementation::convertFromHidl(src.v3_2, dst);
    // The base conversion knows nothing of this field; preprocessing points it at the session's
    // copy of the id once the record is stored.
    dst->physical_camera_id = nullptr;
}

void convertToHidl(const Camera3Stream* src, V3_4::HalStream* dst) {
    V3_3::implementation::convertToHidl(src, &dst->v3_3);
    dst->physicalCameraId = src->physical_camera_id;
}

void convertToHidl(const camera3_stream_configuration_t& src, V3_4::HalStreamConfiguration* dst) {
    dst->streams.resize(src.num_streams);
    for (uint32_t i = 0; i < src.num_streams; ++i) {
        // The downcast holds because preprocessing fills the list with pointers to Camera3Stream
        // records. The reply keeps the order of the request.
        convertToHidl(static_cast<const Camera3Stream*>(src.streams[i]), &dst->streams[i]);
    }
}

}  // namespace android::hardware::camera::device::V3_4::implementation
