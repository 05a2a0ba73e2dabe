// SPDX-License-Identifier: Apache-2.0
// What a faulty or hostile device sends back to a version 3.4 session: buffer counts beyond
// the configured streams, buffers listed twice or not in flight, results and notifications of
// frames that are not in flight, anything after close, requests answered and then refused, and
// physical camera fields of a device too old to have them.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

bool fdOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

class DeviceFaultTest : public SessionTest {
public:
    /** Starts the camera, configures the streams and sends frame 1 with a buffer of each. */
    void startWithRequest(std::vector<int32_t> streams = {1},
                          SessionHarnessOptions options = plainCamera()) {
        ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
        std::vector<V3_4::Stream> configured;
        for (int32_t id : streams) {
            configured.push_back(makeStream(id));
        }
        ASSERT_EQ(configure(configured).first, Status::OK);
        ASSERT_EQ(process({request(1, streams)}).first, Status::OK);
        ASSERT_EQ(hal().requests().size(), 1u);
        recorded = hal().requests()[0];
    }
    ~DeviceFaultTest() override { metadata.unlock(mb); }

    /** Lines of the inherited session code at error priority equal to text. */
    size_t inheritedErrors(const std::string& text) const {
        return log.count(ANDROID_LOG_ERROR, kInheritedTag, text);
    }

    RecordedRequest recorded;
    CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* mb = metadata.getAndLock();
};

struct OutputCountCase {
    const char* name;
    /** The count the device claims, and the entries its array really has. */
    uint32_t claimed;
    size_t real;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const OutputCountCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputCountTest : public DeviceFaultTest,
                        public ::testing::WithParamInterface<OutputCountCase> {};

TEST_P(OutputCountTest, MoreOutputBuffersThanStreamsAreNeitherWalkedNorDelivered) {
    const OutputCountCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithRequest());
    HalResult result(recorded, mb);
    result.buffers.resize(c.real, result.buffers[0]);
    result.result.output_buffers = result.buffers.data();
    result.result.num_output_buffers = c.claimed;
    ASSERT_TRUE(hal().sendResult(result.result));
    EXPECT_TRUE(callback().results().empty());
    EXPECT_EQ(
        inheritedErrors("constructCaptureResult: frame 1 returns " + std::to_string(c.claimed) +
                        " output buffers, more than the 1 configured streams"),
        1u);
    // The frame is still in flight and completes as usual.
    ASSERT_TRUE(hal().completeRequest(recorded, mb, 1));
    EXPECT_EQ(callback().results().size(), 1u);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

// Columns: name; the count claimed; the entries there are; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Counts, OutputCountTest,
    ::testing::Values(
        OutputCountCase{"two for one stream", 2, 2,
                        "a result with a buffer more than there are streams delivered"},
        OutputCountCase{"UINT32_MAX for one entry", UINT32_MAX, 1,
                        "a claimed count walked past the end of the device's array"}),
    CaseName());

