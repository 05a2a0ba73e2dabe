// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <utils/SortedVector.h>

#include "helper/module/CameraModule.h"
#include "inherited/CameraDevice_3_2.h"
#include "platform/buffers/HostBufferAllocator.h"
#include "platform/buffers/HostFence.h"
#include "support/OpenFds.h"
#include "support/fakehal/FakeHalDevice.h"
#include "support/fakehal/FakeHalModule.h"
#include "support/fakehal/RecordingCallback.h"
#include "support/fakehal/TestMetadata.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {

namespace V3_2 = android::hardware::camera::device::V3_2;
using android::sp;
using android::hardware::hidl_handle;
using android::hardware::hidl_vec;
using android::hardware::camera::common::V1_0::Status;

/**
 * One camera of the fake module behind a version 3.2 device, opened with a recording 3.2
 * callback: the framework's side of a version 3.2 session, with its queues and buffers.
 */
class InheritedSessionTest : public ::testing::Test {
protected:
    static constexpr int32_t kPreview = 1;
    static constexpr int32_t kVideo = 2;
    static constexpr std::chrono::milliseconds kWait{5000};

    void SetUp() override { fdsBefore = openFdCount(); }

    void TearDown() override {
        if (session != nullptr) {
            session->close();
        }
        session.clear();
        deviceInterface.clear();
        device.clear();
        module.clear();
        requestQueue.reset();
        callback.clear();
        for (native_handle_t* buffer : buffers) {
            android::hardware::buffers::freeBuffer(buffer);
        }
        buffers.clear();
        fakeHalModule().reset();
        EXPECT_EQ(openFdCount(), fdsBefore) << "descriptors leaked";
    }

    /** Adds the camera and opens a session; the status open answered. */
    Status open(uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_2,
                int32_t partialResultCount = 2) {
        hal = std::make_unique<FakeHalDevice>(deviceVersion);
        CharacteristicsOptions options;
        options.partialResultCount = partialResultCount;
        fakeHalModule().addCamera(0, deviceVersion, makeCharacteristics(options), hal.get());
        module =
            new android::hardware::camera::common::helper::CameraModule(fakeHalModule().module());
        module->init();
        android::SortedVector<std::pair<std::string, std::string>> names;
        names.add({"0", "device@3.2/test/0"});
        device = new V3_2::implementation::CameraDevice(module, "0", names);
        deviceInterface = device->getInterface();
        callback = new RecordingCallback_3_2();
        Status status = Status::INTERNAL_ERROR;
        deviceInterface->open(callback, [&](Status s, const sp<V3_2::ICameraDeviceSession>& out) {
            status = s;
            session = out;
        });
        if (status == Status::OK) {
            session->getCaptureRequestMetadataQueue(
                [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
                    requestQueue = std::make_unique<CallbackRecorder::ResultQueue>(desc, false);
                });
            session->getCaptureResultMetadataQueue(
                [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
                    callback->setResultQueue(desc);
                });
        }
        return status;
    }

    static V3_2::Stream stream(int32_t id, uint64_t usage = 0) {
        V3_2::Stream s;
        s.id = id;
        s.streamType = V3_2::StreamType::OUTPUT;
        s.width = 64;
        s.height = 48;
        s.format = V3_2::PixelFormat::YCBCR_420_888;
        s.usage = usage;
        s.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF);
        return s;
    }

    Status configure(std::vector<V3_2::Stream> streams,
                     V3_2::HalStreamConfiguration* out = nullptr) {
        V3_2::StreamConfiguration config;
        config.streams = streams;
        Status status = Status::INTERNAL_ERROR;
        session->configureStreams(config, [&](Status s, const V3_2::HalStreamConfiguration& hal) {
            status = s;
            if (out != nullptr) {
                *out = hal;
            }
        });
        return status;
    }

    /** A new host buffer (freed by the fixture). */
    native_handle_t* newBuffer() {
        native_handle_t* buffer = android::hardware::buffers::allocateBuffer(
            64, 48, android::hardware::buffers::kFormatYcbcr420, 0);
        buffers.push_back(buffer);
        return buffer;
    }

    /** A buffer of a request: sent with its handle when handle is not null. */
    static V3_2::StreamBuffer buffer(int32_t streamId, uint64_t bufferId,
                                     const native_handle_t* handle) {
        V3_2::StreamBuffer b;
        b.streamId = streamId;
        b.bufferId = bufferId;
        b.buffer = handle;
        return b;
    }

    static V3_2::CaptureRequest request(uint32_t frameNumber,
                                        std::vector<V3_2::StreamBuffer> outputs,
                                        const CameraMetadata& settings = CameraMetadata()) {
        V3_2::CaptureRequest r;
        r.frameNumber = frameNumber;
        r.settings = blobOf(settings);
        r.inputBuffer.streamId = -1;
        r.outputBuffers = outputs;
        return r;
    }

    std::pair<Status, uint32_t> process(const std::vector<V3_2::CaptureRequest>& requests,
                                        const std::vector<V3_2::BufferCache>& caches = {}) {
        std::pair<Status, uint32_t> answer{Status::INTERNAL_ERROR, 0};
        session->processCaptureRequest(requests, caches, [&](Status s, uint32_t n) {
            answer = {s, n};
        });
        return answer;
    }

    static CameraMetadata settings(int32_t requestId) {
        return makeSettings({{ANDROID_REQUEST_ID, requestId}});
    }

    LogCapture logs;
    int fdsBefore = 0;
    std::unique_ptr<FakeHalDevice> hal;
    sp<android::hardware::camera::common::helper::CameraModule> module;
    sp<V3_2::implementation::CameraDevice> device;
    sp<V3_2::ICameraDevice> deviceInterface;
    sp<RecordingCallback_3_2> callback;
    sp<V3_2::ICameraDeviceSession> session;
    std::unique_ptr<CallbackRecorder::ResultQueue> requestQueue;
    std::vector<native_handle_t*> buffers;
};

}  // namespace camdev34::test
