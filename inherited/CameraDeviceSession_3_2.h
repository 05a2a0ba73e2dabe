// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"
#include "inherited/InflightFrames.h"
#include "inherited/ObserverSlot.h"
#include "inherited/PendingBuffers.h"
#include "inherited/ResultBatcher.h"
#include "inherited/ReusedStorage.h"
#include "inherited/SessionForwarders.h"
#include "inherited/SessionRecords.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/interfaces/camera/common/1.0/types.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace helper = ::android::hardware::camera::common::helper;
using ::android::hardware::camera::common::V1_0::Status;

/** The queue that carries request settings from the framework to a session. */
using RequestMetadataQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

/**
 * Request settings read out of the request queue: the bytes live in storage that keeps its room
 * from one request to the next, and view refers to them as the metadata blob of the request.
 */
struct SettingsBuffer {
    /** Makes room for size bytes (8-byte aligned, as a metadata buffer wants); false, nothing
     * changed, when the room cannot be had. */
    bool reserve(size_t size);
    uint8_t* data() { return reinterpret_cast<uint8_t*>(words.get()); }

    std::unique_ptr<uint64_t[]> words;
    size_t capacity = 0;
    hidl_vec<uint8_t> view;
};

/** What the result path of a session reuses from one result to the next. */
struct ResultStorage {
    ShrinkStorage shrink;
    /** The output buffers of the result being delivered. */
    std::vector<StreamBuffer> outputs;
};

/**
 * A version 3.2 capture session over one opened legacy camera3 device.
 *
 * The session is itself the callback table the device calls (its camera3_callback_ops base):
 * results and notifications arrive on the device's threads and go to the framework through
 * the result batcher. Buffers the framework sends are cloned once per buffer id and cached
 * per stream; every buffer handed to the device is recorded as in flight until its result
 * returns it.
 *
 * Lock order: pendingLock, then (in the 3.4 session) its configuration lock; pendingLock, then
 * framesLock, then streamIndexLock (framesLock and streamIndexLock are leaves, never held
 * while calling out); stateLock is taken alone. pendingLock guards configuredStreams, the
 * pending maps and the buffer caches; framesLock the frames in flight. pendingLock is never
 * held across a call into the device, except by stream configuration, which holds it across
 * configure_streams. Results and notifications that the device delivers from inside
 * configure_streams therefore never wait for pendingLock (see lockPendingUnlessConfiguring);
 * notifications need only framesLock.
 */
class CAMDEV34_EXPORT CameraDeviceSession : public virtual RefBase, protected camera3_callback_ops {
public:
    /**
     * Initialises the device with this session's callback table and creates the two metadata
     * queues. Any failure sets baseInitFailed (and initStatus() answers INTERNAL_ERROR).
     */
    CameraDeviceSession(camera3_device_t* device, const camera_metadata_t* deviceInfo,
                        const sp<ICameraDeviceCallback>& callback);
    /** Closes the device when the session was not closed. */
    virtual ~CameraDeviceSession();

    /** The published interface: a new trampoline holding a strong reference to this session. */
    virtual sp<ICameraDeviceSession> getInterface();

    /**
     * OK; INTERNAL_ERROR when initialisation failed; CAMERA_DISCONNECTED after close, and after
     * the device reported a device error (ERROR_DEVICE) through this class's notify path, the
     * one a version 3.2 or 3.3 session and a 3.4 session serving a version 3.2 callback use. A
     * version 3.4 session with a version 3.4 callback notifies through its own path, which
     * forwards the device error and ends the frame's overrides but leaves this status as it is.
     */
    Status initStatus() const;
    /** True when initialisation failed. */
    bool isInitFailed() const { return baseInitFailed; }
    /** True once close() ran. */
    bool isClosed() const { return closed.load(); }
    /**
     * Installs the observer this session and its result batchers report their diagnostics to
     * (see SessionObserver). The first non-null one stays for the session's life; later calls
     * change nothing. The device that opens the session calls it before publishing the session.
     */
    void setSessionObserver(std::shared_ptr<SessionObserver> observer) {
        observerSlot.install(std::move(observer));
    }

