// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <android/log.h>
#include <sys/eventfd.h>

#include "device/CameraDevice.h"
#include "device/CameraDeviceSession.h"
#include "platform/interfaces/camera/device/3.4/ICameraDeviceSession.h"
#include "support/SessionHarness.h"
#include "support/fakehal/RecordingCallback.h"
#include "tests/support/LogCapture.h"

// What the version 3.4 session tests share: a session opened through the published interfaces
// over the scripted fake device, and short ways to build streams, buffers and requests and to
// send them through the version 3.4 session interface.

namespace camdev34::test {

namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_3 = android::hardware::camera::device::V3_3;
namespace V3_4 = android::hardware::camera::device::V3_4;
using android::sp;
using android::hardware::hidl_vec;
using android::hardware::camera::common::V1_0::Status;
using Device = V3_4::implementation::CameraDevice;
using Harness = SessionHarness<Device>;

/** The log tag of the version 3.4 session. */
constexpr const char* kSessionTag = "CamDevSession@3.4-impl";
/** The tag of the inherited session code, which logs what it refuses for every session version. */
constexpr const char* kInheritedTag = "CamDevSession@3.2-impl";
/** The usage bit that makes an output stream a batched stream. */
constexpr uint64_t kVideoEncoder = static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);
/** Ids of the physical cameras behind the logical camera the tests use. */
inline const std::vector<std::string> kPhysicalIds = {"2", "3"};

/** A requested stream. */
inline V3_4::Stream makeStream(int32_t id, std::string physicalId = "", uint64_t usage = 0,
                               V3_2::StreamType type = V3_2::StreamType::OUTPUT,
                               uint32_t width = 64, uint32_t height = 48,
                               V3_2::PixelFormat format = V3_2::PixelFormat::YCBCR_420_888) {
    V3_4::Stream stream;
    stream.v3_2.id = id;
    stream.v3_2.streamType = type;
    stream.v3_2.width = width;
    stream.v3_2.height = height;
    stream.v3_2.format = format;
    stream.v3_2.usage = usage;
    stream.v3_2.dataSpace = 0;
    stream.physicalCameraId = physicalId;
    return stream;
}

/** Options of a logical multi-camera behind kPhysicalIds. */
inline SessionHarnessOptions logicalCamera(uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_5,
                                           int32_t partialResultCount = 1) {
    SessionHarnessOptions options;
    options.deviceVersion = deviceVersion;
    options.characteristics.partialResultCount = partialResultCount;
    options.characteristics.logicalMultiCamera = true;
    options.characteristics.physicalCameraIds = kPhysicalIds;
    return options;
}

/** Options of a camera that is not a logical multi-camera. */
inline SessionHarnessOptions plainCamera(uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_4,
                                         int32_t partialResultCount = 1) {
    SessionHarnessOptions options;
    options.deviceVersion = deviceVersion;
    options.characteristics.partialResultCount = partialResultCount;
    return options;
}

/** A legacy result of a recorded request, with every output buffer, built to be sent. */
struct HalResult {
    explicit HalResult(const RecordedRequest& request, const camera_metadata_t* metadata,
                       uint32_t partial = 1)
        : buffers(FakeHalDevice::outputBuffersOf(request)) {
        result.frame_number = request.frameNumber;
        result.result = metadata;
        result.num_output_buffers = static_cast<uint32_t>(buffers.size());
        result.output_buffers = buffers.data();
        result.partial_result = partial;
    }
    /** Gives the first buffer a release fence; answers its descriptor. */
    int addReleaseFence() {
        buffers[0].release_fence = eventfd(0, EFD_CLOEXEC);
        return buffers[0].release_fence;
    }
    /** Attaches physical entries (ids and metadata, parallel). */
    void setPhysical(std::vector<const char*> physicalIds,
                     std::vector<const camera_metadata_t*> physicalMetadata) {
        ids = std::move(physicalIds);
        metadata = std::move(physicalMetadata);
        result.num_physcam_metadata = static_cast<uint32_t>(ids.size());
        result.physcam_ids = ids.data();
        result.physcam_metadata = metadata.data();
    }

    std::vector<camera3_stream_buffer_t> buffers;
    std::vector<const char*> ids;
    std::vector<const camera_metadata_t*> metadata;
    camera3_capture_result_t result = {};
};

/**
 * A device's metadata buffer with far more room than it uses (room for 4 entries, 64 KiB of
 * data): one ANDROID_REQUEST_ID entry of values values, the first being first. The session
 * delivers such a buffer in compact form.
 */
inline CameraMetadata roomyMetadata(size_t values, int32_t first) {
    CameraMetadata metadata(allocate_camera_metadata(4, 64 << 10));
    std::vector<int32_t> data(values, 9);
    data[0] = first;
    metadata.update(ANDROID_REQUEST_ID, data.data(), data.size());
    return metadata;
}

