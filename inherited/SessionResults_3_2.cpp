// SPDX-License-Identifier: Apache-2.0
// The result side of the version 3.2 session (CameraDeviceSession): converting what the
// device returns, retiring in-flight records, and the version 3.2 callback entries. The
// device calls in here from its own threads.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <unistd.h>

#include <thread>

#include <log/log.h>

#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/Conversions.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

// A metadata buffer is copied compactly before it is converted when its room exceeds what
// it uses by this much: the conversion copies the whole buffer, room included.
constexpr size_t kShrinkSlackBytes = 4096;

bool needsShrink(const camera_metadata_t* src) {
    return src != nullptr && get_camera_metadata_size(src) >
                                 get_camera_metadata_compact_size(src) + kShrinkSlackBytes;
}

const camera_metadata_t* shrinkMetadata(const camera_metadata_t* src,
                                        std::vector<helper::CameraMetadata>* mds) {
    if (!needsShrink(src)) {
        return src;
    }
    camera_metadata_t* compact = clone_camera_metadata(src);
    if (compact == nullptr) {
        return src;
    }
    mds->emplace_back(compact);
    return compact;
}

void closeFd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// Release fences of a result that is not delivered are closed: they were handed over with
// the result, and nobody else will.
void closeReleaseFences(const camera3_capture_result* hal) {
    for (uint32_t i = 0; hal->output_buffers != nullptr && i < hal->num_output_buffers; ++i) {
        closeFd(hal->output_buffers[i].release_fence);
    }
    if (hal->input_buffer != nullptr) {
        closeFd(hal->input_buffer->release_fence);
    }
}

hidl_handle fenceHandle(int fd) {
    if (fd < 0) {
        return hidl_handle();
    }
    native_handle_t* handle = native_handle_create(1, 0);
    if (handle == nullptr) {
        ::close(fd);
        return hidl_handle();
    }
    handle->data[0] = fd;
    return hidl_handle(handle);
}

}  // namespace

bool CameraDeviceSession::convertNotification(const camera3_notify_msg* msg, NotifyMsg* out) const {
    camera3_notify_msg_t legacy = *msg;
    int32_t errorStreamId = -1;
    if (msg->type == CAMERA3_MSG_ERROR && msg->message.error.error_stream != nullptr) {
        errorStreamId = streamIdOf(msg->message.error.error_stream);
        if (errorStreamId == -1) {
            return false;
        }
        legacy.message.error.error_stream = nullptr;
    }
    convertToHidl(&legacy, out);
    if (out->type == MsgType::ERROR) {
        out->msg.error.errorStreamId = errorStreamId;
    }
    return true;
}

int32_t CameraDeviceSession::streamIdOf(const camera3_stream_t* stream) const {
    std::lock_guard<std::mutex> l(streamIndexLock);
    auto it = streamIndex.find(stream);
    return it != streamIndex.end() ? it->second : -1;
}

void CameraDeviceSession::refreshStreamIndexLocked() {
    std::lock_guard<std::mutex> l(streamIndexLock);
    streamIndex.clear();
    for (const auto& [id, record] : configuredStreams) {
        streamIndex[&record] = id;
    }
}

bool CameraDeviceSession::lockPendingUnlessConfiguring() {
    // While a configuration holds pendingLock across configure_streams, nothing is in flight
    // and no request can add records; a device reporting from inside that call (or from a
    // thread the call waits for) must not wait for the lock.
    for (;;) {
        if (configuringNow.load()) {
            return false;
        }
        if (pendingLock.tryLock() == OK) {
            if (!configuringNow.load()) {
                return true;
            }
            pendingLock.unlock();
            return false;
        }
        std::this_thread::yield();
    }
}

void CameraDeviceSession::eraseOverridesOfFrame(uint32_t frameNumber) {
    if (!lockPendingUnlessConfiguring()) {
        return;
    }
    pendingAeCancelOverrides.erase(frameNumber);
    pendingRawBoostOverrides.erase(frameNumber);
    pendingLock.unlock();
}

bool CameraDeviceSession::sShrinkCaptureResult(
    camera3_capture_result* dst, const camera3_capture_result* src,
    std::vector<helper::CameraMetadata>* mds, std::vector<const camera_metadata_t*>* physCamMdArray,
    bool handlePhysCam) {
    *dst = *src;
    // The shrunken copies are handed out by pointer, so the list must not move them while it
    // grows: room for every copy this result needs is made first.
    size_t copies = needsShrink(src->result) ? 1 : 0;
    if (handlePhysCam && src->physcam_metadata != nullptr) {
        for (uint32_t i = 0; i < src->num_physcam_metadata; ++i) {
            copies += needsShrink(src->physcam_metadata[i]) ? 1 : 0;
        }
    }
    if (copies > 0) {
        mds->reserve(mds->size() + copies);
    }
    dst->result = shrinkMetadata(src->result, mds);
    if (!handlePhysCam || src->num_physcam_metadata == 0) {
        return true;
    }
    if (src->physcam_metadata == nullptr || src->physcam_ids == nullptr) {
        return false;
    }
    physCamMdArray->assign(src->physcam_metadata,
                           src->physcam_metadata + src->num_physcam_metadata);
    for (const camera_metadata_t*& md : *physCamMdArray) {
        if (md == nullptr) {
            return false;
        }
        md = shrinkMetadata(md, mds);
    }
    dst->physcam_metadata = physCamMdArray->data();
    return true;
}