    // The version 3.2 session interface.
    /** Answers the device's default settings for the template. */
    Return<void> constructDefaultRequestSettings(
        RequestTemplate type, ICameraDeviceSession::constructDefaultRequestSettings_cb cb);
    /** Replaces the configured streams; answers what the device chose. */
    Return<void> configureStreams(const StreamConfiguration& requested,
                                  ICameraDeviceSession::configureStreams_cb cb);
    /** Drops the listed cached buffers, then hands the requests to the device in order. */
    Return<void> processCaptureRequest(const hidl_vec<CaptureRequest>& requests,
                                       const hidl_vec<BufferCache>& cachesToRemove,
                                       ICameraDeviceSession::processCaptureRequest_cb cb);
    /** Answers the descriptor of the request settings queue. */
    Return<void> getCaptureRequestMetadataQueue(
        ICameraDeviceSession::getCaptureRequestMetadataQueue_cb cb);
    /** Answers the descriptor of the result metadata queue. */
    Return<void> getCaptureResultMetadataQueue(
        ICameraDeviceSession::getCaptureResultMetadataQueue_cb cb);
    /** Asks the device to finish or drop everything in flight. */
    Return<Status> flush();
    /** Closes the device, then frees the cached buffers and forgets what was in flight (what
     * the device sends after close is dropped); harmless when closed already. */
    Return<void> close();
    /** Writes the device's state to fd. */
    void dumpState(int fd);

    /** Maps a data space of the field encoding to the legacy value a legacy device knows;
     * other values are returned unchanged. */
    static int32_t mapToLegacyDataspace(int32_t dataSpace);

    /** Process-wide default of releaseBuffersBeforeConfigure for sessions created from now on
     * (false unless set; for tests and bring-up). */
    static void setDefaultReleaseBuffersBeforeConfigure(bool release);
    /** Process-wide sizes of the two metadata queues of sessions created from now on, in
     * bytes; 0 restores the built-in size. For tests and bring-up. */
    static void setDefaultMetadataQueueSizes(size_t requestBytes, size_t resultBytes);

    /** The built-in size of each metadata queue. */
    static constexpr size_t kMetadataQueueSizeBytes = 1 << 20;

    /** The published version 3.2 session interface: forwards every call to parent. */
    class TrampolineSessionInterface_3_2
        : public SessionForwarder_3_2<ICameraDeviceSession, CameraDeviceSession> {
    public:
        using SessionForwarder_3_2<ICameraDeviceSession, CameraDeviceSession>::SessionForwarder_3_2;
    };

protected:
    /**
     * Imports the buffers of a request: one buffer pointer and one acquire fence descriptor
     * (-1 for none, a duplicate the caller owns otherwise) per buffer, outputs in order, then
     * the input. Refuses buffers of unconfigured streams, unknown buffer ids without a
     * handle, malformed handles and fences; nothing is left open then.
     */
    virtual Status importRequest(const CaptureRequest& request,
                                 hidl_vec<buffer_handle_t*>& allBufPtrs, hidl_vec<int>& allFences)
        EXCLUDES(pendingLock);
    /** The buffer id under which stream streamId cached buf, or 0 when it has none (a search of
     * the stream's cache; the result path takes the id from the buffer's pending record). Caller
     * holds pendingLock. */
    virtual uint64_t getCapResultBufferId(const buffer_handle_t& buf, int streamId)
        REQUIRES(pendingLock);

    /** Frees the cached buffers of a stream and drops its cache. Caller holds pendingLock. */
    void cleanupBuffersLocked(int id) REQUIRES(pendingLock);

    /**
     * A configuration's first refusal, shared by every version: while anything of a request is
     * in flight (its buffers, then its trigger overrides, then its boost overrides) it logs the
     * one line that names what, under the caller's log tag and name, and answers true; the
     * caller then answers INTERNAL_ERROR.
     */
    bool refuseWhileInFlightLocked(const char* tag, const char* caller) const REQUIRES(pendingLock);
    /**
     * True, with a line under the caller's log tag and name, when two streams of a
     * configuration share an id: a second entry would hand the device the same record twice
     * (the caller answers ILLEGAL_ARGUMENT).
     */
    static bool refuseRepeatedStream(const std::vector<int32_t>& streamIds, const char* tag,
                                     const char* caller);
    /** Frees the listed cached buffers. */
    void updateBufferCaches(const hidl_vec<BufferCache>& cachesToRemove) EXCLUDES(pendingLock);
    /** Closes the first count descriptors of fences (those that are not -1). */
    static void cleanupInflightFences(hidl_vec<int>& fences, size_t count);