TEST_F(DeviceFaultTest, ABufferListedTwiceInOneResultGoesOutOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest({1, 2}));
    HalResult result(recorded, mb);
    const int shared = result.addReleaseFence();
    result.buffers[1] = result.buffers[0];  // the repeat names the very same descriptor
    ASSERT_EQ(result.result.num_output_buffers, 2u);
    ASSERT_TRUE(hal().sendResult(result.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].outputBuffers.size(), 1u);
    EXPECT_EQ(results[0].outputBuffers[0].streamId, 1);
    EXPECT_TRUE(results[0].outputBuffers[0].releaseFenceValid);
    EXPECT_FALSE(results[0].metadata.empty());
    EXPECT_EQ(inheritedErrors("constructCaptureResult: frame 1 lists the buffer of stream 1 twice"),
              1u);
    EXPECT_FALSE(fdOpen(shared));
    // Stream 2's buffer is still to come; once it is back nothing is left in flight.
    EXPECT_EQ(configure({makeStream(1)}).first, Status::INTERNAL_ERROR);
    HalResult rest(recorded, nullptr, 0);
    rest.buffers.erase(rest.buffers.begin());
    rest.result.output_buffers = rest.buffers.data();
    rest.result.num_output_buffers = 1;
    ASSERT_TRUE(hal().sendResult(rest.result));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(DeviceFaultTest, ABufferNotInFlightIsLeftOutAndTheRestGoes) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest({1, 2}));
    // Stream 2's buffer comes back on its own first...
    HalResult early(recorded, nullptr, 0);
    early.buffers.erase(early.buffers.begin());
    early.result.output_buffers = early.buffers.data();
    early.result.num_output_buffers = 1;
    ASSERT_TRUE(hal().sendResult(early.result));
    // ...and again beside stream 1's, with the metadata.
    HalResult late(recorded, mb);
    late.buffers[1].release_fence = eventfd(0, EFD_CLOEXEC);
    const int lateFence = late.buffers[1].release_fence;
    ASSERT_TRUE(hal().sendResult(late.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_EQ(results[1].outputBuffers.size(), 1u);
    EXPECT_EQ(results[1].outputBuffers[0].streamId, 1);
    EXPECT_FALSE(results[1].metadata.empty());
    EXPECT_EQ(inheritedErrors("constructCaptureResult: frame 1 returns a buffer that is not in "
                              "flight"),
              1u);
    EXPECT_FALSE(fdOpen(lateFence));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(DeviceFaultTest, WhatNamesAFrameNotInFlightIsDroppedButDeviceErrorsGoOn) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest());
    camera3_stream_t* stream = recorded.outputs[0].stream;
    camera3_capture_result_t stray = {};
    stray.frame_number = 9;
    stray.result = mb;
    stray.partial_result = 1;
    ASSERT_TRUE(hal().sendResult(stray));
    ASSERT_TRUE(hal().sendShutter(9, 900));
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_REQUEST));
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_RESULT));
    ASSERT_TRUE(hal().sendError(9, stream, CAMERA3_MSG_ERROR_BUFFER));
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_DEVICE));
    EXPECT_TRUE(callback().results().empty());
    auto received = callback().notifications();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message.msg.error.errorCode, V3_2::ErrorCode::ERROR_DEVICE);
    EXPECT_EQ(inheritedErrors("constructCaptureResult: frame 9 is not in flight, dropping its "
                              "result"),
              1u);
    EXPECT_EQ(inheritedErrors("sNotify_3_4: frame 9 is not in flight, dropping its shutter"), 1u);
    EXPECT_EQ(inheritedErrors("sNotify_3_4: frame 9 is not in flight, dropping its error"), 3u);

    // Once its buffers are back and its final metadata came, a frame is done with: what comes
    // for it later is dropped too.
    ASSERT_TRUE(hal().completeRequest(recorded, mb, 1));
    const size_t delivered = callback().results().size();
    ASSERT_TRUE(hal().sendShutter(1, 100));
    camera3_capture_result_t again = {};
    again.frame_number = 1;
    again.result = mb;
    again.partial_result = 1;
    ASSERT_TRUE(hal().sendResult(again));
    EXPECT_EQ(callback().results().size(), delivered);
    EXPECT_EQ(inheritedErrors("sNotify_3_4: frame 1 is not in flight, dropping its shutter"), 1u);
}

struct FrameErrorCase {
    const char* name;
    int code;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const FrameErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameErrorTest : public DeviceFaultTest,
                       public ::testing::WithParamInterface<FrameErrorCase> {};

TEST_P(FrameErrorTest, ARequestOrResultErrorEndsTheFrameOnceItsBuffersAreBack) {
    const int code = GetParam().code;
    ASSERT_NO_FATAL_FAILURE(startWithRequest());
    ASSERT_TRUE(hal().sendError(1, nullptr, code));
    // Still in flight: its buffer has not come back.
    ASSERT_TRUE(hal().sendShutter(1, 100));
    HalResult buffers(recorded, nullptr, 0);
    buffers.buffers[0].status = CAMERA3_BUFFER_STATUS_ERROR;
    ASSERT_TRUE(hal().sendResult(buffers.result));
    ASSERT_EQ(callback().results().size(), 1u);
    EXPECT_EQ(callback().notifications().size(), 2u);
    // Now it is done with.
    ASSERT_TRUE(hal().sendShutter(1, 100));
    EXPECT_EQ(callback().notifications().size(), 2u);
    EXPECT_EQ(inheritedErrors("sNotify_3_4: frame 1 is not in flight, dropping its shutter"), 1u);
}

// Columns: name; the error code; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Codes, FrameErrorTest,
    ::testing::Values(
        FrameErrorCase{"request error", CAMERA3_MSG_ERROR_REQUEST,
                       "a frame with a request error kept in flight after its buffers came back, "
                       "or ended before they did"},
        FrameErrorCase{"result error", CAMERA3_MSG_ERROR_RESULT,
                       "a frame with a result error kept in flight after its buffers came back, "
                       "or ended before they did"}),
    CaseName());

