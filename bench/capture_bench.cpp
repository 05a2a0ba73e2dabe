// SPDX-License-Identifier: Apache-2.0
// The cost of one frame through the published version 3.4 session, against a scripted fake
// device, beside the floor of that frame.
//
// The device answers every request the way a device thread does, once the request call has
// returned: a shutter, then one result with metadata of 1 KiB or 16 KiB, as many physical
// camera entries of the same size as the run asks for, and the request's buffers. Beside it:
//   - the floor: the work no frame can do without, in the same program: the client writes the
//     settings into the request queue, the session reads them out once and validates them, the
//     session writes the result metadata straight from the device's buffers into the result
//     queue (as many bytes as the session delivers for them), the client reads it out; plus the
//     fake device's own work, measured alone against a client that does nothing;
//   - variants with more streams, more physical entries and multi-request (batched) calls, so
//     that what grows with them is visible.
//
// Heap allocations are counted by an allocator interposed in this program and attributed to
// whoever runs: a thread-local tag that the fake device's entry points (through its work hooks)
// and the client's callbacks set; the rest of a frame is the library's.
//
// Goals, printed at the end (see BenchGoals.h): a frame at 1 KiB costs at most twice its floor,
// at 16 KiB at most 1.3 times; the library allocates nothing in a steady-state frame with one
// stream and one physical entry; a frame of a batched call costs at most 1.1 times an
// unbatched one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "device/CameraDevice.h"
#include "platform/camera_metadata/camera_metadata.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"
#include "support/SessionHarness.h"

// ---- Allocation counting --------------------------------------------------------------------

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

/** Who runs on a thread, for attributing its allocations. */
enum Party : int { kLibrary = 0, kDevice, kClient, kBench, kParties };

std::atomic<uint64_t> gAllocations[kParties];
// Constant-initialised, so that the allocator may read them on any thread at any time.
thread_local int tParty = kBench;
thread_local int tSaved[16];
thread_local int tDepth = 0;

void count() {
    gAllocations[tParty].fetch_add(1, std::memory_order_relaxed);
}

/** Runs a scope as party, then restores whoever ran before. */
class PartyScope {
public:
    explicit PartyScope(int party) : saved(tParty) { tParty = party; }
    ~PartyScope() { tParty = saved; }
    PartyScope(const PartyScope&) = delete;
    PartyScope& operator=(const PartyScope&) = delete;

private:
    int saved;
};

// The fake device's work hooks: its entries and its returns from the client's callbacks enter
// the device's work, the rest hands back to whoever called.
void enterDevice() {
    if (tDepth < 16) {
        tSaved[tDepth] = tParty;
    }
    ++tDepth;
    tParty = kDevice;
}
void leaveDevice() {
    --tDepth;
    tParty = tDepth < 16 ? tSaved[tDepth] : kLibrary;
}

}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
    count();
    return __libc_malloc(size);
}
void* calloc(size_t count_, size_t size) noexcept {
    count();
    return __libc_calloc(count_, size);
}
void* realloc(void* pointer, size_t size) noexcept {
    count();
    return __libc_realloc(pointer, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}
void free(void* pointer) noexcept {
    __libc_free(pointer);
}
}