    /**
     * For devices of API 3.2 and below: when the request asks to cancel an AE precapture,
     * fills *settings with its settings turned into an AE lock with the trigger idle, and
     * *override with what was changed; true then. Caller holds pendingLock.
     */
    bool handleAePrecaptureCancelRequestLocked(const camera3_capture_request_t& halRequest,
                                               helper::CameraMetadata* settings,
                                               AETriggerCancelOverride* override)
        REQUIRES(pendingLock);
    /** Puts back into a result the values an override replaced in its request. */
    static void overrideResultForPrecaptureCancelLocked(const AETriggerCancelOverride& override,
                                                        helper::CameraMetadata* settings);

    /**
     * Copies src into *dst, replacing metadata buffers that hold much more room than they use
     * by compact copies in storage (and, with handlePhysCam, the physical camera metadata array
     * by one in storage); they stay valid until storage is used again. With
     * storage->deferCompaction, a buffer whose compact form can be written in pieces stays as
     * it is and is listed in storage->deferred instead, for the delivery to compact. False when
     * the physical arrays are unusable (they are then left as src has them).
     */
    static bool sShrinkCaptureResult(camera3_capture_result* dst, const camera3_capture_result* src,
                                     ShrinkStorage* storage, bool handlePhysCam);
    /**
     * Converts a device result into result and retires what it completes: the in-flight
     * records of the buffers it returns, and the frame's override records once its final
     * metadata arrived. A buffer that is not in flight, or that the result lists a second
     * time, is left out (one log line each, its fences closed) and the rest is delivered.
     * Returns 0, or non-zero (with one log line) for a result that must not be delivered: more
     * output buffers than configured streams, a frame that is not in flight, a result after
     * close, a result that arrived while streams were being configured, or one of which nothing
     * is left. The release fences of a refused result are closed (but for a result whose
     * buffer count is not believable: its array is not walked). *frameCompleted (when given)
     * tells whether the result took its frame out of flight. The output buffers are placed in
     * *outputs (which keeps its room) and result refers to them; result's metadata refers to
     * the device's buffer (or, for an overridden result, to a copy result owns): deliver it
     * before either goes, and before outputs is used again.
     */
    status_t constructCaptureResult(CaptureResult& result, const camera3_capture_result* hal,
                                    bool* frameCompleted, std::vector<StreamBuffer>* outputs)
        EXCLUDES(pendingLock);

    /**
     * Converts a device notification, naming an error's stream by the id the session's stream
     * index holds for its record (the record itself may be erased by a configuration running at
     * the same time). False, and *out untouched, when the stream pointer names no configured
     * stream.
     */
    bool convertNotification(const camera3_notify_msg* msg, NotifyMsg* out) const;
    /** The id of a configured stream record, or -1 when the pointer names none. */
    int32_t streamIdOf(const camera3_stream_t* stream) const EXCLUDES(streamIndexLock);
    /** Locks pendingLock unless the device is inside configure_streams (whose caller holds
     * it, with nothing in flight): false then, and nothing is locked. */
    bool lockPendingUnlessConfiguring() TRY_ACQUIRE(true, pendingLock);
    /** Refreshes the stream pointer index after configuredStreams changed. Caller holds
     * pendingLock. */
    void refreshStreamIndexLocked() REQUIRES(pendingLock) EXCLUDES(streamIndexLock);

    /** Marks the device as inside configure_streams (or out of it). Caller holds pendingLock. */
    void setConfiguringLocked(bool configuring) REQUIRES(pendingLock) {
        configuringNow.store(configuring);
    }

    // The legacy callback entries of the version 3.2 path.
    static void sProcessCaptureResult(const camera3_callback_ops* ops,
                                      const camera3_capture_result* hal);
    static void sNotify(const camera3_callback_ops* ops, const camera3_notify_msg* msg);

    // Stream configuration shared by the version 3.2 and 3.3 entry points.
    bool preProcessConfigurationLocked(const StreamConfiguration& requested,
                                       camera3_stream_configuration_t* stream_list,
                                       hidl_vec<camera3_stream_t*>* streams) REQUIRES(pendingLock);

