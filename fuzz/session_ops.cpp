// SPDX-License-Identifier: Apache-2.0
// Reads the input as a sequence of operations on a version 3.4 session over the scripted fake
// device, played as a framework and a device would never play them: configurations drawn from
// a small table (some invalid), capture requests with settings inline or through the queue
// (sizes that lie), buffers new, cached, unknown or repeated, physical settings; results and
// notifications from the device in order or not, for unknown frames and streams, buffers
// listed twice, partial indices out of range, physical entries that lie; flush, close and
// calls after close. Everything runs on the fuzzing thread (the device answers inline), so a
// run is deterministic.
//
// After every operation: no buffer reached the framework twice for one request of it (nor one
// the device never had), every framework call answered exactly once; after close, nothing is
// left in flight; at the end, every descriptor the session opened is closed. A crash, a
// sanitizer report or a broken check (abort()) is a finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/CameraDevice.h"
#include "device/CameraDeviceSession.h"
#include "support/OpenFds.h"
#include "support/SessionHarness.h"
#include "support/fakehal/RecordingCallback.h"

namespace {

namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;
using android::sp;
using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::camera::common::V1_0::Status;
using camdev34::test::CameraMetadata;
using camdev34::test::FakeHalDevice;
using camdev34::test::SessionHarness;
using camdev34::test::SessionHarnessOptions;

constexpr size_t kMaxOperations = 64;
constexpr size_t kMaxNewBuffers = 12;
constexpr size_t kQueueBytes = 4096;
constexpr uint32_t kPartialResultCount = 2;

// SESSION_OPS_TRACE=1 prints each operation as it runs, to read what a finding did.
const bool gTrace = getenv("SESSION_OPS_TRACE") != nullptr;

__attribute__((format(printf, 1, 2))) void trace(const char* format, ...) {
    if (!gTrace) {
        return;
    }
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

void require(bool condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "session_ops: %s\n", what);
        abort();
    }
}

// ---- What reaches the framework -----------------------------------------------------------

using BufferKey = std::pair<int32_t, uint32_t>;  // (stream id, frame number)

// Buffers the device received and may still return once: set when a request reaches the
// device, cleared by the one delivery it allows.
std::map<BufferKey, bool> gReturnable;

void delivered(int32_t streamId, uint32_t frameNumber) {
    auto it = gReturnable.find({streamId, frameNumber});
    require(it != gReturnable.end() && it->second,
            "a buffer reached the framework twice, or one the device never had");
    it->second = false;
}

/** The framework's callback: records as the tests' one does, and checks every buffer. */
class CheckingCallback : public camdev34::test::RecordingCallback_3_4 {
public:
    Return<void> processCaptureResult(const hidl_vec<V3_2::CaptureResult>& results) override {
        for (const V3_2::CaptureResult& result : results) {
            check(result);
        }
        return RecordingCallback_3_4::processCaptureResult(results);
    }
    Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>& results) override {
        for (const V3_4::CaptureResult& result : results) {
            check(result.v3_2);
        }
        return RecordingCallback_3_4::processCaptureResult_3_4(results);
    }

private:
    static void check(const V3_2::CaptureResult& result) {
        for (const V3_2::StreamBuffer& buffer : result.outputBuffers) {
            delivered(buffer.streamId, result.frameNumber);
        }
        if (result.inputBuffer.streamId != -1) {
            delivered(result.inputBuffer.streamId, result.frameNumber);
        }
    }
};

// ---- The session, with a view of what it holds in flight -----------------------------------

class ProbeSession : public V3_4::implementation::CameraDeviceSession {
public:
    using V3_4::implementation::CameraDeviceSession::CameraDeviceSession;
    /** The number of streams above which the session does not believe a buffer count. */
    size_t streamCount() const { return configuredStreamCount(); }
    size_t recordsInFlight() {
        android::Mutex::Autolock l(pendingLock);
        return pendingBuffers.size() + pendingAeCancelOverrides.size() +
               pendingRawBoostOverrides.size() + framesInFlight();
    }
};

ProbeSession* gProbe = nullptr;

class ProbeDevice : public V3_4::implementation::CameraDevice {
public:
    using V3_4::implementation::CameraDevice::CameraDevice;
    sp<V3_2::implementation::CameraDeviceSession> createSession(
        camera3_device_t* device, const camera_metadata_t* deviceInfo,
        const sp<V3_2::ICameraDeviceCallback>& callback) override {
        sp<ProbeSession> session = new ProbeSession(device, deviceInfo, callback);
        gProbe = session.get();
        return session;
    }
};