TEST_F(DeviceFaultTest, AfterCloseNothingGoesOnAndEachKindIsLoggedOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest());
    // A device that keeps calling the table it was given after close, as a broken one does.
    const camera3_callback_ops_t* ops = hal().callbackOps();
    ASSERT_NE(ops, nullptr);
    session->close();
    std::vector<int> fences;
    for (int i = 0; i < 3; ++i) {
        HalResult result(recorded, mb);
        fences.push_back(result.addReleaseFence());
        ops->process_capture_result(ops, &result.result);
        camera3_notify_msg_t shutter = {};
        shutter.type = CAMERA3_MSG_SHUTTER;
        shutter.message.shutter.frame_number = 1;
        ops->notify(ops, &shutter);
    }
    EXPECT_TRUE(callback().results().empty());
    EXPECT_TRUE(callback().notifications().empty());
    EXPECT_EQ(inheritedErrors("constructCaptureResult: result after close dropped"), 1u);
    EXPECT_EQ(inheritedErrors("sNotify_3_4: notification after close dropped"), 1u);
    for (int fd : fences) {
        EXPECT_FALSE(fdOpen(fd));
    }
}

TEST_F(DeviceFaultTest, ARequestAnsweredAndThenRefusedIsReportedOnlyOnce) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    V3_4::CaptureRequest request1 = request(1, {1, 2});
    for (V3_2::StreamBuffer& buffer : request1.v3_2.outputBuffers) {
        buffer.acquireFence = harness->createFence();
    }
    // The device sends the shutter and stream 1's buffer (handing its acquire fence back with
    // it) from inside the call, then refuses the request.
    hal().onProcess([&](const camera3_capture_request_t* r) {
        EXPECT_TRUE(hal().sendShutter(r->frame_number, 1000));
        camera3_stream_buffer_t buffer = r->output_buffers[0];
        camera3_capture_result_t result = {};
        result.frame_number = r->frame_number;
        result.num_output_buffers = 1;
        result.output_buffers = &buffer;
        EXPECT_TRUE(hal().sendResult(result));
        return -EINVAL;
    });
    EXPECT_EQ(process({request1}).first, Status::ILLEGAL_ARGUMENT);
    hal().onProcess(nullptr);
    // Both acquire fences the device saw are closed: the first went back with its buffer, the
    // second with the undo.
    const std::vector<RecordedRequest> seen = hal().requests();
    ASSERT_EQ(seen.size(), 1u);
    for (const RecordedBuffer& buffer : seen[0].outputs) {
        ASSERT_TRUE(buffer.hadAcquireFence);
        EXPECT_FALSE(fdOpen(buffer.acquireFence));
    }
    EXPECT_EQ(inheritedErrors("processOneCaptureRequest_3_4: frame 1 was answered by the device "
                              "before it refused the request"),
              1u);
    EXPECT_EQ(errors("processOneCaptureRequest_3_4: HAL process_capture_request call failed!"), 1u);
    // What went out went out once; nothing else of the frame follows.
    ASSERT_EQ(callback().notifications().size(), 1u);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].outputBuffers.size(), 1u);
    EXPECT_EQ(results[0].outputBuffers[0].streamId, 1);
    ASSERT_EQ(hal().requests().size(), 1u);
    HalResult rest(hal().requests()[0], mb);
    ASSERT_TRUE(hal().sendResult(rest.result));
    EXPECT_EQ(callback().results().size(), 1u);
    // Nothing is left in flight.
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(DeviceFaultTest, AVersion3_4DeviceHasNoPhysicalEntriesAndNothingIsLogged) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest({1}, logicalCamera(CAMERA_DEVICE_API_VERSION_3_4)));
    log.clear();
    // Fields a 3.4 device does not have are not looked at, lies included.
    HalResult result(recorded, mb);
    result.setPhysical({"9", "2", "3"}, {mb, nullptr, mb});
    ASSERT_TRUE(hal().sendResult(result.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].physical.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceFaultTest, ATemplateThatIsNoMetadataBufferIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start());
    hal().setDefaultSettings(CAMERA3_TEMPLATE_PREVIEW, makeSettings({{ANDROID_REQUEST_ID, 3}}));
    // The device's own buffer, spoiled where it says what it is.
    auto* raw =
        const_cast<camera_metadata_t*>(hal().device()->ops->construct_default_request_settings(
            hal().device(), CAMERA3_TEMPLATE_PREVIEW));
    ASSERT_NE(raw, nullptr);
    uint32_t* version = reinterpret_cast<uint32_t*>(raw);
    const uint32_t kept = *version;
    *version = 0xdeadbeef;
    Status status = Status::OK;
    size_t size = 1;
    session->constructDefaultRequestSettings(V3_2::RequestTemplate::PREVIEW,
                                             [&](Status s, const hidl_vec<uint8_t>& settings) {
                                                 status = s;
                                                 size = settings.size();
                                             });
    *version = kept;
    EXPECT_EQ(status, Status::INTERNAL_ERROR);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(inheritedErrors("constructDefaultRequestSettings: the device's settings for template "
                              "1 are not a valid metadata buffer"),
              1u);
}

}  // namespace
}  // namespace camdev34::test