    // Stream configuration steps every version takes, over the version 3.2 part of each
    // requested stream, in the configuration's order.
    using RequestedStreams = std::vector<const Stream*>;
    /** Points stream_list at streams, sized for count streams of a configuration in
     * operationMode; false, and nothing set, when either is null. */
    static bool initStreamList(uint32_t operationMode, size_t count,
                               camera3_stream_configuration_t* stream_list,
                               hidl_vec<camera3_stream_t*>* streams);
    /**
     * A configuration's refusals, in order: while anything is in flight
     * (refuseWhileInFlightLocked: INTERNAL_ERROR), initialStatus when it is not OK, then a
     * stream listed twice (refuseRepeatedStream: ILLEGAL_ARGUMENT); OK otherwise. Lines go
     * under the caller's log tag and name. Caller holds pendingLock.
     */
    Status admitConfigurationLocked(const RequestedStreams& requested, Status initialStatus,
                                    const char* tag, const char* caller) const
        REQUIRES(pendingLock);
    /**
     * Hands a prepared configuration to the device (marked as inside configure_streams for the
     * call), then post-processes it: on success (OK) postProcessConfigurationLocked, and the
     * next request must carry settings; on a refusal postProcessConfigurationFailureLocked,
     * and ILLEGAL_ARGUMENT (-EINVAL) or INTERNAL_ERROR. Caller holds pendingLock.
     */
    Status runConfigurationLocked(const RequestedStreams& requested, ResultBatcher& batcher,
                                  camera3_stream_configuration_t* stream_list)
        REQUIRES(pendingLock);
    /** With releaseBuffersBeforeConfigure, frees the cached buffers of the configured streams
     * the configuration drops, before the device sees it. Caller holds pendingLock. */
    void releaseBuffersOfDroppedStreamsLocked(const RequestedStreams& requested)
        REQUIRES(pendingLock);
    /** After the device accepted a configuration: drops the streams it does not list (and,
     * unless freed before, their cached buffers), refreshes the stream index and hands batcher
     * the streams whose buffers are batched (video encoder outputs). Caller holds pendingLock. */
    void postProcessConfigurationLocked(const RequestedStreams& requested, ResultBatcher& batcher)
        REQUIRES(pendingLock);
    /** After the device refused a configuration: the dropped streams whose buffers were freed
     * before get empty caches back, as the streams stay configured. Caller holds pendingLock. */
    void postProcessConfigurationFailureLocked(const RequestedStreams& requested)
        REQUIRES(pendingLock);
    /**
     * Runs a configuration (configureStreamsLocked) under pendingLock and answers cb, the lock
     * still held, with the status and, on success, each stream as the device chose it,
     * converted by convert into a HalConfiguration (the version's answer record).
     */
    template <typename HalConfiguration, typename Callback>
    void configureStreamsAndAnswer(
        const StreamConfiguration& requested,
        void (*convert)(
            const Camera3Stream*,
            std::remove_reference_t<decltype(std::declval<HalConfiguration&>().streams[0])>*),
        Callback cb) EXCLUDES(pendingLock) {
        Mutex::Autolock l(pendingLock);
        camera3_stream_configuration_t stream_list{};
        hidl_vec<camera3_stream_t*> streams;
        HalConfiguration out;
        const Status status = configureStreamsLocked(requested, &stream_list, &streams);
        if (status == Status::OK) {
            out.streams.resize(stream_list.num_streams);
            for (uint32_t i = 0; i < stream_list.num_streams; ++i) {
                convert(static_cast<Camera3Stream*>(stream_list.streams[i]), &out.streams[i]);
            }
        }
        cb(status, out);
    }
    /** Runs a configuration; on success the device's answer is left in the list. Caller holds
     * pendingLock. */
    Status configureStreamsLocked(const StreamConfiguration& requested,
                                  camera3_stream_configuration_t* stream_list,
                                  hidl_vec<camera3_stream_t*>* streams) REQUIRES(pendingLock);
    Status processOneCaptureRequest(const CaptureRequest& request);

    /** Reads size bytes of settings from requestFmq into *buffer (its view then holds them);
     * false (nothing allocated) for a size above what the queue holds now. */
    bool readSettingsFromQueue(uint64_t size, SettingsBuffer* buffer);
    /** Records a notification's end of a frame's override records. */
    void eraseOverridesOfFrame(uint32_t frameNumber) EXCLUDES(pendingLock);