void* operator new(size_t size) {
    count();
    void* pointer = __libc_malloc(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    count();
    return __libc_malloc(size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
    __libc_free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    __libc_free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    __libc_free(pointer);
}

namespace {

namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;
namespace cb = camdev34::bench;
using android::sp;
using android::hardware::hidl_vec;
using android::hardware::kSynchronizedReadWrite;
using android::hardware::MessageQueue;
using android::hardware::Return;
using android::hardware::Void;
using android::hardware::camera::common::V1_0::Status;
using camdev34::test::CameraMetadata;
using camdev34::test::FakeHalDevice;
using ByteQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

constexpr size_t kQueueBytes = 1 << 20;
constexpr int kDefaultRepetitions = 12;
constexpr size_t kMaxStreams = 4;
constexpr size_t kMaxPhysical = 2;
constexpr const char* kPhysicalIds[kMaxPhysical] = {"2", "3"};
// A metadata buffer with more spare room than this reaches the framework as a compact copy
// (what the session's result path does; the session benchmark checks that the client got
// exactly these sizes).
constexpr size_t kShrinkSlackBytes = 4096;

/** Allocations per frame over a timed loop, by party: construct before it, report after. */
class AllocationCounter {
public:
    explicit AllocationCounter(int64_t framesPerIteration)
        : framesPerIteration(framesPerIteration) {
        for (int party = 0; party < kParties; ++party) {
            start[party] = gAllocations[party].load();
        }
    }
    void report(benchmark::State& state) const {
        static const char* const kNames[kParties] = {"library", "device", "client", "bench"};
        for (int party = 0; party < kBench; ++party) {
            const double made = static_cast<double>(gAllocations[party].load() - start[party]);
            state.counters[kNames[party]] = benchmark::Counter(
                made / static_cast<double>(framesPerIteration), benchmark::Counter::kAvgIterations);
        }
    }

private:
    int64_t framesPerIteration;
    uint64_t start[kParties];
};

/** Metadata of about bytes bytes: one int32 entry (its buffer has spare room, as grown). */
CameraMetadata metadataOfSize(size_t bytes) {
    CameraMetadata metadata;
    std::vector<int32_t> values(bytes / sizeof(int32_t), 7);
    metadata.update(ANDROID_REQUEST_ID, values.data(), values.size());
    return metadata;
}

/** The bytes the framework receives for a device's metadata buffer. */
size_t deliveredSize(const camera_metadata_t* metadata) {
    const size_t size = get_camera_metadata_size(metadata);
    const size_t compact = get_camera_metadata_compact_size(metadata);
    return size > compact + kShrinkSlackBytes ? compact : size;
}

std::vector<uint8_t> settingsBlob() {
    return camdev34::test::blobOf(camdev34::test::makeSettings(
        {{ANDROID_REQUEST_ID, 1}}, {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, 0}}));
}

/**
 * The framework's callback of the benchmark: reads every block of result metadata out of the
 * result queue into a buffer it keeps, as a framework must, and counts what it received.
 */
class DrainingCallback : public V3_4::ICameraDeviceCallback {
public:
    bool setResultQueue(const android::hardware::MQDescriptorSync<uint8_t>& desc) {
        queue = std::make_unique<ByteQueue>(desc, false);
        scratch.resize(kQueueBytes);
        return queue->isValid();
    }
    Return<void> processCaptureResult(const hidl_vec<V3_2::CaptureResult>& results) override {
        const PartyScope client(kClient);
        for (const V3_2::CaptureResult& result : results) {
            received(result.fmqResultSize, result.result.size(), &logicalSize);
            buffers += result.outputBuffers.size();
        }
        return Void();
    }
    Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>& results) override {
        const PartyScope client(kClient);
        for (const V3_4::CaptureResult& result : results) {
            received(result.v3_2.fmqResultSize, result.v3_2.result.size(), &logicalSize);
            for (const V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
                received(physical.fmqMetadataSize, physical.metadata.size(), &physicalSize);
            }
            buffers += result.v3_2.outputBuffers.size();
        }
        return Void();
    }
    Return<void> notify(const hidl_vec<V3_2::NotifyMsg>& msgs) override {
        const PartyScope client(kClient);
        notifications += msgs.size();
        return Void();
    }

    size_t buffers = 0;
    size_t notifications = 0;
    bool readFailed = false;
    // The sizes of the last logical and physical blocks received (queue or inline).
    uint64_t logicalSize = 0;
    uint64_t physicalSize = 0;

private:
    void received(uint64_t fmqSize, size_t inlineSize, uint64_t* size) {
        if (fmqSize > 0) {
            if (!queue->read(scratch.data(), static_cast<size_t>(fmqSize))) {
                readFailed = true;
            }
            *size = fmqSize;
        } else if (inlineSize > 0) {
            *size = inlineSize;
        }
    }
    std::unique_ptr<ByteQueue> queue;
    std::vector<uint8_t> scratch;
};

/**
 * The device's answer to every request: process_capture_request keeps the request's frame and
 * buffers, and send() later answers each kept request in order with a shutter, then one result
 * holding metadata of the given size, physicalCount physical camera entries of the same size
 * and the request's buffers. Installed as the device's process hook while it lives; the keeping
 * allocates nothing once the first call reserved its room.
 */
class Answer {
public:
    Answer(FakeHalDevice& hal, size_t bytes, size_t physicalCount, size_t maxPending)
        : hal(hal),
          logicalMetadata(metadataOfSize(bytes)),
          logical(logicalMetadata.getAndLock()),
          physicalCount(physicalCount) {
        for (size_t i = 0; i < physicalCount; ++i) {
            physicalMetadata[i] = metadataOfSize(bytes);
            physical[i] = physicalMetadata[i].getAndLock();
        }
        pending.reserve(maxPending);
        hal.onProcess([this](const camera3_capture_request_t* request) {
            keep(request);
            return 0;
        });
    }
    ~Answer() {
        hal.onProcess(nullptr);
        logicalMetadata.unlock(logical);
        for (size_t i = 0; i < physicalCount; ++i) {
            physicalMetadata[i].unlock(physical[i]);
        }
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    /** Answers every kept request, in order, as the device's own work. */
    void send() {
        enterDevice();
        for (Pending& request : pending) {
            sendOne(request);
        }
        pending.clear();
        leaveDevice();
    }

    /** What the client should receive for the logical and each physical block. */
    size_t logicalBytes() const { return deliveredSize(logical); }
    size_t physicalBytes() const { return physicalCount > 0 ? deliveredSize(physical[0]) : 0; }
    const camera_metadata_t* logicalBuffer() const { return logical; }
    const camera_metadata_t* physicalBuffer(size_t i) const { return physical[i]; }

private:
    struct Pending {
        uint32_t frameNumber;
        uint32_t numBuffers;
        camera3_stream_buffer_t buffers[kMaxStreams];
    };

    void keep(const camera3_capture_request_t* request) {
        Pending kept = {};
        kept.frameNumber = request->frame_number;
        kept.numBuffers = request->num_output_buffers < kMaxStreams
                              ? request->num_output_buffers
                              : static_cast<uint32_t>(kMaxStreams);
        for (uint32_t i = 0; i < kept.numBuffers; ++i) {
            kept.buffers[i] = request->output_buffers[i];
            kept.buffers[i].acquire_fence = -1;
            kept.buffers[i].release_fence = -1;
        }
        pending.push_back(kept);
    }

    void sendOne(const Pending& request) const {
        // A send the session refuses leaves its frame incomplete, which the loop's check shows.
        (void)hal.sendShutter(request.frameNumber, uint64_t{request.frameNumber} * 1000);
        camera3_capture_result_t result = {};
        result.frame_number = request.frameNumber;
        result.result = logical;
        result.num_output_buffers = request.numBuffers;
        result.output_buffers = request.buffers;
        result.partial_result = 1;
        result.num_physcam_metadata = static_cast<uint32_t>(physicalCount);
        const char* ids[kMaxPhysical] = {kPhysicalIds[0], kPhysicalIds[1]};
        const camera_metadata_t* entries[kMaxPhysical] = {physical[0], physical[1]};
        result.physcam_ids = physicalCount > 0 ? ids : nullptr;
        result.physcam_metadata = physicalCount > 0 ? entries : nullptr;
        (void)hal.sendResult(result);
    }

    FakeHalDevice& hal;
    CameraMetadata logicalMetadata;
    CameraMetadata physicalMetadata[kMaxPhysical];
    const camera_metadata_t* logical;
    const camera_metadata_t* physical[kMaxPhysical] = {};
    size_t physicalCount;
    std::vector<Pending> pending;
};

/** One run's shape: metadata bytes, streams, physical entries, requests per call. */
struct Shape {
    size_t bytes;
    size_t streams;
    size_t physical;
    size_t batch;
};

Shape shapeOf(const benchmark::State& state) {
    return {static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)),
            static_cast<size_t>(state.range(2)), static_cast<size_t>(state.range(3))};
}

