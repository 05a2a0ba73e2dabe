// SPDX-License-Identifier: Apache-2.0
// The cost of one frame through the published version 3.4 session, against a scripted fake
// device that answers each request from inside process_capture_request with a shutter, one
// result (metadata of 1 KiB or 16 KiB and one physical camera entry of the same size) and one
// buffer. Beside it:
//   - the floor: only the unavoidable work of a frame (settings written to and read from a
//     queue and validated, the result metadata and the physical entry copied into byte vectors,
//     written through a queue and read back);
//   - the fake device alone, answering the same request to a client that does nothing, so
//     that its own share of the session figure is known;
//   - the interface records: the containers the version 3.4 callback signatures make a session
//     build for each frame.
// Heap allocations are counted by interposing malloc and the global operator new in this
// program; the "allocs" counter is per frame, in steady state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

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
std::atomic<uint64_t> gAllocations{0};

void count() {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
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

/** Allocations per frame over a timed loop: call before and after it. */
struct AllocationCounter {
    uint64_t start = gAllocations.load();
    void report(benchmark::State& state) const {
        state.counters["allocs"] = benchmark::Counter(
            static_cast<double>(gAllocations.load() - start), benchmark::Counter::kAvgIterations);
    }
};

/** Metadata of about bytes bytes: one int32 entry. */
CameraMetadata metadataOfSize(size_t bytes) {
    CameraMetadata metadata;
    std::vector<int32_t> values(bytes / sizeof(int32_t), 7);
    metadata.update(ANDROID_REQUEST_ID, values.data(), values.size());
    return metadata;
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
        for (const V3_2::CaptureResult& result : results) {
            drain(result.fmqResultSize);
            buffers += result.outputBuffers.size();
        }
        return Void();
    }
    Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>& results) override {
        for (const V3_4::CaptureResult& result : results) {
            drain(result.v3_2.fmqResultSize);
            for (const V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
                drain(physical.fmqMetadataSize);
            }
            buffers += result.v3_2.outputBuffers.size();
        }
        return Void();
    }
    Return<void> notify(const hidl_vec<V3_2::NotifyMsg>& msgs) override {
        notifications += msgs.size();
        return Void();
    }

    size_t buffers = 0;
    size_t notifications = 0;
    bool readFailed = false;

private:
    void drain(uint64_t size) {
        if (size > 0 && !queue->read(scratch.data(), static_cast<size_t>(size))) {
            readFailed = true;
        }
    }
    std::unique_ptr<ByteQueue> queue;
    std::vector<uint8_t> scratch;
};

/**
 * The device's answer to every request, sent from inside process_capture_request: a shutter,
 * then one result with metadata of the given size, one physical camera entry of the same size
 * and the request's buffer. Installed as the device's process hook while it lives.
 */