    // Steps of the request path that every session version takes.
    /** What one request holds from its import to the device's answer. */
    struct RequestRecord {
        bool hasInputBuf = false;
        /** The configuration generation the buffers were imported under. */
        uint64_t generation = 0;
        /** Buffer pointers and acquire fences (-1 for none), outputs in order, then the input. */
        hidl_vec<buffer_handle_t*> bufPtrs;
        hidl_vec<int> fences;
        std::vector<camera3_stream_buffer_t> outHalBufs;
        /** The input buffer as the device is given it. */
        camera3_stream_buffer_t inHalBuf = {};
        /** The settings an AE precapture-cancel override made, locked (at lockedOverride, the
         * request's settings then) while the record lives. */
        helper::CameraMetadata overrideSettings;
        const camera_metadata_t* lockedOverride = nullptr;
        bool aeOverride = false;

        RequestRecord() = default;
        RequestRecord(const RequestRecord&) = delete;
        RequestRecord& operator=(const RequestRecord&) = delete;
        ~RequestRecord() { reset(); }
        /** Forgets the request (unlocking its override settings) but keeps the room of the
         * lists, for the next request. */
        void reset() {
            if (lockedOverride != nullptr) {
                overrideSettings.unlock(lockedOverride);
                lockedOverride = nullptr;
                overrideSettings.clear();
            }
            hasInputBuf = false;
            generation = 0;
            aeOverride = false;
            inHalBuf = {};
        }
        size_t numBufs() const { return bufPtrs.size(); }
    };
    /** Runs processOne over requests in order until one is refused; *processed counts those
     * that went to the device. After a refusal the request settings queue is drained. */
    template <typename Request, typename ProcessOne>
    Status processRequests(const hidl_vec<Request>& requests, uint32_t* processed,
                           ProcessOne processOne) {
        Status status = Status::OK;
        for (*processed = 0; *processed < requests.size(); ++*processed) {
            status = processOne(requests[*processed]);
            if (status != Status::OK) {
                break;
            }
        }
        if (status != Status::OK) {
            drainRequestQueue();
        }
        return status;
    }
    /**
     * Reads a request's settings into *settings, from the request queue (into queueBuffer,
     * which then holds them) or inline. ILLEGAL_ARGUMENT, with the one line under the caller's
     * log tag and name, for settings that cannot be read or converted, and for none on the
     * first request after a configuration.
     */
    Status readRequestSettings(const CaptureRequest& request, SettingsBuffer* queueBuffer,
                               const camera_metadata_t** settings, const char* tag,
                               const char* caller);
    /**
     * Imports a request's buffers and fences into *record under the current configuration
     * generation. ILLEGAL_ARGUMENT, with one line under the caller's log tag and name, for a
     * request without an output buffer; otherwise what importRequest answers.
     */
    Status importRequestBuffers(const CaptureRequest& request, RequestRecord* record,
                                const char* tag, const char* caller) EXCLUDES(pendingLock);
    /**
     * Admits a request (admitRequestLocked, which records its frame) and records the rest in
     * flight: a pending record per buffer (the input one becomes halRequest's input buffer, the
     * output ones its output array in record), and the AE precapture-cancel override it needs,
     * whose settings then replace halRequest's. Nothing is recorded on a refusal. Caller holds
     * pendingLock.
     */
    Status recordRequestLocked(const CaptureRequest& request, ResultBatcher& batcher,
                               RequestRecord* record, camera3_capture_request_t* halRequest,
                               const char* caller) REQUIRES(pendingLock) EXCLUDES(framesLock);
    /**
     * The first steps of every version's request: its settings (readRequestSettings), its
     * buffers (importRequestBuffers), then, under pendingLock, its records (recordRequestLocked)
     * and, once they are made, whileLocked (what the version adds to them). On a refusal
     * nothing is left recorded; on success the caller owns the undo (undoRequest).
     */
    template <typename WhileLocked>
    Status beginRequest(const CaptureRequest& request, ResultBatcher& batcher,
                        SettingsBuffer* settingsQueueBuffer, camera3_capture_request_t* halRequest,
                        RequestRecord* record, const char* tag, const char* caller,
                        WhileLocked whileLocked) EXCLUDES(pendingLock, framesLock) {
        halRequest->frame_number = request.frameNumber;
        Status status =
            readRequestSettings(request, settingsQueueBuffer, &halRequest->settings, tag, caller);
        if (status != Status::OK) {
            return status;
        }
        status = importRequestBuffers(request, record, tag, caller);
        if (status != Status::OK) {
            return status;
        }
        Mutex::Autolock l(pendingLock);
        status = recordRequestLocked(request, batcher, record, halRequest, caller);
        if (status == Status::OK) {
            whileLocked();
        }
        return status;
    }
    /** Undoes exactly what recordRequestLocked recorded (undoRequestLocked, under pendingLock),
     * then reports a frame that had been answered already. */
    void undoRequest(const CaptureRequest& request, RequestRecord& record, const char* caller)
        EXCLUDES(pendingLock, framesLock);
    /**
     * Hands a recorded request to the device. On a refusal, one line under the caller's log
     * tag and name, and ILLEGAL_ARGUMENT (-EINVAL) or INTERNAL_ERROR; the caller undoes the
     * records. On success the next request may come without settings.
     */
    Status submitRequestToDevice(camera3_capture_request_t* halRequest, const char* tag,
                                 const char* caller);
    /** The configuration generation a request is imported under (see admitRequestLocked). */
    uint64_t configurationGeneration() const { return configGeneration.load(); }
    /** Marks every import made before now as stale. Caller holds pendingLock. */
    void bumpConfigurationGenerationLocked() REQUIRES(pendingLock) {
        configGeneration.fetch_add(1);
    }
    /**
     * Refuses, before anything is recorded, a request that may not go to the device: one
     * imported under another configuration generation than the current one (a configuration
     * ran meanwhile and may have dropped its streams and their buffers), one naming a stream
     * that is not configured or a stream twice, one whose frame is still in flight or lies in
     * a batch of batcher that is still gathering. On a refusal (ILLEGAL_ARGUMENT, one log line
     * naming caller) the first numBufs fences are closed; once admitted, the frame is in flight
     * (beginFrameLocked). Caller holds pendingLock.
     */
    Status admitRequestLocked(const CaptureRequest& request, uint64_t generation,
                              ResultBatcher& batcher, hidl_vec<int>& fences, size_t numBufs,
                              const char* caller) REQUIRES(pendingLock) EXCLUDES(framesLock);
    /** Records frameNumber as in flight with numBufs buffers to come back; false, nothing
     * recorded, when it is in flight already. Caller holds pendingLock. */
    bool beginFrameLocked(uint32_t frameNumber, size_t numBufs) REQUIRES(pendingLock)
        EXCLUDES(framesLock);
    /**
     * Undoes what one request recorded after the device refused it (or after a later step
     * refused it). When some of it already reached the framework (a buffer, metadata, its
     * shutter or an error), one line naming caller says so and only the records still pending
     * are removed and only their fences closed; otherwise every record goes and every fence is
     * closed. The frame leaves flight either way. True when the frame had been answered: the
     * caller reports that (reportAnsweredThenRefused) once it released pendingLock. Caller
     * holds pendingLock.
     */
    bool undoRequestLocked(const CaptureRequest& request, bool hasInputBuf, bool aeOverride,
                           hidl_vec<int>& fences, const char* caller) REQUIRES(pendingLock)
        EXCLUDES(framesLock);
    /**
     * Whether a notification goes on to the framework: false (one log line naming caller) for
     * one of an unknown type or error code, or for a frame that is not in flight; an
     * ERROR_DEVICE goes on whatever its frame. Records what a forwarded one means for its frame.
     */
    bool admitNotification(const NotifyMsg& msg, const char* caller) EXCLUDES(framesLock);
    /**
     * The notification path of every version up to delivery: a null message (one line under
     * the caller's log tag and name), one after close (droppedAfterClose) and an error of a
     * stream that is not configured (the line "caller: unknownStreamText" under the caller's
     * tag: each version words it its own way) go no further; then admitNotification decides.
     * An admitted error that ends its frame ends the frame's overrides; an ERROR_DEVICE also
     * marks the session disconnected when deviceErrorDisconnects. True with *out to deliver.
     */
    bool acceptNotification(const camera3_notify_msg* msg, NotifyMsg* out,
                            bool deviceErrorDisconnects, const char* unknownStreamText,
                            const char* tag, const char* caller) EXCLUDES(pendingLock, framesLock);
    /** Reports a request that the device answered and then refused. No session lock held. */
    void reportAnsweredThenRefused(uint32_t frameNumber) const {
        observerSlot.report(SessionDiagnosticReason::kAnsweredThenRefused, frameNumber, -1,
                            "request");
    }
    /** Reports a device notification that goes no further: its frame, its kind, and for an
     * error its stream when that is configured. No session lock held. */
    void reportNotification(SessionDiagnosticReason reason, const camera3_notify_msg* msg) const;
    /** Drains the request settings queue after a refused call: what the framework wrote for
     * the refused request and every later one would otherwise head the next call's settings. */
    void drainRequestQueue();
    /** Configured streams as the stream index knows them; readable at any time. */
    size_t configuredStreamCount() const EXCLUDES(streamIndexLock);
    /** Frames in flight (for diagnostics and tests). */
    size_t framesInFlight() const EXCLUDES(framesLock) {
        camdev34::MutexLock l(framesLock);
        return inflightFrames.size();
    }