void BM_Frame(benchmark::State& state) {
    const Shape shape = shapeOf(state);
    using Harness =
        camdev34::test::SessionHarness<V3_4::implementation::CameraDevice, DrainingCallback>;
    camdev34::test::SessionHarnessOptions options;
    options.deviceVersion = CAMERA_DEVICE_API_VERSION_3_5;
    options.characteristics.logicalMultiCamera = true;
    options.characteristics.physicalCameraIds = {kPhysicalIds[0], kPhysicalIds[1]};
    Harness harness(options);
    if (harness.open() != Status::OK) {
        state.SkipWithError("open failed");
        return;
    }
    sp<V3_4::ICameraDeviceSession> session =
        V3_4::ICameraDeviceSession::castFrom(harness.session());
    FakeHalDevice& hal = harness.hal();
    hal.setKeepRecords(false);

    V3_4::StreamConfiguration configuration;
    configuration.streams.resize(shape.streams);
    for (size_t s = 0; s < shape.streams; ++s) {
        V3_4::Stream& stream = configuration.streams[s];
        stream.v3_2.id = static_cast<int32_t>(s + 1);
        stream.v3_2.width = 640;
        stream.v3_2.height = 480;
        stream.v3_2.format = V3_2::PixelFormat::YCBCR_420_888;
    }
    Status configured = Status::INTERNAL_ERROR;
    session->configureStreams_3_4(
        configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { configured = s; });
    if (configured != Status::OK) {
        state.SkipWithError("configuration failed");
        return;
    }

    Answer answer(hal, shape.bytes, shape.physical, shape.batch);
    const std::vector<uint8_t> settings = settingsBlob();
    hidl_vec<V3_4::CaptureRequest> requests(shape.batch);
    for (size_t b = 0; b < shape.batch; ++b) {
        V3_2::CaptureRequest& request = requests[b].v3_2;
        request.fmqSettingsSize = settings.size();
        request.inputBuffer.streamId = -1;
        request.outputBuffers.resize(shape.streams);
        for (size_t s = 0; s < shape.streams; ++s) {
            V3_2::StreamBuffer& buffer = request.outputBuffers[s];
            buffer.streamId = static_cast<int32_t>(s + 1);
            buffer.bufferId = 1 + b;
            buffer.buffer = harness.allocateBuffer(640, 480);
        }
    }
    const hidl_vec<V3_2::BufferCache> noCaches;
    uint32_t frame = 0;
    size_t frames = 0;
    Status status = Status::OK;
    uint32_t processed = 0;
    auto done = [&](Status s, uint32_t n) {
        status = s;
        processed = n;
    };
    auto sendFrames = [&] {
        {
            const PartyScope client(kClient);
            for (V3_4::CaptureRequest& request : requests) {
                request.v3_2.frameNumber = ++frame;
                // Settings that do not fit the queue make the request fail, which done() counts.
                (void)harness.writeSettings(settings);
            }
        }
        {
            const PartyScope library(kLibrary);
            session->processCaptureRequest_3_4(requests, noCaches, done);
            answer.send();
        }
        frames += processed;
    };
    sendFrames();
    // Every buffer is cached by its id after the first call.
    for (V3_4::CaptureRequest& request : requests) {
        for (V3_2::StreamBuffer& buffer : request.v3_2.outputBuffers) {
            buffer.buffer = nullptr;
        }
    }
    for (int i = 0; i < 16; ++i) {
        sendFrames();
    }

    const AllocationCounter allocations(static_cast<int64_t>(shape.batch));
    for (auto _ : state) {
        sendFrames();
    }
    allocations.report(state);
    DrainingCallback& framework = *harness.callback();
    if (status != Status::OK || framework.readFailed ||
        framework.buffers != frames * shape.streams || framework.notifications != frames) {
        state.SkipWithError("a frame did not come back whole");
    } else if (framework.logicalSize != answer.logicalBytes() ||
               (shape.physical > 0 && shape.batch == 1 &&
                framework.physicalSize != answer.physicalBytes())) {
        state.SkipWithError("the metadata received is not the size the floor moves");
    }
}

