// SPDX-License-Identifier: Apache-2.0
// The result side of the version 3.2 session (CameraDeviceSession): converting what the
// device returns, retiring in-flight records, and the version 3.2 callback entries. The
// device calls in here from its own threads.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <unistd.h>

#include <algorithm>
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

// The compact copy goes into the next buffer of storage, which keeps its room for the next
// result: a steady stream of results copies without allocating. A buffer storage may leave as
// it is, and that can be written compactly in pieces, is listed instead: its compact form is
// written straight from it where the result reaches the result queue.
const camera_metadata_t* shrinkMetadata(const camera_metadata_t* src, ShrinkStorage* storage) {
    if (!needsShrink(src)) {
        return src;
    }
    if (storage->deferCompaction) {
        ShrinkStorage::Deferred entry{src, {}};
        if (entry.pieces.split(src)) {
            storage->deferred.push_back(entry);
            return src;
        }
    }
    return compactCopy(src, storage);
}

// Up to this many returned buffers are checked without allocating.
constexpr size_t kInlineReturned = 8;

// The descriptors one result hands over, each dealt with once: a device that names one
// descriptor in two places of a result must not make the session close it twice (by then the
// number may be someone else's) or hand it to the framework twice.
class HandedFences {
public:
    /** True the first time fd (not -1) is seen: the caller then deals with it. */
    bool claim(int fd) {
        if (fd < 0) {
            return false;
        }
        for (int seen : handled) {
            if (seen == fd) {
                return false;
            }
        }
        handled.push_back(fd);
        return true;
    }
    /** Closes fd unless it is -1 or was dealt with already. */
    void close(int fd) {
        if (claim(fd)) {
            ::close(fd);
        }
    }

private:
    std::vector<int> handled;  // allocated only for a result that carries descriptors
};