    camera3_device_t* const halDevice;
    const uint32_t halDeviceVersion;
    uint32_t partialResultCount = 1;
    bool baseInitFailed = false;
    helper::CameraMetadata staticInfo;

    Mutex pendingLock;
    std::map<int, Camera3Stream> configuredStreams GUARDED_BY(pendingLock);
    PendingBuffers pendingBuffers GUARDED_BY(pendingLock);
    std::map<uint32_t, AETriggerCancelOverride> pendingAeCancelOverrides GUARDED_BY(pendingLock);
    std::map<uint32_t, bool> pendingRawBoostOverrides GUARDED_BY(pendingLock);
    std::map<int, std::unordered_map<uint64_t, buffer_handle_t>> streamBufferCaches
        GUARDED_BY(pendingLock);
    bool releaseBuffersBeforeConfigure = false;
    // Written by configuration and by requests, read by requests: atomic, as a configuration
    // and a request may run at once.
    std::atomic<bool> awaitingFirstRequest{false};
    std::unique_ptr<RequestMetadataQueue> requestFmq;
    std::shared_ptr<ResultMetadataQueue> resultFmq;
    std::vector<int> batchedStreamIds GUARDED_BY(pendingLock);

    /** What the request path reuses from one request to the next. */
    struct RequestStorage {
        SettingsBuffer settings;
        RequestRecord record;
        /** Per-physical-camera settings, for the versions that have them. */
        std::vector<SettingsBuffer> physicalSettings;
        std::vector<const char*> physicalIds;
        std::vector<const camera_metadata_t*> physicalPointers;
    };
    ReusedStorage<RequestStorage> requestStorage;
    /** What the version 3.2 result path reuses from one result to the next. */
    ReusedStorage<ResultStorage> resultStorage;