void BM_Floor(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    const bool wholeBuffers = state.range(1) != 0;
    CameraMetadata logical = metadataOfSize(bytes);
    CameraMetadata physical = metadataOfSize(bytes);
    const camera_metadata_t* logicalBuffer = logical.getAndLock();
    const camera_metadata_t* physicalBuffer = physical.getAndLock();
    const size_t logicalBytes =
        wholeBuffers ? get_camera_metadata_size(logicalBuffer) : deliveredSize(logicalBuffer);
    const size_t physicalBytes =
        wholeBuffers ? get_camera_metadata_size(physicalBuffer) : deliveredSize(physicalBuffer);
    const std::vector<uint8_t> settings = settingsBlob();
    ByteQueue requestQueue(kQueueBytes);
    ByteQueue resultQueue(kQueueBytes);
    std::vector<uint8_t> settingsRead(settings.size());
    std::vector<uint8_t> received(kQueueBytes);

    bool ok = true;
    const AllocationCounter allocations(1);
    for (auto _ : state) {
        ok &= requestQueue.write(settings.data(), settings.size());
        ok &= requestQueue.read(settingsRead.data(), settingsRead.size());
        const size_t size = settingsRead.size();
        ok &= validate_camera_metadata_structure(
                  reinterpret_cast<const camera_metadata_t*>(settingsRead.data()), &size) == 0;
        ok &= resultQueue.write(reinterpret_cast<const uint8_t*>(logicalBuffer), logicalBytes);
        ok &= resultQueue.write(reinterpret_cast<const uint8_t*>(physicalBuffer), physicalBytes);
        ok &= resultQueue.read(received.data(), logicalBytes);
        ok &= resultQueue.read(received.data(), physicalBytes);
        benchmark::ClobberMemory();
    }
    allocations.report(state);
    if (!ok) {
        state.SkipWithError("a queue or the validation refused");
    }
    logical.unlock(logicalBuffer);
    physical.unlock(physicalBuffer);
}

