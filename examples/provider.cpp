// SPDX-License-Identifier: Apache-2.0
// A minimal camera provider on an installed camdev34: it serves camera 0 of a legacy module as
// a version 3.4 camera device, then plays the framework's part for one capture.
//
//   provider [MODULE.so]     (default: the virtual camera installed beside the library)
//
// Exits 0 when the capture's result came back whole with its buffer, 1 otherwise.

#include <dlfcn.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "device/CameraDevice.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "platform/buffers/HostBufferAllocator.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceCallback.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"

using android::OK;
using android::sp;
using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::Void;
using android::hardware::camera::common::helper::CameraModule;
using android::hardware::camera::common::helper::VendorTagDescriptor;
using android::hardware::camera::common::V1_0::Status;
namespace buffers = android::hardware::buffers;
namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;
using ResultQueue =
    android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;

namespace {

// The framework's callback. The session calls it from threads of its own, so what it learns is
// guarded and announced to the main thread, which waits for the frame.
class Callback : public V3_4::ICameraDeviceCallback {
public:
    Return<void> processCaptureResult_3_4(const hidl_vec<V3_4::CaptureResult>& results) override {
        for (const V3_4::CaptureResult& result : results) {
            take(result.v3_2);
        }
        return Void();
    }
    Return<void> processCaptureResult(const hidl_vec<V3_2::CaptureResult>& results) override {
        for (const V3_2::CaptureResult& result : results) {
            take(result);
        }
        return Void();
    }
    Return<void> notify(const hidl_vec<V3_2::NotifyMsg>& messages) override {
        std::lock_guard<std::mutex> guard(lock);
        for (const V3_2::NotifyMsg& message : messages) {
            shutter = shutter || message.type == V3_2::MsgType::SHUTTER;
            failed = failed || message.type == V3_2::MsgType::ERROR;
        }
        changed.notify_all();
        return Void();
    }

    // Set before the first request: where result metadata waits when it is not inline.
    std::unique_ptr<ResultQueue> resultQueue;

    // Waits until frame 1 is done: its shutter, its buffer back and every partial result in, or
    // an error. The bound only keeps a broken module from hanging the program.
    bool waitForFrame(uint32_t partialCount) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [&] {
            return failed || (shutter && bufferBack && partials == partialCount);
        });
        printf("frame 1: shutter %s, buffer %s, %u of %u partial results\n",
               shutter ? "seen" : "missing", bufferOk ? "back" : "missing or in error", partials,
               partialCount);
        return !failed && shutter && bufferOk && partials == partialCount;
    }

private:
    void take(const V3_2::CaptureResult& result) {
        std::lock_guard<std::mutex> guard(lock);
        // Metadata waits in the result queue, fmqResultSize bytes a result in delivery order
        // (or comes inline when that is 0); it is read as it is announced, or the queue fills.
        std::vector<uint8_t> metadata(result.fmqResultSize);
        if (!metadata.empty() && !resultQueue->read(metadata.data(), metadata.size())) {
            failed = true;
        }
        partials += result.partialResult > 0 ? 1 : 0;
        for (const V3_2::StreamBuffer& buffer : result.outputBuffers) {
            bufferBack = true;
            bufferOk = buffer.status == V3_2::BufferStatus::OK;
        }
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool shutter = false, failed = false, bufferBack = false, bufferOk = false;
    uint32_t partials = 0;
};

// The first YUV output size among the camera's stream configurations, which come in fours:
// format, width, height, direction.
bool yuvSize(const camera_metadata_t* characteristics, uint32_t* width, uint32_t* height) {
    camera_metadata_ro_entry_t entry;
    if (find_camera_metadata_ro_entry(
            characteristics, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, &entry) != 0) {
        return false;
    }
    for (size_t i = 0; i + 3 < entry.count; i += 4) {
        const int32_t* c = entry.data.i32 + i;
        if (c[0] == static_cast<int32_t>(V3_2::PixelFormat::YCBCR_420_888) &&
            c[3] == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT) {
            *width = c[1];
            *height = c[2];
            return true;
        }
    }
    return false;
}