// ---- Tables the operations choose from ------------------------------------------------------

struct StreamChoice {
    int32_t id;
    V3_2::StreamType type;
    uint32_t width;
    uint32_t height;
    uint64_t usage;
    const char* physicalId;
};
constexpr uint64_t kVideo = static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);
const StreamChoice kStreams[] = {
    {1, V3_2::StreamType::OUTPUT, 64, 48, 0, ""},
    {2, V3_2::StreamType::OUTPUT, 64, 48, kVideo, ""},
    {3, V3_2::StreamType::OUTPUT, 32, 24, 0, "2"},
    {4, V3_2::StreamType::OUTPUT, 32, 24, 0, "3"},
    {5, V3_2::StreamType::INPUT, 64, 48, kVideo, ""},
    {1, V3_2::StreamType::OUTPUT, 32, 24, 0, ""},   // stream 1 changed
    {6, V3_2::StreamType::OUTPUT, 16, 16, 0, "9"},  // a physical camera that does not exist
};
const char* const kPhysicalIds[] = {"2", "3", "9", ""};

// ---- One run ------------------------------------------------------------------------------

/** What the device received of one request: enough to answer it (or to answer it wrongly). */
struct Received {
    uint32_t frameNumber;
    std::vector<camera3_stream_buffer_t> outputs;
    bool hasInput = false;
    camera3_stream_buffer_t input = {};
};

class Run {
public:
    explicit Run(FuzzedDataProvider& in) : in(in), harness(options()) {}

    void play() {
        if (harness.open() != Status::OK) {
            return;
        }
        session = V3_4::ICameraDeviceSession::castFrom(harness.session());
        require(session != nullptr && gProbe != nullptr, "no version 3.4 session");
        ops = harness.hal().callbackOps();
        harness.hal().setKeepRecords(false);
        harness.hal().onProcess([this](const camera3_capture_request_t* r) { return device(r); });
        harness.hal().onFlush([this] { return flushDevice(); });
        metadata = camdev34::test::makeSettings({{ANDROID_REQUEST_ID, 1}});
        mb = metadata.getAndLock();
        roomy = CameraMetadata(allocate_camera_metadata(4, 16 << 10));
        const int32_t value = 7;
        roomy.update(ANDROID_REQUEST_ID, &value, 1);
        rb = roomy.getAndLock();

        for (size_t step = 0; step < kMaxOperations && in.remaining_bytes() > 0; ++step) {
            operation();
        }
        closeSession();
        harness.hal().onProcess(nullptr);
        harness.hal().onFlush(nullptr);
        metadata.unlock(mb);
        roomy.unlock(rb);
    }

private:
    static SessionHarnessOptions options() {
        SessionHarnessOptions options;
        options.deviceVersion = CAMERA_DEVICE_API_VERSION_3_5;
        options.characteristics.partialResultCount = kPartialResultCount;
        options.characteristics.logicalMultiCamera = true;
        options.characteristics.physicalCameraIds = {"2", "3"};
        return options;
    }