/** A client table that takes results and notifications and does nothing with them. */
struct NullClient : camera3_callback_ops_t {
    NullClient() : camera3_callback_ops_t{&sResult, &sNotify} {}
    static void sResult(const camera3_callback_ops_t*, const camera3_capture_result_t*) {}
    static void sNotify(const camera3_callback_ops_t*, const camera3_notify_msg_t*) {}
};

void BM_FakeDevice(benchmark::State& state) {
    FakeHalDevice hal(CAMERA_DEVICE_API_VERSION_3_5);
    NullClient client;
    camera3_device_t* device = hal.device();
    (void)device->ops->initialize(device, &client);
    hal.setKeepRecords(false);
    Answer answer(hal, static_cast<size_t>(state.range(0)), 1, 1);
    CameraMetadata settings = camdev34::test::makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* settingsBuffer = settings.getAndLock();
    camera3_stream_t stream = {};
    native_handle_t* handle = android::hardware::buffers::allocateBuffer(
        640, 480, android::hardware::buffers::kFormatYcbcr420, 0);
    buffer_handle_t bufferHandle = handle;
    camera3_stream_buffer_t buffer = {&stream, &bufferHandle, CAMERA3_BUFFER_STATUS_OK, -1, -1};
    camera3_capture_request_t request = {};
    request.settings = settingsBuffer;
    request.num_output_buffers = 1;
    request.output_buffers = &buffer;

    const AllocationCounter allocations(1);
    for (auto _ : state) {
        ++request.frame_number;
        (void)device->ops->process_capture_request(device, &request);
        answer.send();
    }
    allocations.report(state);
    device->common.close(&device->common);
    android::hardware::buffers::freeBuffer(handle);
    settings.unlock(settingsBuffer);
}

// ---- Goals ----------------------------------------------------------------------------------

std::string frameName(size_t bytes, size_t streams, size_t physical, size_t batch) {
    return "Frame/" + std::to_string(bytes) + "/" + std::to_string(streams) + "/" +
           std::to_string(physical) + "/" + std::to_string(batch);
}

/** values[i] / divisor, for per-frame figures of a run whose iterations hold several frames. */
std::vector<double> divided(std::vector<double> values, double divisor) {
    for (double& value : values) {
        value /= divisor;
    }
    return values;
}

/** a[i] + b[i] for each repetition both have. */
std::vector<double> summed(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        out.push_back(a[i] + b[i]);
    }
    return out;
}

/** max(a[i], b[i]) for each repetition both have. */
std::vector<double> largest(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        out.push_back(std::max(a[i], b[i]));
    }
    return out;
}

void printReport(const std::string& name, const std::vector<double>& values, const char* unit) {
    if (values.empty()) {
        return;
    }
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("report %s: %.2f [%.2f-%.2f]%s\n", name.c_str(), cb::median(values), *low, *high,
                unit);
}