    // Where the session's diagnostics go; installed once, read without a lock.
    ObserverSlot observerSlot;

    // What arrives from the device after close is dropped; each kind is logged once.
    std::atomic<bool> resultAfterCloseLogged{false};
    std::atomic<bool> notificationAfterCloseLogged{false};
    /** True (with the once-per-session line naming caller) when the session is closed. */
    bool droppedAfterClose(std::atomic<bool>& logged, const char* caller, const char* kind);

private:
    bool initialize();
    static Status statusFromDevice(int status);

    const sp<ICameraDeviceCallback> callback;
    ResultBatcher resultBatcher;
    const bool aePrecaptureCancelOverride;

    // Pointer to id of every configured stream, readable while pendingLock is held by a
    // configuration (the device may report from inside configure_streams).
    mutable camdev34::Mutex streamIndexLock;
    std::unordered_map<const camera3_stream_t*, int32_t> streamIndex GUARDED_BY(streamIndexLock);
    std::atomic<bool> configuringNow{false};

    mutable Mutex stateLock;  // serialises close()
    std::atomic<bool> closed{false};
    std::atomic<bool> disconnected{false};

    // Counts configurations (and buffer frees), so that a request imported before one of them
    // is refused rather than recorded with streams or buffers that may be gone.
    std::atomic<uint64_t> configGeneration{0};
    mutable camdev34::Mutex framesLock;
    InflightFrames inflightFrames GUARDED_BY(framesLock);
};

}  // namespace android::hardware::camera::device::V3_2::implementation