    void operation() {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
            case 0:
                configure();
                break;
            case 1:
            case 2:
                request();
                break;
            case 3:
            case 4:
                result();
                break;
            case 5:
                notify();
                break;
            case 6:
                if (!closed) {
                    const Status status = session->flush();
                    (void)status;
                }
                break;
            case 7:
                if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                    closeSession();
                }
                break;
            case 8:
                defaults();
                break;
            default:
                // What the device answers next time.
                harness.hal().setConfigureResult(in.ConsumeBool() ? 0 : -EINVAL);
                break;
        }
    }

    // -- Framework calls --

    void configure() {
        V3_4::StreamConfiguration configuration;
        std::vector<V3_4::Stream> streams;
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 4);
        for (size_t i = 0; i < count; ++i) {
            const StreamChoice& c = kStreams[in.ConsumeIntegralInRange<size_t>(
                0, sizeof(kStreams) / sizeof(kStreams[0]) - 1)];
            V3_4::Stream stream;
            stream.v3_2.id = c.id;
            stream.v3_2.streamType = c.type;
            stream.v3_2.width = c.width;
            stream.v3_2.height = c.height;
            stream.v3_2.format = V3_2::PixelFormat::YCBCR_420_888;
            stream.v3_2.usage = c.usage;
            stream.physicalCameraId = c.physicalId;
            streams.push_back(stream);
        }
        configuration.streams = streams;
        if (in.ConsumeBool()) {
            configuration.sessionParams = settingsBlob();
        }
        int answers = 0;
        Status status = Status::INTERNAL_ERROR;
        session->configureStreams_3_4(configuration,
                                      [&](Status s, const V3_4::HalStreamConfiguration&) {
                                          status = s;
                                          ++answers;
                                      });
        require(answers == 1, "configureStreams_3_4 did not answer once");
        trace("configure %zu streams: status %d", streams.size(), static_cast<int>(status));
        if (status == Status::OK) {
            configured = streams;
        }
    }

    std::vector<uint8_t> settingsBlob() {
        std::vector<uint8_t> bytes = camdev34::test::blobOf(metadata);
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
            case 0:
                bytes.clear();
                break;
            case 1:
                bytes.resize(in.ConsumeIntegralInRange<size_t>(0, bytes.size()));
                break;
            case 2:
                if (!bytes.empty()) {
                    bytes[in.ConsumeIntegralInRange<size_t>(0, bytes.size() - 1)] ^=
                        in.ConsumeIntegral<uint8_t>();
                }
                break;
            default:
                break;
        }
        return bytes;
    }

    // Settings inline, or written to the queue with a size that may lie; the size claimed.
    uint64_t settings(hidl_vec<uint8_t>* inlineBytes) {
        std::vector<uint8_t> bytes = settingsBlob();
        if (in.ConsumeBool()) {
            *inlineBytes = bytes;
            return 0;
        }
        // Bytes the queue cannot take are one more case for the session to refuse.
        (void)harness.writeSettings(bytes);
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                return bytes.size() + in.ConsumeIntegralInRange<uint64_t>(1, 64);
            case 1:
                return bytes.size() > 0 ? in.ConsumeIntegralInRange<uint64_t>(1, bytes.size()) : 1;
            case 2:
                return in.ConsumeIntegral<uint64_t>();
            default:
                return bytes.size();
        }
    }

    V3_2::StreamBuffer streamBuffer(int32_t streamId) {
        V3_2::StreamBuffer buffer;
        buffer.streamId = streamId;
        buffer.status = V3_2::BufferStatus::OK;
        std::vector<uint64_t>& cached = cachedIds[streamId];
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
            case 0:
            case 1:
                if (newBuffers < kMaxNewBuffers) {
                    ++newBuffers;
                    buffer.bufferId = nextBufferId++;
                    buffer.buffer = harness.allocateBuffer();
                    cached.push_back(buffer.bufferId);
                    break;
                }
                [[fallthrough]];
            case 2:
                if (!cached.empty()) {
                    buffer.bufferId =
                        cached[in.ConsumeIntegralInRange<size_t>(0, cached.size() - 1)];
                    break;
                }
                [[fallthrough]];
            case 3:
                buffer.bufferId = in.ConsumeIntegralInRange<uint64_t>(0, 1000);
                break;
            default:
                buffer.bufferId = 0;
                break;
        }
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            buffer.acquireFence = harness.createFence();
        }
        return buffer;
    }

    int32_t someStreamId() {
        if (!configured.empty() && in.ConsumeIntegralInRange<int>(0, 7) != 0) {
            return configured[in.ConsumeIntegralInRange<size_t>(0, configured.size() - 1)].v3_2.id;
        }
        return in.ConsumeIntegralInRange<int32_t>(-1, 7);
    }

    uint32_t someFrameNumber() {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                return in.ConsumeIntegralInRange<uint32_t>(0, nextFrame + 1);
            case 1:
                return nextFrame > 1 ? nextFrame - 1 : 0;
            default:
                return nextFrame++;
        }
    }

    V3_4::CaptureRequest captureRequest() {
        V3_4::CaptureRequest request;
        request.v3_2.frameNumber = someFrameNumber();
        request.v3_2.fmqSettingsSize = settings(&request.v3_2.settings);
        std::vector<V3_2::StreamBuffer> outputs;
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < count; ++i) {
            outputs.push_back(streamBuffer(someStreamId()));
        }
        request.v3_2.outputBuffers = outputs;
        request.v3_2.inputBuffer.streamId = -1;
        if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
            request.v3_2.inputBuffer = streamBuffer(someStreamId());
        }
        std::vector<V3_4::PhysicalCameraSetting> physical;
        const size_t physicalCount = in.ConsumeIntegralInRange<size_t>(0, 2);
        for (size_t i = 0; i < physicalCount; ++i) {
            V3_4::PhysicalCameraSetting setting;
            setting.physicalCameraId = kPhysicalIds[in.ConsumeIntegralInRange<size_t>(0, 3)];
            setting.fmqSettingsSize = settings(&setting.settings);
            physical.push_back(setting);
        }
        request.physicalCameraSettings = physical;
        return request;
    }

    void request() {
        std::vector<V3_4::CaptureRequest> requests;
        const size_t count = in.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < count; ++i) {
            requests.push_back(captureRequest());
        }
        std::vector<V3_2::BufferCache> caches;
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            V3_2::BufferCache cache;
            cache.streamId = someStreamId();
            cache.bufferId = in.ConsumeIntegralInRange<uint64_t>(0, nextBufferId);
            caches.push_back(cache);
        }
        int answers = 0;
        session->processCaptureRequest_3_4(requests, caches, [&](Status s, uint32_t processed) {
            require(processed <= requests.size(), "more requests processed than sent");
            trace("request %zu (first frame %u): status %d, %u processed", requests.size(),
                  requests.empty() ? 0 : requests[0].v3_2.frameNumber, static_cast<int>(s),
                  processed);
            ++answers;
        });
        require(answers == 1, "processCaptureRequest_3_4 did not answer once");
    }

    void defaults() {
        int answers = 0;
        session->constructDefaultRequestSettings(
            V3_2::RequestTemplate::PREVIEW, [&](Status, const hidl_vec<uint8_t>&) { ++answers; });
        require(answers == 1, "constructDefaultRequestSettings did not answer once");
    }

    void closeSession() {
        if (closed) {
            return;
        }
        session->close();
        closed = true;
        trace("%s", "close");
        require(gProbe->recordsInFlight() == 0, "records left in flight after close");
    }

    // -- The device --

    // Answers process_capture_request: takes it, refuses it, or answers some of it from
    // inside the call first.
    int device(const camera3_capture_request_t* r) {
        Received got;
        got.frameNumber = r->frame_number;
        for (uint32_t i = 0; i < r->num_output_buffers; ++i) {
            got.outputs.push_back(r->output_buffers[i]);
            gReturnable[{streamIdOf(r->output_buffers[i].stream), r->frame_number}] = true;
        }
        if (r->input_buffer != nullptr) {
            got.hasInput = true;
            got.input = *r->input_buffer;
            gReturnable[{streamIdOf(r->input_buffer->stream), r->frame_number}] = true;
        }
        const int answer = in.ConsumeIntegralInRange<int>(0, 5);
        const bool refuse = answer >= 4;
        trace("device takes frame %u: answer %d", r->frame_number, answer);
        if (answer == 3 || answer == 5) {
            // From inside the call. A device that then refuses still owns nothing: what it
            // returns takes its acquire fence back with it; one that accepts closes them all.
            answerFrame(got, /*keepAcquireFences=*/refuse);
        }
        for (camera3_stream_buffer_t& b : got.outputs) {
            b.acquire_fence = -1;
        }
        got.input.acquire_fence = -1;
        if (!refuse) {
            received.push_back(got);
        }
        return refuse ? (answer == 4 ? -EINVAL : -EIO) : 0;
    }

    // The id behind a stream record, as the session numbers it (-1 for none).
    int32_t streamIdOf(const camera3_stream_t* stream) const {
        if (stream == nullptr) {
            return -1;
        }
        return static_cast<const V3_2::implementation::Camera3Stream*>(stream)->id;
    }

    int flushDevice() {
        // A device that flushes returns some of what it holds, in error.
        while (!received.empty() && in.ConsumeBool()) {
            Received got = received.front();
            received.erase(received.begin());
            sendError(got.frameNumber, nullptr, CAMERA3_MSG_ERROR_REQUEST);
            for (camera3_stream_buffer_t& b : got.outputs) {
                b.status = CAMERA3_BUFFER_STATUS_ERROR;
            }
            sendBuffers(got, got.outputs, nullptr, 0);
        }
        return in.ConsumeBool() ? 0 : -ENODEV;
    }

    void answerFrame(const Received& got, bool keepAcquireFences) {
        if (in.ConsumeBool()) {
            sendShutter(got.frameNumber);
        }
        std::vector<camera3_stream_buffer_t> buffers;
        for (const camera3_stream_buffer_t& b : got.outputs) {
            if (in.ConsumeBool()) {
                buffers.push_back(b);
                if (!keepAcquireFences) {
                    buffers.back().acquire_fence = -1;
                }
            }
        }
        sendBuffers(got, buffers, in.ConsumeBool() ? mb : nullptr,
                    in.ConsumeIntegralInRange<uint32_t>(0, kPartialResultCount));
    }

    // -- Results and notifications --

    const Received* someReceived() {
        if (received.empty() || in.ConsumeIntegralInRange<int>(0, 5) == 0) {
            return nullptr;
        }
        return &received[in.ConsumeIntegralInRange<size_t>(0, received.size() - 1)];
    }

    void result() {
        const Received* got = someReceived();
        Received stray;
        if (got == nullptr) {
            stray.frameNumber = someFrameNumber();
            got = &stray;
        }
        std::vector<camera3_stream_buffer_t> buffers;
        for (const camera3_stream_buffer_t& b : got->outputs) {
            switch (in.ConsumeIntegralInRange<int>(0, 4)) {
                case 0:
                    break;  // left for later
                case 1:
                    buffers.push_back(b);
                    buffers.push_back(b);  // listed twice
                    break;
                case 2:
                    buffers.push_back(b);
                    buffers.back().stream = &foreignStream;
                    break;
                default:
                    buffers.push_back(b);
                    buffers.back().status =
                        in.ConsumeBool() ? CAMERA3_BUFFER_STATUS_OK : CAMERA3_BUFFER_STATUS_ERROR;
                    break;
            }
        }
        const camera_metadata_t* meta = nullptr;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                meta = mb;
                break;
            case 1:
                meta = rb;  // far more room than it uses: copied compactly first
                break;
            default:
                break;
        }
        sendBuffers(*got, buffers, meta, in.ConsumeIntegralInRange<uint32_t>(0, 3));
    }

    // Sends one result of buffers (and the input when it is asked for), with metadata.
    void sendBuffers(const Received& got, std::vector<camera3_stream_buffer_t> buffers,
                     const camera_metadata_t* meta, uint32_t partial) {
        camera3_capture_result_t result = {};
        result.frame_number = got.frameNumber;
        result.result = meta;
        result.partial_result = partial;
        // Release fences the session is to close: it owns them once the result is sent.
        std::vector<int> fences;
        for (camera3_stream_buffer_t& b : buffers) {
            b.release_fence = -1;
            if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                b.release_fence = eventfd(0, EFD_CLOEXEC);
                fences.push_back(b.release_fence);
            }
        }
        // Repeats keep the descriptors of their first occurrence.
        for (size_t i = 1; i < buffers.size(); ++i) {
            if (buffers[i].stream == buffers[i - 1].stream &&
                buffers[i].buffer == buffers[i - 1].buffer &&
                buffers[i].release_fence != buffers[i - 1].release_fence &&
                buffers[i].release_fence >= 0) {
                ::close(buffers[i].release_fence);
                fences.erase(std::find(fences.begin(), fences.end(), buffers[i].release_fence));
                buffers[i].release_fence = buffers[i - 1].release_fence;
            }
        }
        result.num_output_buffers = static_cast<uint32_t>(buffers.size());
        result.output_buffers = buffers.empty() ? nullptr : buffers.data();
        if (!buffers.empty() && in.ConsumeIntegralInRange<int>(0, 9) == 0) {
            // More buffers than any configuration has streams.
            result.num_output_buffers = in.ConsumeBool() ? UINT32_MAX : 64;
        }
        // A count above the configured streams is not believed, and its array not walked (not
        // even to close fences): listing buffers twice can get there too.
        const bool unbelievable = result.num_output_buffers > gProbe->streamCount();
        camera3_stream_buffer_t input = got.input;
        if (got.hasInput && in.ConsumeBool()) {
            input.release_fence = -1;
            result.input_buffer = &input;
        }
        std::vector<const char*> ids;
        std::vector<const camera_metadata_t*> physical;
        const size_t physicalCount = in.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < physicalCount; ++i) {
            ids.push_back(kPhysicalIds[in.ConsumeIntegralInRange<size_t>(0, 3)]);
            physical.push_back(in.ConsumeIntegralInRange<int>(0, 4) == 0 ? nullptr : mb);
        }
        result.num_physcam_metadata = static_cast<uint32_t>(physicalCount);
        if (physicalCount > 0 && in.ConsumeIntegralInRange<int>(0, 5) != 0) {
            result.physcam_ids = ids.data();
            result.physcam_metadata = physical.data();
        }
        trace(
            "result frame %u: %u buffers (%zu real), metadata %d, partial %u, %zu physical, "
            "%zu fences (first %d)",
            result.frame_number, result.num_output_buffers, buffers.size(), meta != nullptr,
            partial, physicalCount, fences.size(), fences.empty() ? -1 : fences[0]);
        const bool sent = send(result);
        if (!sent || unbelievable) {
            // Not handed over (the device is closed), or a count the session does not believe
            // (it closes nothing of such a result).
            for (int fd : fences) {
                ::close(fd);
            }
        }
    }

    // After close the fake device refuses to send; a broken device calls the table anyway.
    bool send(const camera3_capture_result_t& result) {
        if (closed) {
            ops->process_capture_result(ops, &result);
            return true;
        }
        return harness.hal().sendResult(result);
    }

    void sendShutter(uint32_t frameNumber) {
        camera3_notify_msg_t message = {};
        message.type = CAMERA3_MSG_SHUTTER;
        message.message.shutter.frame_number = frameNumber;
        message.message.shutter.timestamp = frameNumber * 1000ull;
        sendNotify(message);
    }

    void sendError(uint32_t frameNumber, camera3_stream_t* stream, int code) {
        camera3_notify_msg_t message = {};
        message.type = CAMERA3_MSG_ERROR;
        message.message.error.frame_number = frameNumber;
        message.message.error.error_stream = stream;
        message.message.error.error_code = code;
        sendNotify(message);
    }

    void sendNotify(const camera3_notify_msg_t& message) {
        if (closed) {
            ops->notify(ops, &message);
        } else {
            // A refusal is an outcome the fuzzer explores, not a failure of the run.
            (void)harness.hal().sendNotify(message);
        }
    }

    void notify() {
        const Received* got = someReceived();
        const uint32_t frameNumber = got != nullptr ? got->frameNumber : someFrameNumber();
        const int kind = in.ConsumeIntegralInRange<int>(0, 6);
        trace("notify frame %u: kind %d", frameNumber, kind);
        if (kind == 0) {
            sendShutter(frameNumber);
            return;
        }
        if (kind == 6) {
            camera3_notify_msg_t message = {};
            message.type = in.ConsumeIntegralInRange<int>(3, 9);  // no such type
            sendNotify(message);
            return;
        }
        camera3_stream_t* stream = nullptr;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
            case 0:
                if (got != nullptr && !got->outputs.empty()) {
                    stream = got->outputs[0].stream;
                }
                break;
            case 1:
                stream = &foreignStream;
                break;
            default:
                break;
        }
        sendError(frameNumber, stream, kind);  // 5: no such code
    }

    FuzzedDataProvider& in;
    SessionHarness<ProbeDevice, CheckingCallback> harness;
    sp<V3_4::ICameraDeviceSession> session;
    const camera3_callback_ops_t* ops = nullptr;
    bool closed = false;
    std::vector<V3_4::Stream> configured;
    std::map<int32_t, std::vector<uint64_t>> cachedIds;
    std::vector<Received> received;
    camera3_stream_t foreignStream = {};
    CameraMetadata metadata;
    const camera_metadata_t* mb = nullptr;
    CameraMetadata roomy;
    const camera_metadata_t* rb = nullptr;
    uint32_t nextFrame = 1;
    uint64_t nextBufferId = 1;
    size_t newBuffers = 0;
};

}  // namespace

// The library's log lines are of no use here and slow every run down.
extern "C" int __android_log_print(int, const char*, const char*, ...) {
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    V3_2::implementation::CameraDeviceSession::setDefaultMetadataQueueSizes(kQueueBytes,
                                                                            kQueueBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    gReturnable.clear();
    gProbe = nullptr;
    const int fdsBefore = camdev34::test::openFdCount();
    {
        Run run(in);
        run.play();
    }
    if (gTrace && camdev34::test::openFdCount() != fdsBefore) {
        system(("ls -l /proc/" + std::to_string(getpid()) + "/fd >&2").c_str());
    }
    require(camdev34::test::openFdCount() == fdsBefore, "a descriptor was left open");
    return 0;
}