// Release fences of a result that is not delivered are closed: they were handed over with
// the result, and nobody else will.
void closeReleaseFences(const camera3_capture_result* hal) {
    HandedFences fences;
    for (uint32_t i = 0; hal->output_buffers != nullptr && i < hal->num_output_buffers; ++i) {
        fences.close(hal->output_buffers[i].release_fence);
    }
    if (hal->input_buffer != nullptr) {
        fences.close(hal->input_buffer->release_fence);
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
    camdev34::MutexLock l(streamIndexLock);
    auto it = streamIndex.find(stream);
    return it != streamIndex.end() ? it->second : -1;
}

void CameraDeviceSession::refreshStreamIndexLocked() {
    camdev34::MutexLock l(streamIndexLock);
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
        // tryLock answers 0 on success: the analysis follows a test against the literal 0, not
        // one against the OK enumerator.
        if (pendingLock.tryLock() != 0) {
            std::this_thread::yield();
            continue;
        }
        if (!configuringNow.load()) {
            return true;
        }
        pendingLock.unlock();
        return false;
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

bool CameraDeviceSession::sShrinkCaptureResult(camera3_capture_result* dst,
                                               const camera3_capture_result* src,
                                               ShrinkStorage* storage, bool handlePhysCam) {
    *dst = *src;
    storage->used = 0;
    storage->deferred.clear();
    dst->result = shrinkMetadata(src->result, storage);
    if (!handlePhysCam || src->num_physcam_metadata == 0) {
        return true;
    }
    if (src->physcam_metadata == nullptr || src->physcam_ids == nullptr) {
        return false;
    }
    std::vector<const camera_metadata_t*>& physical = storage->physical;
    physical.assign(src->physcam_metadata, src->physcam_metadata + src->num_physcam_metadata);
    for (const camera_metadata_t*& md : physical) {
        if (md == nullptr) {
            return false;
        }
        md = shrinkMetadata(md, storage);
    }
    dst->physcam_metadata = physical.data();
    return true;
}

size_t CameraDeviceSession::configuredStreamCount() const {
    camdev34::MutexLock l(streamIndexLock);
    return streamIndex.size();
}

bool CameraDeviceSession::droppedAfterClose(std::atomic<bool>& logged, const char* caller,
                                            const char* kind) {
    if (!closed.load()) {
        return false;
    }
    // A device that keeps sending after close would otherwise fill the log.
    if (!logged.exchange(true)) {
        ALOGE("%s: %s after close dropped", caller, kind);
    }
    return true;
}

status_t CameraDeviceSession::constructCaptureResult(CaptureResult& result,
                                                     const camera3_capture_result* hal,
                                                     bool* frameCompleted,
                                                     std::vector<StreamBuffer>* outputs) {
    const uint32_t frameNumber = hal->frame_number;
    if (frameCompleted != nullptr) {
        *frameCompleted = false;
    }
    result.frameNumber = frameNumber;
    result.fmqResultSize = 0;
    result.partialResult = hal->partial_result;
    result.inputBuffer.streamId = -1;
    if (hal->num_output_buffers > 0 && hal->output_buffers == nullptr) {
        ALOGE("%s: frame %u: %u output buffers without an array", __func__, frameNumber,
              hal->num_output_buffers);
        observerSlot.report(SessionDiagnosticReason::kOutputArrayMissing, frameNumber, -1,
                            "result");
        return BAD_VALUE;
    }
    // Each stream returns at most one buffer a frame: a larger count is not believed, and its
    // array is not walked (not even to close fences).
    // The stream count and, once the count is believed, the stream of every buffer, in one
    // look at the stream index.
    const size_t returnedCount = hal->num_output_buffers + (hal->input_buffer != nullptr ? 1 : 0);
    int32_t inlineStreamIds[kInlineReturned];
    std::vector<int32_t> manyStreamIds;
    int32_t* streamIds = inlineStreamIds;
    size_t streamCount;
    {
        camdev34::MutexLock l(streamIndexLock);
        streamCount = streamIndex.size();
        if (hal->num_output_buffers <= streamCount) {
            if (returnedCount > kInlineReturned) {
                manyStreamIds.resize(returnedCount);
                streamIds = manyStreamIds.data();
            }
            auto idOf = [this](const camera3_stream_t* stream) REQUIRES(streamIndexLock) {
                auto it = streamIndex.find(stream);
                return it != streamIndex.end() ? it->second : -1;
            };
            for (uint32_t i = 0; i < hal->num_output_buffers; ++i) {
                streamIds[i] = idOf(hal->output_buffers[i].stream);
            }
            if (hal->input_buffer != nullptr) {
                streamIds[hal->num_output_buffers] = idOf(hal->input_buffer->stream);
            }
        }
    }
    if (hal->num_output_buffers > streamCount) {
        ALOGE("%s: frame %u returns %u output buffers, more than the %zu configured streams",
              __func__, frameNumber, hal->num_output_buffers, streamCount);
        observerSlot.report(SessionDiagnosticReason::kOutputCountAboveStreams, frameNumber, -1,
                            "result");
        return BAD_VALUE;
    }
    if (droppedAfterClose(resultAfterCloseLogged, __func__, "result")) {
        observerSlot.report(SessionDiagnosticReason::kAfterClose, frameNumber, -1, "result");
        closeReleaseFences(hal);
        return INVALID_OPERATION;
    }

    // The stream of every buffer, from the index (which takes its own lock).
    // Plain data: only the entries a result uses are written (all of each, below).
    struct Returned {
        const camera3_stream_buffer_t* buffer;
        int32_t streamId;
        bool output;
        bool accepted;
        bool deliverFence;  // its release fence goes out with it
        bool refused;       // left out: reported, after the locks are released, for refusal
        SessionDiagnosticReason refusal;
        uint64_t bufferId;  // of its pending record, once accepted
    };
    // A result returns at most one buffer a stream (the count was checked against the streams
    // above): a few, held on the stack unless there are many.
    Returned inlineReturned[kInlineReturned];
    std::vector<Returned> manyReturned;
    if (returnedCount > kInlineReturned) {
        manyReturned.resize(returnedCount);
    }
    Returned* const returnedData =
        returnedCount > kInlineReturned ? manyReturned.data() : inlineReturned;
    for (size_t i = 0; i < returnedCount; ++i) {
        const bool output = i < hal->num_output_buffers;
        Returned& entry = returnedData[i];
        entry.buffer = output ? &hal->output_buffers[i] : hal->input_buffer;
        entry.streamId = streamIds[i];
        entry.output = output;
        entry.accepted = false;
        entry.deliverFence = false;
        entry.refused = false;
        entry.refusal = SessionDiagnosticReason::kBufferNotInFlight;
        entry.bufferId = 0;
    }
    struct ReturnedList {
        Returned* first;
        size_t count;
        Returned* begin() const { return first; }
        Returned* end() const { return first + count; }
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        Returned& operator[](size_t i) const { return first[i]; }
    };
    const ReturnedList returned{returnedData, returnedCount};

    if (!lockPendingUnlessConfiguring()) {
        ALOGE("%s: result for frame %u while streams are being configured", __func__, frameNumber);
        // Nothing is in flight while streams are configured.
        observerSlot.report(SessionDiagnosticReason::kFrameNotInFlight, frameNumber, -1, "result");
        closeReleaseFences(hal);
        return INVALID_OPERATION;
    }
    camdev34::MutexLock frames(framesLock);
    InflightFrame* frame = inflightFrames.find(frameNumber);
    if (frame == nullptr) {
        frames.unlock();
        pendingLock.unlock();
        ALOGE("%s: frame %u is not in flight, dropping its result", __func__, frameNumber);
        // One report a buffer, naming its stream (a buffer returned again after its frame was
        // done is the commonest case), and one for the metadata or an empty result.
        for (const Returned& entry : returned) {
            observerSlot.report(SessionDiagnosticReason::kFrameNotInFlight, frameNumber,
                                entry.streamId, "buffer");
        }
        if (hal->result != nullptr || returned.empty()) {
            observerSlot.report(SessionDiagnosticReason::kFrameNotInFlight, frameNumber, -1,
                                "result");
        }
        closeReleaseFences(hal);
        return BAD_VALUE;
    }
    // A buffer the frame does not have in flight, or one listed a second time, is left out on
    // its own; the rest of the result still goes. Nothing is retired before every entry is
    // checked, so a repeat is recognised while its first occurrence is still pending.
    size_t accepted = 0;
    size_t acceptedOutputs = 0;
    for (size_t i = 0; i < returned.size(); ++i) {
        Returned& entry = returned[i];
        const Returned* first = nullptr;
        for (size_t j = 0; j < i && first == nullptr; ++j) {
            if (returned[j].accepted && returned[j].streamId == entry.streamId) {
                first = &returned[j];
            }
        }
        if (first != nullptr) {
            ALOGE("%s: frame %u lists the buffer of stream %d twice", __func__, frameNumber,
                  entry.streamId);
            entry.refused = true;
            entry.refusal = SessionDiagnosticReason::kBufferListedTwice;
            continue;
        }
        // The buffer in flight for (stream, frame) must be the one returned (or none named): a
        // stale pointer of an earlier frame would otherwise be read as a cache entry that may
        // be gone.
        const PendingBuffer* pending =
            entry.streamId == -1 ? nullptr : pendingBuffers.find(entry.streamId, frameNumber);
        if (pending == nullptr ||
            (entry.buffer->buffer != nullptr && pending->buffer.buffer != entry.buffer->buffer)) {
            ALOGE("%s: frame %u returns a buffer that is not in flight", __func__, frameNumber);
            entry.refused = true;
            entry.refusal = entry.streamId == -1 ? SessionDiagnosticReason::kUnknownStream
                                                 : SessionDiagnosticReason::kBufferNotInFlight;
            continue;
        }
        entry.accepted = true;
        entry.bufferId = pending->bufferId;
        ++accepted;
        acceptedOutputs += entry.output ? 1 : 0;
    }
    // The left-out buffers are reported once both locks are released.
    auto reportRefusedBuffers = [&]() {
        for (const Returned& entry : returned) {
            if (entry.refused) {
                observerSlot.report(entry.refusal, frameNumber, entry.streamId, "buffer");
            }
        }
    };
    // The release fences of the buffers that go out go with them; every other descriptor the
    // result hands over (those of left-out buffers, acquire fences, which come back only in
    // error) is the session's to close.
    HandedFences fences;
    for (Returned& entry : returned) {
        entry.deliverFence = entry.accepted && fences.claim(entry.buffer->release_fence);
    }
    for (const Returned& entry : returned) {
        if (!entry.accepted) {
            fences.close(entry.buffer->release_fence);
        }
        fences.close(entry.buffer->acquire_fence);
    }
    if (accepted == 0 && hal->result == nullptr && !returned.empty()) {
        // Every buffer was left out and there is no metadata: nothing to deliver.
        frames.unlock();
        pendingLock.unlock();
        reportRefusedBuffers();
        return BAD_VALUE;
    }

    helper::CameraMetadata overridden;
    bool useOverride = false;
    if (hal->result != nullptr) {
        auto override = pendingAeCancelOverrides.empty()
                            ? pendingAeCancelOverrides.end()
                            : pendingAeCancelOverrides.find(frameNumber);
        if (override != pendingAeCancelOverrides.end()) {
            overridden = hal->result;
            overrideResultForPrecaptureCancelLocked(override->second, &overridden);
            useOverride = true;
        }
        if (hal->partial_result >= partialResultCount) {
            if (!pendingAeCancelOverrides.empty()) {
                pendingAeCancelOverrides.erase(frameNumber);
            }
            if (!pendingRawBoostOverrides.empty()) {
                pendingRawBoostOverrides.erase(frameNumber);
            }
        }
    }

    // The buffers go out from storage the caller reuses; every slot is written afresh.
    outputs->resize(acceptedOutputs);
    size_t nextOutput = 0;
    for (const Returned& entry : returned) {
        if (!entry.accepted) {
            continue;
        }
        const camera3_stream_buffer_t& buffer = *entry.buffer;
        // The slots hold no buffer or acquire fence handle (a result never carries one, and
        // whatever the delivery took left them empty); the rest is written here.
        StreamBuffer& out = entry.output ? (*outputs)[nextOutput++] : result.inputBuffer;
        out.streamId = entry.streamId;
        // The pending record names the buffer: it is the one returned (checked above), and its
        // cache entry stays while it is in flight.
        out.bufferId = buffer.buffer != nullptr ? entry.bufferId : 0;
        out.status =
            buffer.status == CAMERA3_BUFFER_STATUS_OK ? BufferStatus::OK : BufferStatus::ERROR;
        out.releaseFence = entry.deliverFence ? fenceHandle(buffer.release_fence) : hidl_handle();
        pendingBuffers.erase(entry.streamId, frameNumber);
    }
    result.outputBuffers.setToExternal(nullptr, 0);
    result.outputBuffers.setToExternal(outputs->data(), acceptedOutputs);

    frame->buffersOutstanding -=
        std::min<uint32_t>(frame->buffersOutstanding, static_cast<uint32_t>(accepted));
    if (hal->result != nullptr && hal->partial_result == partialResultCount) {
        frame->finalMetadata = true;
    }
    frame->answered = frame->answered || accepted > 0 || hal->result != nullptr;
    if (frame->complete()) {
        inflightFrames.erase(frameNumber);
        if (frameCompleted != nullptr) {
            *frameCompleted = true;
        }
    }
    frames.unlock();
    pendingLock.unlock();
    reportRefusedBuffers();

    if (useOverride) {
        // The overridden settings die with this call: the result owns a copy.
        const camera_metadata_t* buffer = overridden.getAndLock();
        convertToHidl(buffer, &result.result);
        overridden.unlock(buffer);
    } else {
        // The device's buffer (or its compact copy) stays valid while the result is delivered:
        // it goes from there into the result queue, or inline, without a copy here.
        viewMetadata(hal->result, &result.result);
    }
    return OK;
}

bool CameraDeviceSession::admitNotification(const NotifyMsg& msg, const char* caller) {
    // A message the framework has no meaning for would reach its switch as a value it does not
    // know.
    if (msg.type != MsgType::SHUTTER && msg.type != MsgType::ERROR) {
        ALOGE("%s: notification of unknown type %u dropped", caller,
              static_cast<uint32_t>(msg.type));
        observerSlot.report(SessionDiagnosticReason::kUnknownNotification, 0, -1, "notification");
        return false;
    }
    if (msg.type == MsgType::ERROR) {
        const ErrorCode code = msg.msg.error.errorCode;
        if (code == ErrorCode::ERROR_DEVICE) {
            return true;
        }
        if (code != ErrorCode::ERROR_REQUEST && code != ErrorCode::ERROR_RESULT &&
            code != ErrorCode::ERROR_BUFFER) {
            ALOGE("%s: frame %u: error of unknown code %u dropped", caller,
                  msg.msg.error.frameNumber, static_cast<uint32_t>(code));
            observerSlot.report(SessionDiagnosticReason::kUnknownNotification,
                                msg.msg.error.frameNumber, msg.msg.error.errorStreamId, "error");
            return false;
        }
    }
    const bool shutter = msg.type == MsgType::SHUTTER;
    const uint32_t frameNumber = shutter ? msg.msg.shutter.frameNumber : msg.msg.error.frameNumber;
    {
        camdev34::MutexLock l(framesLock);
        InflightFrame* frame = inflightFrames.find(frameNumber);
        if (frame != nullptr) {
            frame->answered = true;
            if (!shutter && (msg.msg.error.errorCode == ErrorCode::ERROR_REQUEST ||
                             msg.msg.error.errorCode == ErrorCode::ERROR_RESULT)) {
                // No (more) metadata comes for the frame: it is done once its buffers are back.
                frame->errored = true;
                if (frame->complete()) {
                    inflightFrames.erase(frameNumber);
                }
            }
            return true;
        }
    }
    ALOGE("%s: frame %u is not in flight, dropping its %s", caller, frameNumber,
          shutter ? "shutter" : "error");
    observerSlot.report(SessionDiagnosticReason::kFrameNotInFlight, frameNumber,
                        shutter ? -1 : msg.msg.error.errorStreamId, shutter ? "shutter" : "error");
    return false;
}

void CameraDeviceSession::reportNotification(SessionDiagnosticReason reason,
                                             const camera3_notify_msg* msg) const {
    switch (msg->type) {
        case CAMERA3_MSG_SHUTTER:
            observerSlot.report(reason, msg->message.shutter.frame_number, -1, "shutter");
            return;
        case CAMERA3_MSG_ERROR: {
            const camera3_stream_t* stream = msg->message.error.error_stream;
            observerSlot.report(reason, msg->message.error.frame_number,
                                stream != nullptr ? streamIdOf(stream) : -1, "error");
            return;
        }
        default:
            observerSlot.report(reason, 0, -1, "notification");
            return;
    }
}

void CameraDeviceSession::sProcessCaptureResult(const camera3_callback_ops* ops,
                                                const camera3_capture_result* hal) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    if (hal == nullptr) {
        ALOGE("%s: null result", __func__);
        return;
    }
    ReusedStorage<ResultStorage>::Lease storage(session->resultStorage);
    camera3_capture_result shrunk{};
    sShrinkCaptureResult(&shrunk, hal, &storage->shrink, /*handlePhysCam=*/false);
    CaptureResult result;
    bool frameCompleted = false;
    if (session->constructCaptureResult(result, &shrunk, &frameCompleted, &storage->outputs) !=
        OK) {
        return;
    }
    session->resultBatcher.processCaptureResult(result);
    if (frameCompleted) {
        session->resultBatcher.finalFrameCompleted(hal->frame_number);
    }
}

bool CameraDeviceSession::acceptNotification(const camera3_notify_msg* msg, NotifyMsg* out,
                                             bool deviceErrorDisconnects,
                                             const char* unknownStreamText, const char* tag,
                                             const char* caller) {
    if (msg == nullptr) {
        ALOG(LOG_ERROR, tag, "%s: null message", caller);
        return false;
    }
    if (droppedAfterClose(notificationAfterCloseLogged, caller, "notification")) {
        reportNotification(SessionDiagnosticReason::kAfterClose, msg);
        return false;
    }
    // The stream is named by one of the session's records; a pointer that names none is an
    // unknown stream. The look-up takes no lock a configuration holds, so a device may notify
    // from inside configure_streams. The id comes from the session's index, never from the
    // record itself: a configuration running at the same time may erase the record.
    if (!convertNotification(msg, out)) {
        ALOG(LOG_ERROR, tag, "%s: %s", caller, unknownStreamText);
        reportNotification(SessionDiagnosticReason::kUnknownStream, msg);
        return false;
    }
    if (!admitNotification(*out, caller)) {
        return false;
    }
    if (out->type == MsgType::ERROR) {
        switch (out->msg.error.errorCode) {
            case ErrorCode::ERROR_DEVICE:
                if (deviceErrorDisconnects) {
                    disconnected.store(true);
                }
                [[fallthrough]];
            case ErrorCode::ERROR_REQUEST:
            case ErrorCode::ERROR_RESULT:
                eraseOverridesOfFrame(out->msg.error.frameNumber);
                break;
            default:
                break;
        }
    }
    return true;
}

void CameraDeviceSession::sNotify(const camera3_callback_ops* ops, const camera3_notify_msg* msg) {
    auto* session = const_cast<CameraDeviceSession*>(static_cast<const CameraDeviceSession*>(ops));
    NotifyMsg hidlMsg;
    // A device error ends the session for the framework: initStatus answers CAMERA_DISCONNECTED.
    if (!session->acceptNotification(msg, &hidlMsg, /*deviceErrorDisconnects=*/true,
                                     "an unknown stream reports an error!", LOG_TAG, __func__)) {
        return;
    }
    session->resultBatcher.notify(hidlMsg);
}

}  // namespace android::hardware::camera::device::V3_2::implementation