/** The bytes of the library's compact copy of buffer: what the framework must receive. */
inline std::vector<uint8_t> compactBytesOf(const camera_metadata_t* buffer) {
    const size_t size = get_camera_metadata_compact_size(buffer);
    std::vector<uint64_t> room((size + 7) / 8);
    if (copy_camera_metadata(room.data(), room.size() * sizeof(uint64_t), buffer) == nullptr) {
        return {};
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(room.data());
    return std::vector<uint8_t>(bytes, bytes + size);
}

/** True when bytes hold a metadata buffer the library accepts, of exactly their size. */
inline bool validMetadataBytes(const std::vector<uint8_t>& bytes) {
    std::vector<uint64_t> aligned((bytes.size() + 7) / 8);
    if (bytes.empty()) {
        return false;
    }
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    const size_t size = bytes.size();
    return validate_camera_metadata_structure(
               reinterpret_cast<const camera_metadata_t*>(aligned.data()), &size) == 0;
}

/** A fixture holding one open version 3.4 session. */
class SessionTest : public ::testing::Test {
public:
    /** Opens the session; tests call it first (ASSERT_NO_FATAL_FAILURE(start(...))). */
    void start(SessionHarnessOptions options = {}) {
        harness = std::make_unique<Harness>(std::move(options));
        ASSERT_NO_FATAL_FAILURE(publish(*harness));
    }
    /** The same with a framework callback of version 3.2 only (the inherited result path). */
    void startWithVersion3_2Callback(SessionHarnessOptions options = {}) {
        legacyHarness = std::make_unique<LegacyHarness>(std::move(options));
        ASSERT_NO_FATAL_FAILURE(publish(*legacyHarness));
    }

    void TearDown() override { endSession(); }

    /**
     * Closes the session and frees the harness, with every buffer and fence the test made: what
     * TearDown does at the end, for a test that counts what a session left behind or compares
     * two sessions one after the other.
     */
    void endSession() {
        session.clear();
        harness.reset();
        legacyHarness.reset();
    }

    FakeHalDevice& hal() { return harness ? harness->hal() : legacyHarness->hal(); }
    CallbackRecorder& callback() {
        return harness ? static_cast<CallbackRecorder&>(*harness->callback())
                       : static_cast<CallbackRecorder&>(*legacyHarness->callback());
    }

    /** Configures streams through the version 3.4 interface. */
    std::pair<Status, V3_4::HalStreamConfiguration> configure(
        std::vector<V3_4::Stream> streams, std::vector<uint8_t> sessionParams = {}) {
        V3_4::StreamConfiguration configuration;
        configuration.streams = streams;
        configuration.sessionParams = sessionParams;
        std::pair<Status, V3_4::HalStreamConfiguration> answer{Status::OK, {}};
        int calls = 0;
        session->configureStreams_3_4(configuration,
                                      [&](Status status, const V3_4::HalStreamConfiguration& hal) {
                                          answer = {status, hal};
                                          ++calls;
                                      });
        EXPECT_EQ(calls, 1);
        return answer;
    }

    /** An output buffer of a stream with a new buffer (a new buffer id) and no fence. */
    V3_2::StreamBuffer buffer(int32_t streamId, native_handle_t* fence = nullptr) {
        V3_2::StreamBuffer buffer;
        buffer.streamId = streamId;
        buffer.bufferId = ++lastBufferId;
        buffer.buffer = harness ? harness->allocateBuffer() : legacyHarness->allocateBuffer();
        buffer.status = V3_2::BufferStatus::OK;
        buffer.acquireFence = fence;
        return buffer;
    }

    /** A request of frame with inline settings (the default ones) and one buffer per stream. */
    V3_4::CaptureRequest request(uint32_t frame, std::vector<int32_t> streams = {1}) {
        V3_4::CaptureRequest request;
        request.v3_2.frameNumber = frame;
        request.v3_2.settings = blobOf(makeSettings({{ANDROID_REQUEST_ID, int32_t(frame)}}));
        std::vector<V3_2::StreamBuffer> outputs;
        for (int32_t id : streams) {
            outputs.push_back(buffer(id));
        }
        request.v3_2.outputBuffers = outputs;
        request.v3_2.inputBuffer.streamId = -1;
        return request;
    }

    /** Sends requests through the version 3.4 interface; answers (status, processed). */
    std::pair<Status, uint32_t> process(std::vector<V3_4::CaptureRequest> requests,
                                        std::vector<V3_2::BufferCache> caches = {}) {
        std::pair<Status, uint32_t> answer{Status::OK, 0};
        int calls = 0;
        session->processCaptureRequest_3_4(requests, caches, [&](Status status, uint32_t count) {
            answer = {status, count};
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return answer;
    }

    /** Completes every request the device recorded, in order, with result metadata. */
    void completeAll(const CameraMetadata& metadata, uint32_t partialResult = 1) {
        const camera_metadata_t* buffer = metadata.getAndLock();
        for (const RecordedRequest& recorded : hal().requests()) {
            if (recorded.answer == 0) {
                EXPECT_TRUE(hal().completeRequest(recorded, buffer, partialResult));
            }
        }
        metadata.unlock(buffer);
        hal().clearRecords();
    }

    /** Lines of the session's tag at error priority equal to text. */
    size_t errors(const std::string& text) const {
        return log.count(ANDROID_LOG_ERROR, kSessionTag, text);
    }
    /** Lines of the session's tag at warning priority equal to text. */
    size_t warnings(const std::string& text) const {
        return log.count(ANDROID_LOG_WARN, kSessionTag, text);
    }

    template <typename SomeHarness>
    void publish(SomeHarness& opened) {
        ASSERT_EQ(opened.open(), Status::OK);
        auto cast = V3_4::ICameraDeviceSession::castFrom(opened.session());
        ASSERT_TRUE(cast.isOk());
        session = cast;
        ASSERT_NE(session, nullptr);
        ASSERT_NE(opened.requests(), nullptr);
        ASSERT_TRUE(opened.resultsMapped());
    }

    LogCapture log;
    using LegacyHarness = SessionHarness<Device, RecordingCallback_3_2>;
    std::unique_ptr<Harness> harness;
    std::unique_ptr<LegacyHarness> legacyHarness;
    sp<V3_4::ICameraDeviceSession> session;
    uint64_t lastBufferId = 0;
};

}  // namespace camdev34::test