// One line per goal; false when a goal lacks its measurements.
bool printGoals(const cb::RecordingReporter& reporter) {
    // The table's last colour reset is left at the start of the next line: the goal lines
    // start on one of their own.
    std::printf("\n");
    bool complete = true;
    for (size_t bytes : {size_t{1} << 10, size_t{16} << 10}) {
        const std::string size = std::to_string(bytes >> 10) + "KiB";
        const std::string arg = std::to_string(bytes);
        const std::vector<double> floor =
            summed(reporter.of("Floor/" + arg + "/0"), reporter.of("FakeDevice/" + arg));
        complete &= cb::printGoal("frame-" + size + "-vs-floor",
                                  cb::ratios(reporter.of(frameName(bytes, 1, 1, 1)), floor),
                                  cb::Direction::AtMost, bytes == 1024 ? 2.0 : 1.3);
        const std::vector<double> wholeFloor =
            summed(reporter.of("Floor/" + arg + "/1"), reporter.of("FakeDevice/" + arg));
        printReport("frame-" + size + "-vs-floor-moving-whole-device-buffers",
                    cb::ratios(reporter.of(frameName(bytes, 1, 1, 1)), wholeFloor), "");
    }
    const std::vector<double>& small = reporter.counterOf(frameName(1024, 1, 1, 1), "library");
    const std::vector<double>& large = reporter.counterOf(frameName(16384, 1, 1, 1), "library");
    complete &= cb::printGoal("library-allocations-per-frame", largest(small, large),
                              cb::Direction::AtMost, 0);
    const std::vector<double>& unbatched = reporter.of(frameName(1024, 1, 1, 1));
    complete &=
        cb::printGoal("batched-vs-unbatched",
                      cb::ratios(divided(reporter.of(frameName(1024, 1, 1, 4)), 4), unbatched),
                      cb::Direction::AtMost, 1.1);
    printReport("batched-2-vs-unbatched",
                cb::ratios(divided(reporter.of(frameName(1024, 1, 1, 2)), 2), unbatched), "");
    struct Variant {
        const char* name;
        size_t streams, physical, batch;
    };
    const Variant variants[] = {
        {"1-stream-1-physical", 1, 1, 1}, {"2-streams", 2, 1, 1}, {"4-streams", 4, 1, 1},
        {"2-physical", 1, 2, 1},          {"batch-2", 1, 1, 2},   {"batch-4", 1, 1, 4}};
    for (const Variant& v : variants) {
        const std::string name = frameName(1024, v.streams, v.physical, v.batch);
        printReport(std::string("library-allocations-per-frame-") + v.name,
                    reporter.counterOf(name, "library"), "");
    }
    for (const char* party : {"device", "client"}) {
        printReport(std::string(party) + "-allocations-per-frame",
                    reporter.counterOf(frameName(1024, 1, 1, 1), party), "");
    }
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    camdev34::test::FakeHalDevice::setWorkHooks({&enterDevice, &leaveDevice});
    std::vector<std::string> defaults = cb::interleavedDefaults(kDefaultRepetitions, 0.1);
    std::vector<char*> args = cb::withDefaults(argc, argv, defaults);
    int count = static_cast<int>(args.size());
    auto frame = benchmark::RegisterBenchmark("Frame", BM_Frame);
    // Arguments: metadata bytes, streams, physical entries, requests per call.
    frame->Args({1024, 1, 1, 1})->Args({16384, 1, 1, 1});
    frame->Args({1024, 2, 1, 1})->Args({1024, 4, 1, 1})->Args({1024, 1, 2, 1});
    frame->Args({1024, 1, 1, 2})->Args({1024, 1, 1, 4});
    frame->Unit(benchmark::kNanosecond)->UseRealTime();
    benchmark::RegisterBenchmark("Floor", BM_Floor)
        ->Args({1024, 0})
        ->Args({16384, 0})
        ->Args({1024, 1})
        ->Args({16384, 1})
        ->UseRealTime();
    benchmark::RegisterBenchmark("FakeDevice", BM_FakeDevice)->Arg(1024)->Arg(16384)->UseRealTime();
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    cb::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printGoals(reporter) ? 0 : 1;
}