int fail(const char* what) {
    fprintf(stderr, "provider: %s\n", what != nullptr ? what : "failed");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // 1. Load the module. A bare name is looked for where the loader looks for libraries, this
    // program's run path included: the installed virtual camera lies beside libcamdev34.
    const char* path = argc > 1 ? argv[1] : "libvirtualcamera.so";
    void* dso = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    auto* hmi =
        dso ? static_cast<camera_module_t*>(dlsym(dso, HAL_MODULE_INFO_SYM_AS_STR)) : nullptr;
    if (hmi == nullptr) {
        return fail(dlerror());
    }
    // The record keeps its handle, as the platform's loader leaves it; the handle is never
    // closed, since a HAL may leave threads behind that still run its code.
    hmi->common.dso = dso;

    // 2. Wrap it. init() runs the module's own init and checks its mandatory entries.
    sp<CameraModule> module = new CameraModule(hmi);
    if (module->init() != 0 || module->getNumberOfCameras() < 1) {
        return fail("the module does not initialise or has no camera");
    }

    // 3. Register its vendor tags for the whole process before a camera's metadata is read: the
    // library and the module share one metadata library, which then knows the tags' names.
    vendor_tag_ops_t ops = {};
    if (module->isVendorTagDefined()) {
        module->getVendorTagOps(&ops);
    }
    sp<VendorTagDescriptor> tags;
    if (ops.get_tag_count != nullptr &&
        (VendorTagDescriptor::createDescriptorFromOps(&ops, tags) != OK ||
         VendorTagDescriptor::setAsGlobalVendorTagDescriptor(tags) != OK)) {
        return fail("the module's vendor tags cannot be registered");
    }

    // 4. The version 3.4 device of camera 0; the names pair each camera id of this provider with
    // the device name the framework knows it by.
    android::SortedVector<std::pair<std::string, std::string>> names;
    names.add({"0", "device@3.4/legacy/0"});
    sp<V3_4::implementation::CameraDevice> camera =
        new V3_4::implementation::CameraDevice(module, "0", names);
    sp<V3_2::ICameraDevice> device = camera->getInterface();
    if (device == nullptr) {
        return fail("camera 0 has no device");
    }

    // 5. Open a session. From here on everything goes through the published interfaces, as it
    // would from the framework's process.
    sp<Callback> callback = new Callback();
    sp<V3_4::ICameraDeviceSession> session;
    device->open(callback, [&](Status status, const sp<V3_2::ICameraDeviceSession>& opened) {
        if (status == Status::OK) {
            session = V3_4::ICameraDeviceSession::castFrom(opened);
        }
    });
    if (session == nullptr) {
        return fail("open failed");
    }
    session->getCaptureResultMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& d) {
            callback->resultQueue = std::make_unique<ResultQueue>(d, false);
        });
    if (callback->resultQueue == nullptr || !callback->resultQueue->isValid()) {
        return fail("the result queue does not map");
    }

    // 6. One YUV stream at a size the camera advertises in its characteristics, which arrive as
    // bytes to check before use; their partial result count says when a frame's metadata is whole.
    std::vector<uint8_t> bytes;
    device->getCameraCharacteristics([&](Status s, const V3_2::CameraMetadata& answer) {
        if (s == Status::OK) {
            bytes.assign(answer.begin(), answer.end());
        }
    });
    const auto* characteristics = reinterpret_cast<const camera_metadata_t*>(bytes.data());
    size_t size = bytes.size();
    uint32_t width = 0, height = 0;
    if (size == 0 || validate_camera_metadata_structure(characteristics, &size) != 0 ||
        !yuvSize(characteristics, &width, &height)) {
        return fail("camera 0 advertises no YUV size");
    }
    camera_metadata_ro_entry_t entry;
    const uint32_t partialCount =
        find_camera_metadata_ro_entry(characteristics, ANDROID_REQUEST_PARTIAL_RESULT_COUNT,
                                      &entry) == 0
            ? uint32_t(entry.data.i32[0])
            : 1;
    V3_4::StreamConfiguration config;
    config.streams.resize(1);
    V3_2::Stream& stream = config.streams[0].v3_2;
    stream.id = 0;
    stream.width = width;
    stream.height = height;
    stream.format = V3_2::PixelFormat::YCBCR_420_888;
    stream.usage = uint64_t(V3_2::BufferUsage::CPU_READ_OFTEN);
    uint64_t producerUsage = 0;
    Status status = Status::INTERNAL_ERROR;
    session->configureStreams_3_4(config, [&](Status s, const V3_4::HalStreamConfiguration& hal) {
        status = hal.streams.size() == 1 ? s : Status::INTERNAL_ERROR;
        producerUsage = status == Status::OK ? hal.streams[0].v3_3.v3_2.producerUsage : 0;
    });
    if (status != Status::OK) {
        return fail("configureStreams_3_4 failed");
    }
    printf("camera 0: a %ux%u YUV stream, %u partial result(s) a frame\n", width, height,
           partialCount);

    // 7. A buffer for the stream from the host allocator, with the usage of both sides.
    native_handle_t* buffer = buffers::allocateBuffer(width, height, buffers::kFormatYcbcr420,
                                                      stream.usage | producerUsage);
    if (buffer == nullptr) {
        return fail("the allocator refused the buffer");
    }

    // 8. One request: the preview template's settings (inline, as fmqSettingsSize stays 0; a
    // framework sending many requests uses the request queue) and the buffer, sent with id 1,
    // by which the session caches it.
    hidl_vec<V3_4::CaptureRequest> requests(1);
    V3_2::CaptureRequest& request = requests[0].v3_2;
    session->constructDefaultRequestSettings(
        V3_2::RequestTemplate::PREVIEW,
        [&](Status, const V3_2::CameraMetadata& settings) { request.settings = settings; });
    request.frameNumber = 1;
    request.inputBuffer.streamId = -1;
    request.outputBuffers.resize(1);
    request.outputBuffers[0].streamId = stream.id;
    request.outputBuffers[0].bufferId = 1;
    request.outputBuffers[0].buffer = buffer;
    uint32_t taken = 0;
    session->processCaptureRequest_3_4(requests, {}, [&](Status s, uint32_t n) {
        status = s;
        taken = n;
    });
    if (status != Status::OK || taken != 1) {
        return fail("processCaptureRequest_3_4 refused the request");
    }

    // 9. Wait for the result, then close; the session has handed every buffer back by then.
    const bool whole = callback->waitForFrame(partialCount);
    session->close();
    buffers::freeBuffer(buffer);
    VendorTagDescriptor::clearGlobalVendorTagDescriptor();
    printf("provider: %s\n", whole ? "one capture, its result whole, session closed" : "FAILED");
    return whole ? 0 : 1;
}