class Answer {
public:
    Answer(FakeHalDevice& hal, size_t bytes)
        : hal(hal),
          logicalMetadata(metadataOfSize(bytes)),
          physicalMetadata(metadataOfSize(bytes)),
          logical(logicalMetadata.getAndLock()),
          physical(physicalMetadata.getAndLock()) {
        hal.onProcess([this](const camera3_capture_request_t* request) {
            send(request);
            return 0;
        });
    }
    ~Answer() {
        hal.onProcess(nullptr);
        logicalMetadata.unlock(logical);
        physicalMetadata.unlock(physical);
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

private:
    void send(const camera3_capture_request_t* request) const {
        // A send the session refuses leaves its frame incomplete, which the loop's wait shows.
        (void)hal.sendShutter(request->frame_number, uint64_t{request->frame_number} * 1000);
        camera3_stream_buffer_t buffer = request->output_buffers[0];
        buffer.acquire_fence = -1;
        buffer.release_fence = -1;
        const char* ids[] = {"2"};
        const camera_metadata_t* physicalEntries[] = {physical};
        camera3_capture_result_t result = {};
        result.frame_number = request->frame_number;
        result.result = logical;
        result.num_output_buffers = 1;
        result.output_buffers = &buffer;
        result.partial_result = 1;
        result.num_physcam_metadata = 1;
        result.physcam_ids = ids;
        result.physcam_metadata = physicalEntries;
        (void)hal.sendResult(result);
    }

    FakeHalDevice& hal;
    CameraMetadata logicalMetadata;
    CameraMetadata physicalMetadata;
    const camera_metadata_t* logical;
    const camera_metadata_t* physical;
};

void BM_Session(benchmark::State& state) {
    using Harness =
        camdev34::test::SessionHarness<V3_4::implementation::CameraDevice, DrainingCallback>;
    camdev34::test::SessionHarnessOptions options;
    options.deviceVersion = CAMERA_DEVICE_API_VERSION_3_5;
    options.characteristics.logicalMultiCamera = true;
    options.characteristics.physicalCameraIds = {"2", "3"};
    Harness harness(options);
    if (harness.open() != Status::OK) {
        state.SkipWithError("open failed");
        return;
    }
    sp<V3_4::ICameraDeviceSession> session =
        V3_4::ICameraDeviceSession::castFrom(harness.session());
    FakeHalDevice& hal = harness.hal();
    hal.setKeepRecords(false);

    V3_4::Stream stream;
    stream.v3_2.id = 1;
    stream.v3_2.width = 640;
    stream.v3_2.height = 480;
    stream.v3_2.format = V3_2::PixelFormat::YCBCR_420_888;
    V3_4::StreamConfiguration configuration;
    configuration.streams = {stream};
    Status configured = Status::INTERNAL_ERROR;
    session->configureStreams_3_4(
        configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { configured = s; });
    if (configured != Status::OK) {
        state.SkipWithError("configuration failed");
        return;
    }

    const Answer answer(hal, static_cast<size_t>(state.range(0)));

    const std::vector<uint8_t> settings = settingsBlob();
    hidl_vec<V3_4::CaptureRequest> requests(1);
    V3_2::CaptureRequest& request = requests[0].v3_2;
    request.fmqSettingsSize = settings.size();
    request.inputBuffer.streamId = -1;
    request.outputBuffers.resize(1);
    request.outputBuffers[0].streamId = 1;
    request.outputBuffers[0].bufferId = 1;
    request.outputBuffers[0].buffer = harness.allocateBuffer(640, 480);
    const hidl_vec<V3_2::BufferCache> noCaches;
    uint32_t frame = 0;
    Status status = Status::OK;
    auto done = [&status](Status s, uint32_t) { status = s; };
    auto sendFrame = [&] {
        request.frameNumber = ++frame;
        // Settings that do not fit the queue make the request fail, which done() counts.
        (void)harness.writeSettings(settings);
        session->processCaptureRequest_3_4(requests, noCaches, done);
        // The buffer is cached by its id after the first frame.
        request.outputBuffers[0].buffer = nullptr;
    };
    for (int i = 0; i < 16; ++i) {
        sendFrame();
    }

    const AllocationCounter allocations;
    for (auto _ : state) {
        sendFrame();
    }
    allocations.report(state);
    DrainingCallback& framework = *harness.callback();
    if (status != Status::OK || framework.readFailed || framework.buffers != frame) {
        state.SkipWithError("a frame did not come back whole");
    }
}

void BM_Floor(benchmark::State& state) {
    CameraMetadata logical = metadataOfSize(static_cast<size_t>(state.range(0)));
    CameraMetadata physical = metadataOfSize(static_cast<size_t>(state.range(0)));
    const camera_metadata_t* logicalBuffer = logical.getAndLock();
    const camera_metadata_t* physicalBuffer = physical.getAndLock();
    const std::vector<uint8_t> settings = settingsBlob();
    ByteQueue requestQueue(kQueueBytes);
    ByteQueue resultQueue(kQueueBytes);
    std::vector<uint8_t> settingsRead(settings.size());
    std::vector<uint8_t> logicalBytes;
    std::vector<uint8_t> physicalBytes;
    std::vector<uint8_t> received(kQueueBytes);

    auto copyOut = [](const camera_metadata_t* metadata, std::vector<uint8_t>* bytes) {
        const auto* data = reinterpret_cast<const uint8_t*>(metadata);
        bytes->assign(data, data + get_camera_metadata_size(metadata));
    };
    bool ok = true;
    const AllocationCounter allocations;
    for (auto _ : state) {
        ok &= requestQueue.write(settings.data(), settings.size());
        ok &= requestQueue.read(settingsRead.data(), settingsRead.size());
        const size_t size = settingsRead.size();
        ok &= validate_camera_metadata_structure(
                  reinterpret_cast<const camera_metadata_t*>(settingsRead.data()), &size) == 0;
        copyOut(logicalBuffer, &logicalBytes);
        copyOut(physicalBuffer, &physicalBytes);
        ok &= resultQueue.write(logicalBytes.data(), logicalBytes.size());
        ok &= resultQueue.write(physicalBytes.data(), physicalBytes.size());
        ok &= resultQueue.read(received.data(), logicalBytes.size());
        ok &= resultQueue.read(received.data(), physicalBytes.size());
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

void BM_FakeDeviceAlone(benchmark::State& state) {
    FakeHalDevice hal(CAMERA_DEVICE_API_VERSION_3_5);
    NullClient client;
    camera3_device_t* device = hal.device();
    device->ops->initialize(device, &client);
    hal.setKeepRecords(false);
    const Answer answer(hal, static_cast<size_t>(state.range(0)));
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

    const AllocationCounter allocations;
    for (auto _ : state) {
        ++request.frame_number;
        device->ops->process_capture_request(device, &request);
    }
    allocations.report(state);
    device->common.close(&device->common);
    android::hardware::buffers::freeBuffer(handle);
    settings.unlock(settingsBuffer);
}

void BM_InterfaceRecords(benchmark::State& state) {
    // What the callbacks' signatures make a session build for a frame like the one above:
    // the notification list, and the result list with its buffer list and physical entry
    // list (the id fits a short string). Metadata bytes are not counted here: with room in
    // the result queue they need not live in a record at all.
    const AllocationCounter allocations;
    for (auto _ : state) {
        hidl_vec<V3_2::NotifyMsg> msgs(1);
        hidl_vec<V3_4::CaptureResult> results(1);
        results[0].v3_2.outputBuffers.resize(1);
        results[0].physicalCameraMetadata.resize(1);
        results[0].physicalCameraMetadata[0].physicalCameraId = "2";
        benchmark::DoNotOptimize(msgs.data());
        benchmark::DoNotOptimize(results.data());
    }
    allocations.report(state);
}

BENCHMARK(BM_Session)->Arg(1 << 10)->Arg(16 << 10);
BENCHMARK(BM_Floor)->Arg(1 << 10)->Arg(16 << 10);
BENCHMARK(BM_FakeDeviceAlone)->Arg(1 << 10)->Arg(16 << 10);
BENCHMARK(BM_InterfaceRecords);

}  // namespace

BENCHMARK_MAIN();