status_t CameraDeviceSession::constructCaptureResult(CaptureResult& result,
                                                     const camera3_capture_result* hal) {
    const uint32_t frameNumber = hal->frame_number;
    result.frameNumber = frameNumber;
    result.fmqResultSize = 0;
    result.partialResult = hal->partial_result;
    result.inputBuffer.streamId = -1;
    if (hal->num_output_buffers > 0 && hal->output_buffers == nullptr) {
        ALOGE("%s: frame %u: %u output buffers without an array", __func__, frameNumber,
              hal->num_output_buffers);
        return BAD_VALUE;
    }

    if (!lockPendingUnlessConfiguring()) {
        ALOGE("%s: result for frame %u while streams are being configured", __func__, frameNumber);
        closeReleaseFences(hal);
        return INVALID_OPERATION;
    }
    // Everything the result returns is checked before anything is retired, so that a refused
    // result leaves the records as they were.
    struct Returned {
        const camera3_stream_buffer_t* buffer;
        int32_t streamId;
    };
    std::vector<Returned> returned;
    returned.reserve(hal->num_output_buffers + 1);
    for (uint32_t i = 0; i < hal->num_output_buffers; ++i) {
        returned.push_back({&hal->output_buffers[i], -1});
    }
    if (hal->input_buffer != nullptr) {
        returned.push_back({hal->input_buffer, -1});
    }
    for (Returned& entry : returned) {
        entry.streamId = streamIdOf(entry.buffer->stream);
        if (entry.streamId == -1 ||
            pendingBuffers.count(std::make_pair(entry.streamId, frameNumber)) == 0) {
            ALOGE("%s: frame %u returns a buffer that is not in flight", __func__, frameNumber);
            pendingLock.unlock();
            closeReleaseFences(hal);
            return BAD_VALUE;
        }
    }

    helper::CameraMetadata overridden;
    bool useOverride = false;
    if (hal->result != nullptr) {
        auto override = pendingAeCancelOverrides.find(frameNumber);
        if (override != pendingAeCancelOverrides.end()) {
            overridden = hal->result;
            overrideResultForPrecaptureCancelLocked(override->second, &overridden);
            useOverride = true;
        }
        if (hal->partial_result >= partialResultCount) {
            pendingAeCancelOverrides.erase(frameNumber);
            pendingRawBoostOverrides.erase(frameNumber);
        }
    }

    result.outputBuffers.resize(hal->num_output_buffers);
    for (size_t i = 0; i < returned.size(); ++i) {
        const camera3_stream_buffer_t& buffer = *returned[i].buffer;
        const int32_t streamId = returned[i].streamId;
        StreamBuffer& out =
            i < hal->num_output_buffers ? result.outputBuffers[i] : result.inputBuffer;
        out.streamId = streamId;
        out.bufferId =
            buffer.buffer != nullptr ? getCapResultBufferId(*buffer.buffer, streamId) : 0;
        out.status =
            buffer.status == CAMERA3_BUFFER_STATUS_OK ? BufferStatus::OK : BufferStatus::ERROR;
        // The device hands back acquire fences only in error; the session owns them then.
        closeFd(buffer.acquire_fence);
        out.releaseFence = fenceHandle(buffer.release_fence);
        pendingBuffers.erase(std::make_pair(streamId, frameNumber));
    }
    pendingLock.unlock();

    if (useOverride) {
        const camera_metadata_t* buffer = overridden.getAndLock();
        convertToHidl(buffer, &result.result);
        overridden.unlock(buffer);
    } else {
        convertToHidl(hal->result, &result.result);
    }
    return OK;
}

void CameraDeviceSession::sProcessCaptureResult(const camera3_callback_ops* ops,
                                                const camera3_capture_result* hal) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    if (hal == nullptr) {
        ALOGE("%s: null result", __func__);
        return;
    }
    camera3_capture_result shrunk{};
    std::vector<helper::CameraMetadata> mds;
    std::vector<const camera_metadata_t*> physCamMdArray;
    sShrinkCaptureResult(&shrunk, hal, &mds, &physCamMdArray, /*handlePhysCam=*/false);
    CaptureResult result;
    if (session->constructCaptureResult(result, &shrunk) != OK) {
        return;
    }
    session->resultBatcher.processCaptureResult(result);
}

void CameraDeviceSession::sNotify(const camera3_callback_ops* ops, const camera3_notify_msg* msg) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    if (msg == nullptr) {
        ALOGE("%s: null message", __func__);
        return;
    }
    NotifyMsg hidlMsg;
    if (!session->convertNotification(msg, &hidlMsg)) {
        ALOGE("%s: an unknown stream reports an error!", __func__);
        return;
    }
    if (hidlMsg.type == MsgType::ERROR) {
        switch (hidlMsg.msg.error.errorCode) {
            case ErrorCode::ERROR_DEVICE:
                session->disconnected.store(true);
                [[fallthrough]];
            case ErrorCode::ERROR_REQUEST:
            case ErrorCode::ERROR_RESULT:
                session->eraseOverridesOfFrame(hidlMsg.msg.error.frameNumber);
                break;
            default:
                break;
        }
    }
    session->resultBatcher.notify(hidlMsg);
}

}  // namespace android::hardware::camera::device::V3_2::implementation
