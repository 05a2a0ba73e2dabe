// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "inherited/CameraDevice_3_2.h"
#include "platform/buffers/HostFence.h"
#include "support/OpenFds.h"
#include "support/SessionHarness.h"
#include "support/fakehal/FakeHalDevice.h"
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
 * callback through the shared session harness: the framework's side of a version 3.2 session,
 * with its queues and buffers. No descriptor may outlive a test.
 */
class InheritedSessionTest : public ::testing::Test {
protected:
    using Harness = SessionHarness<V3_2::implementation::CameraDevice, RecordingCallback_3_2>;

    static constexpr int32_t kPreview = 1;
    static constexpr int32_t kVideo = 2;
    static constexpr std::chrono::milliseconds kWait{5000};

    void SetUp() override { fdsBefore = openFdCount(); }

    void TearDown() override {
        harness.reset();
        EXPECT_EQ(openFdCount(), fdsBefore) << "descriptors leaked";
    }

    /** Adds the camera and opens a session; the status open answered. */
    Status open(uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_2,
                int32_t partialResultCount = 2) {
        SessionHarnessOptions options;
        options.deviceVersion = deviceVersion;
        options.characteristics.partialResultCount = partialResultCount;
        harness = std::make_unique<Harness>(std::move(options));
        const Status status = harness->open();
        if (status == Status::OK) {
            EXPECT_NE(harness->requests(), nullptr);
            EXPECT_TRUE(harness->resultsMapped());
        }
        return status;
    }

    /** The scripted device, the framework's callback, its session and device interface. */
    FakeHalDevice& hal() { return harness->hal(); }
    const sp<RecordingCallback_3_2>& callback() const { return harness->callback(); }
    const sp<V3_2::ICameraDeviceSession>& session() const { return harness->session(); }
    const sp<V3_2::ICameraDevice>& deviceInterface() const { return harness->deviceInterface(); }
    /** The framework's writer of the request metadata queue. */
    Harness::RequestQueue* requests() const { return harness->requests(); }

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
        session()->configureStreams(config, [&](Status s, const V3_2::HalStreamConfiguration& hal) {
            status = s;
            if (out != nullptr) {
                *out = hal;
            }
        });
        return status;
    }

    /** A new host buffer (freed with the harness). */
    native_handle_t* newBuffer() { return harness->allocateBuffer(); }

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
        session()->processCaptureRequest(requests, caches, [&](Status s, uint32_t n) {
            answer = {s, n};
        });
        return answer;
    }

    static CameraMetadata settings(int32_t requestId) {
        return makeSettings({{ANDROID_REQUEST_ID, requestId}});
    }

    LogCapture logs;
    int fdsBefore = 0;
    std::unique_ptr<Harness> harness;
};

}  // namespace camdev34::test
