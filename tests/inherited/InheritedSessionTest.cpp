// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <unistd.h>

#include "support/CaseName.h"
#include "tests/inherited/InheritedSessionFixture.h"

namespace camdev34::test {
namespace {

using android::hardware::buffers::closeFence;
using android::hardware::buffers::createFence;

// Plays both sides of a version 3.2 camera session: the framework's, through the fixture's open,
// configure and process, and the device's, through a fake that records requests and sends
// shutters, results and errors on command. What the session passes on lands in a recording
// callback, which the tests compare with what was sent. A session is opened and configured before
// requests, and a new configuration is refused while something is in flight, so a closing
// configure that answers OK shows that everything came back. The fixture compares descriptor
// counts, so a test has to give back the descriptors it makes.
bool fdOpen(int fd) {
    // F_GETFD fails on a closed number and changes nothing on an open one. A reused number reads
    // as open, so ask before other descriptors are made.
    return fd >= 0 && fcntl(fd, F_GETFD) != -1;
}

TEST_F(InheritedSessionTest, CaptureSessionRunsEndToEnd) {
    ASSERT_EQ(open(), Status::OK);
    V3_2::HalStreamConfiguration halConfig;
    ASSERT_EQ(configure({stream(kPreview)}, &halConfig), Status::OK);
    ASSERT_EQ(halConfig.streams.size(), 1u);
    EXPECT_EQ(halConfig.streams[0].id, kPreview);
    EXPECT_EQ(halConfig.streams[0].maxBuffers, FakeHalDevice::kHalMaxBuffers);
    // stream(kPreview) asks for usage 0, so a set bit can only come from the device's answer.
    EXPECT_NE(halConfig.streams[0].producerUsage & FakeHalDevice::kHalUsageBit, 0u);
    // The device sees the legacy data space.
    ASSERT_EQ(hal().configurations().size(), 1u);
    EXPECT_EQ(hal().configurations()[0].streams[0].dataSpace,
              static_cast<int32_t>(V3_2::Dataspace::JFIF));

    // Frame 1: settings inline. Frame 2: settings through the request queue.
    native_handle_t* first = newBuffer();
    ASSERT_EQ(process({request(1, {buffer(kPreview, 1, first)}, settings(1))}).first, Status::OK);
    std::vector<uint8_t> queued = blobOf(settings(2));
    // The bytes have to be in the queue before the call: fmqSettingsSize only says how many of
    // them the session is to take.
    ASSERT_TRUE(requests()->write(queued.data(), queued.size()));
    V3_2::CaptureRequest second = request(2, {buffer(kPreview, 2, newBuffer())});
    second.fmqSettingsSize = queued.size();
    ASSERT_EQ(process({second}).first, Status::OK);

    std::vector<RecordedRequest> requests = hal().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(readInt32Entry(requests[0].settings, ANDROID_REQUEST_ID), std::vector<int32_t>{1});
    EXPECT_EQ(readInt32Entry(requests[1].settings, ANDROID_REQUEST_ID), std::vector<int32_t>{2});
    // The device works on the session's clone of the buffer, not on the framework's handle.
    ASSERT_EQ(requests[0].outputs.size(), 1u);
    EXPECT_NE(requests[0].outputs[0].handle, first);
    EXPECT_FALSE(requests[0].outputs[0].hadAcquireFence);

    CameraMetadata partial1 = makeSettings({{ANDROID_REQUEST_ID, 1}});
    CameraMetadata partial2 = makeSettings({{ANDROID_REQUEST_ID, 11}});
    // Each frame gets a shutter, a first metadata part, and then its last part together with the
    // buffer. open() set two parts per frame, so two frames make the four results awaited below.
    for (const RecordedRequest& r : requests) {
        ASSERT_TRUE(hal().sendShutter(r.frameNumber, r.frameNumber * 1000));
        camera3_capture_result_t result{};
        result.frame_number = r.frameNumber;
        result.result = partial1.getAndLock();
        result.partial_result = 1;
        ASSERT_TRUE(hal().sendResult(result));
        partial1.unlock(result.result);
        ASSERT_TRUE(hal().completeRequest(r, partial2.getAndLock(), 2));
        // getAndLock returns the wrapper's one buffer each time, so this passes unlock the same
        // pointer the device was given.
        partial2.unlock(partial2.getAndLock());
    }

    ASSERT_TRUE(callback()->waitForResults(4, kWait));
    std::vector<ReceivedResult> results = callback()->results();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].partialResult, 1u);
    EXPECT_EQ(results[1].partialResult, 2u);
    for (const ReceivedResult& r : results) {
        EXPECT_TRUE(r.metadataFromQueue);
        EXPECT_TRUE(validMetadata(r.metadata));
    }
    // Results 0 and 1 belong to frame 1, 2 and 3 to frame 2; the buffer comes with the last part,
    // hence indexes 1 and 3.
    ASSERT_EQ(results[1].outputBuffers.size(), 1u);
    EXPECT_EQ(results[1].outputBuffers[0].streamId, kPreview);
    EXPECT_EQ(results[1].outputBuffers[0].bufferId, 1u);
    EXPECT_EQ(results[3].outputBuffers[0].bufferId, 2u);
    // Two shutters and the completeRequest shutters.
    EXPECT_GE(callback()->notifications().size(), 2u);

    // Everything came back, so the streams can be configured again.
    EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
    EXPECT_EQ(static_cast<Status>(session()->flush()), Status::OK);
    EXPECT_EQ(hal().flushCalls(), 1u);
    session()->close();
    EXPECT_EQ(hal().closeCalls(), 1u);
    EXPECT_EQ(static_cast<Status>(session()->flush()), Status::CAMERA_DISCONNECTED);
    EXPECT_EQ(process({request(3, {buffer(kPreview, 1, nullptr)}, settings(3))}).first,
              Status::CAMERA_DISCONNECTED);
    session()->close();
    // The second close ends in the session: the count stays at 1, so the device is not closed
    // twice.
    EXPECT_EQ(hal().closeCalls(), 1u);
}

TEST_F(InheritedSessionTest, OneLiveSessionAtATimeAndAClosedOneDoesNotCount) {
    ASSERT_EQ(open(), Status::OK);
    // Starts as the wrong answer, so an open that does not call back fails the check.
    Status second = Status::OK;
    deviceInterface()->open(callback(),
                            [&](Status s, const sp<V3_2::ICameraDeviceSession>&) { second = s; });
    EXPECT_EQ(second, Status::CAMERA_IN_USE);
    session()->close();
    // The framework still holds the closed session's interface.
    sp<V3_2::ICameraDeviceSession> again;
    deviceInterface()->open(callback(), [&](Status s, const sp<V3_2::ICameraDeviceSession>& out) {
        second = s;
        again = out;
    });
    EXPECT_EQ(second, Status::OK);
    ASSERT_NE(again, nullptr);
    // Opened outside the harness, which knows only the first session, so the test closes it.
    again->close();
}

struct OpenRefusalCase {
    const char* name;
    // What the fake's initialize returns: 0 for success, a negative errno for failure.
    int initializeResult;
    bool nullCallback;
    Status expected;
    /** The fault of the device the case catches. */
    const char* catches;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures in place of
// the struct's bytes.
void PrintTo(const OpenRefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenRefusalTest : public InheritedSessionTest,
                        public ::testing::WithParamInterface<OpenRefusalCase> {};

TEST_P(OpenRefusalTest, OpenRefusesWhatCannotServeASession) {
    const OpenRefusalCase& c = GetParam();
    SessionHarnessOptions options;
    options.deviceVersion = CAMERA_DEVICE_API_VERSION_3_2;
    // The harness's own open() is left out: the test scripts initialize first and then opens with
    // a callback of its choice.
    harness = std::make_unique<Harness>(std::move(options));
    hal().setInitializeResult(c.initializeResult);
    Status status = Status::OK;
    sp<V3_2::ICameraDeviceCallback> cb;
    if (!c.nullCallback) {
        cb = new RecordingCallback_3_2();
    }
    deviceInterface()->open(cb,
                            [&](Status s, const sp<V3_2::ICameraDeviceSession>&) { status = s; });
    // A refusal may come before initialize is called or after it; in the second case the device
    // has to be closed again.
    EXPECT_EQ(status, c.expected);
    // A refused open leaves no device open.
    EXPECT_EQ(hal().isClosed() || hal().initializeCalls() == 0, true);
}

// Columns: name; what initialize answers; a null callback; the status; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenRefusalTest,
    ::testing::Values(
        OpenRefusalCase{"initialize fails", -ENODEV, false, Status::INTERNAL_ERROR,
                        "a session over a device that failed to initialise, or the device left "
                        "open"},
        OpenRefusalCase{"null callback", 0, true, Status::ILLEGAL_ARGUMENT,
                        "a session without a callback to deliver to"}),
    CaseName());

// No harness is made here: the device is built by hand with a null module, and TearDown's reset of
// the empty harness does nothing.
TEST_F(InheritedSessionTest, ADeviceOfAnIdThatNamesNoCameraRefusesOpen) {
    Status status = Status::OK;
    // Not even a module behind it.
    sp<V3_2::implementation::CameraDevice> unknown =
        new V3_2::implementation::CameraDevice(nullptr, "zero", {});
    unknown->getInterface()->open(
        new RecordingCallback_3_2(),
        [&](Status s, const sp<V3_2::ICameraDeviceSession>&) { status = s; });
    EXPECT_EQ(status, Status::INTERNAL_ERROR);
}

TEST_F(InheritedSessionTest, BufferCachesCloneOnceAndRefuseWhatTheyCannotName) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    native_handle_t* handle = newBuffer();
    // The first use of id 7 carries the handle, which the session keeps under stream and id; later
    // requests may name the id alone.
    ASSERT_EQ(process({request(1, {buffer(kPreview, 7, handle)}, settings(1))}).first, Status::OK);
    RecordedRequest first = hal().requests()[0];
    ASSERT_TRUE(hal().completeRequest(first, nullptr, 0));
    // A known id without a handle comes from the cache: the same slot reaches the device.
    ASSERT_EQ(process({request(2, {buffer(kPreview, 7, nullptr)})}).first, Status::OK);
    RecordedRequest second = hal().requests()[1];
    EXPECT_EQ(second.outputs[0].buffer, first.outputs[0].buffer);
    ASSERT_TRUE(hal().completeRequest(second, nullptr, 0));

    native_handle_t* noFds = native_handle_create(0, 1);
    native_handle_t* tooManyFds = native_handle_create(8, 0);
    for (int i = 0; i < 8; ++i) {
        // Real descriptors, because native_handle_close below closes each of them.
        tooManyFds->data[i] = dup(0);
    }
    struct Case {
        const char* name;
        V3_2::StreamBuffer buffer;
    };
    const Case cases[] = {
        {"unknown id without handle", buffer(kPreview, 8, nullptr)},
        {"stream not configured", buffer(kVideo, 9, handle)},
        {"buffer id 0", buffer(kPreview, 0, handle)},
        {"handle without descriptors", buffer(kPreview, 10, noFds)},
        {"handle with too many descriptors", buffer(kPreview, 11, tooManyFds)},
    };
    // A new frame number for each case keeps a repeated one from being the reason for the refusal:
    // the five cases run as frames 3 to 7.
    uint32_t frame = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(process({request(frame++, {c.buffer})}).first, Status::ILLEGAL_ARGUMENT);
    }
    // Still the two requests from above, so the refused ones stopped in the session.
    EXPECT_EQ(hal().requests().size(), 2u);
    native_handle_delete(noFds);
    // Closing releases the eight descriptors, while deleting frees only the handle's memory;
    // without the close, TearDown would count a leak. noFds has no descriptors, so deleting it is
    // enough.
    native_handle_close(tooManyFds);
    native_handle_delete(tooManyFds);

    // A removed entry no longer names a buffer.
    EXPECT_EQ(process({}, {{kPreview, 7}}).first, Status::OK);
    // The call above holds no requests, only the removal; from here on id 7 needs its handle
    // again.
    EXPECT_EQ(process({request(20, {buffer(kPreview, 7, nullptr)})}).first,
              Status::ILLEGAL_ARGUMENT);
    // The session is still usable.
    EXPECT_EQ(process({request(21, {buffer(kPreview, 7, handle)})}).first, Status::OK);
    ASSERT_TRUE(hal().completeRequest(hal().requests().back(), nullptr, 0));
}

TEST_F(InheritedSessionTest, AcquireFencesReachTheDeviceAsDescriptorsAndNoneLeaks) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    native_handle_t* fence = createFence();
    V3_2::StreamBuffer withFence = buffer(kPreview, 1, newBuffer());
    withFence.acquireFence = fence;
    ASSERT_EQ(process({request(1, {withFence}, settings(1))}).first, Status::OK);
    RecordedRequest recorded = hal().requests()[0];
    EXPECT_TRUE(recorded.outputs[0].hadAcquireFence);
    EXPECT_TRUE(recorded.outputs[0].acquireFenceWasOpen);
    // Another number than the framework's: the session duplicates the fence, so each side closes
    // its own.
    EXPECT_NE(recorded.outputs[0].acquireFence, fence->data[0]);
    ASSERT_TRUE(hal().completeRequest(recorded, nullptr, 0));

    // A device refusal: the session closes the descriptor it made.
    hal().setProcessResult(-EINVAL);
    V3_2::StreamBuffer again = buffer(kPreview, 2, newBuffer());
    again.acquireFence = fence;
    EXPECT_EQ(process({request(2, {again})}).first, Status::ILLEGAL_ARGUMENT);
    // The fake records a request even when it refuses it, so index 1 is the refused one and its
    // descriptor number can be checked.
    EXPECT_FALSE(fdOpen(hal().requests()[1].outputs[0].acquireFence));

    // Not a fence: two descriptors.
    native_handle_t* twoFds = native_handle_create(2, 0);
    twoFds->data[0] = dup(0);
    twoFds->data[1] = dup(0);
    V3_2::StreamBuffer badFence = buffer(kPreview, 3, newBuffer());
    badFence.acquireFence = twoFds;
    // The device accepts again, so this refusal can only be the session's own judgement of the
    // fence.
    hal().setProcessResult(0);
    EXPECT_EQ(process({request(3, {badFence})}).first, Status::ILLEGAL_ARGUMENT);
    native_handle_close(twoFds);
    native_handle_delete(twoFds);
    // The framework's handles stay the test's own: the session closed its duplicates, not these.
    closeFence(fence);
    EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
}

struct PrecaptureCancelCase {
    const char* name;
    uint32_t deviceVersion;
    /** Whether the session turns the cancel into an AE lock (else the device handles it). */
    bool overridden;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const PrecaptureCancelCase& c, std::ostream* out) {
    *out << c.name;
}

class PrecaptureCancelTest : public InheritedSessionTest,
                             public ::testing::WithParamInterface<PrecaptureCancelCase> {};

TEST_P(PrecaptureCancelTest, PrecaptureCancelBecomesAnAeLockOnOldDevicesAndResultsShowTheRequest) {
    ASSERT_EQ(open(GetParam().deviceVersion), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    // The lock is explicitly OFF in the request, so a result that shows ON would carry the
    // device's value and not the request's.
    CameraMetadata cancel = makeSettings(
        {{ANDROID_REQUEST_ID, 1}},
        {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL},
         {ANDROID_CONTROL_AE_LOCK, ANDROID_CONTROL_AE_LOCK_OFF}});
    ASSERT_EQ(process({request(1, {buffer(kPreview, 1, newBuffer())}, cancel)}).first, Status::OK);
    RecordedRequest recorded = hal().requests()[0];
    // Such a device gets the trigger untouched, and the case ends by giving back the buffer, with
    // nothing for the session to undo.
    if (!GetParam().overridden) {
        // A version 3.3 device handles the cancel itself.
        EXPECT_EQ(readByteEntry(recorded.settings, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER),
                  std::vector<uint8_t>{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL});
        ASSERT_TRUE(hal().completeRequest(recorded, nullptr, 0));
        return;
    }
    EXPECT_EQ(readByteEntry(recorded.settings, ANDROID_CONTROL_AE_LOCK),
              std::vector<uint8_t>{ANDROID_CONTROL_AE_LOCK_ON});
    EXPECT_EQ(readByteEntry(recorded.settings, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER),
              std::vector<uint8_t>{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE});
    // The override is in flight until the frame's final metadata.
    EXPECT_EQ(configure({stream(kPreview)}), Status::INTERNAL_ERROR);

    // The device reports what it was told, lock ON and trigger IDLE; the session must put back OFF
    // and CANCEL before the result leaves.
    CameraMetadata deviceResult = makeSettings(
        {}, {{ANDROID_CONTROL_AE_LOCK, ANDROID_CONTROL_AE_LOCK_ON},
             {ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE}});
    const camera_metadata_t* raw = deviceResult.getAndLock();
    // Part 2 of 2 is the final metadata, which ends the override's record; the same call gives
    // back the buffer.
    ASSERT_TRUE(hal().completeRequest(recorded, raw, 2));
    deviceResult.unlock(raw);
    ASSERT_TRUE(callback()->waitForResults(1, kWait));
    ReceivedResult result = callback()->results()[0];
    EXPECT_EQ(readByteEntry(result.metadata, ANDROID_CONTROL_AE_LOCK),
              std::vector<uint8_t>{ANDROID_CONTROL_AE_LOCK_OFF});
    EXPECT_EQ(readByteEntry(result.metadata, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER),
              std::vector<uint8_t>{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL});
    // Neither buffer nor override is left. Before completeRequest both were out;
    // ARefusedConfigurationNamesTheOverrideInFlight covers the override alone.
    EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
}

// Columns: name; the device API version; whether the session overrides; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Versions, PrecaptureCancelTest,
    ::testing::Values(
        PrecaptureCancelCase{"device 3.2", CAMERA_DEVICE_API_VERSION_3_2, true,
                             "a cancel an old device cannot take passed on, its override left "
                             "in flight, or shown in the result instead of the request"},
        PrecaptureCancelCase{"device 3.3", CAMERA_DEVICE_API_VERSION_3_3, false,
                             "a cancel overridden for a device that handles it itself"}),
    CaseName());

TEST_F(InheritedSessionTest, BatchGathersVideoBuffersAndMetadataUntilItsLastFrame) {
    // One metadata part per frame, so partial_result 1 is already final.
    ASSERT_EQ(open(CAMERA_DEVICE_API_VERSION_3_2, 1), Status::OK);
    // The encoder usage is what makes the session hold back this stream's buffers; the preview
    // stream, with usage 0, is not batched.
    const uint64_t video = static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);
    ASSERT_EQ(configure({stream(kPreview), stream(kVideo, video)}), Status::OK);
    // The second member is the number of requests taken. Both in one call make the batch, with
    // frame 2 as its last.
    ASSERT_EQ(
        process({request(1, {buffer(kPreview, 1, newBuffer()), buffer(kVideo, 2, newBuffer())},
                         settings(1)),
                 request(2, {buffer(kPreview, 3, newBuffer()), buffer(kVideo, 4, newBuffer())})})
            .second,
        2u);
    std::vector<RecordedRequest> requests = hal().requests();
    CameraMetadata meta = settings(5);
    const camera_metadata_t* raw = meta.getAndLock();
    ASSERT_TRUE(hal().completeRequest(requests[0], raw, 1));
    // The middle frame's preview buffer leaves at once, on its own; the rest waits.
    std::vector<ReceivedResult> early = callback()->results();
    ASSERT_EQ(early.size(), 1u);
    // Part number 0 marks a result without metadata: frame 1's metadata, shutter and video buffer
    // are held until frame 2 completes.
    EXPECT_EQ(early[0].partialResult, 0u);
    ASSERT_EQ(early[0].outputBuffers.size(), 1u);
    EXPECT_EQ(early[0].outputBuffers[0].streamId, kPreview);
    EXPECT_TRUE(callback()->notifications().empty());

    // The last frame releases the batch. That makes six results, at indexes 0 to 5: preview of
    // frame 1, preview of frame 2, metadata of 1 and 2, video of 1 and 2.
    ASSERT_TRUE(hal().completeRequest(requests[1], raw, 1));
    meta.unlock(raw);
    ASSERT_TRUE(callback()->waitForResults(6, kWait));
    std::vector<ReceivedResult> results = callback()->results();
    // Frame 2's preview buffer, then both frames' metadata in one call, then both frames'
    // video buffers in one call.
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[2].frameNumber, 1u);
    EXPECT_EQ(results[3].frameNumber, 2u);
    // Equal batchIndex values mean that both arrived in one callback call.
    EXPECT_EQ(results[2].batchIndex, results[3].batchIndex);
    EXPECT_EQ(results[2].partialResult, 1u);
    EXPECT_EQ(results[4].outputBuffers[0].streamId, kVideo);
    EXPECT_EQ(results[4].frameNumber, 1u);
    EXPECT_EQ(results[5].frameNumber, 2u);
    std::vector<ReceivedNotification> shutters = callback()->notifications();
    ASSERT_EQ(shutters.size(), 2u);
    EXPECT_EQ(shutters[0].batchIndex, shutters[1].batchIndex);
    EXPECT_EQ(configure({stream(kPreview), stream(kVideo, video)}), Status::OK);
}

TEST_F(InheritedSessionTest, ResultsThatNameNothingInFlightAreDropped) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    ASSERT_EQ(process({request(1, {buffer(kPreview, 1, newBuffer())}, settings(1))}).first,
              Status::OK);
    RecordedRequest recorded = hal().requests()[0];
    // The right buffer for a frame that is not in flight.
    std::vector<camera3_stream_buffer_t> outputs = FakeHalDevice::outputBuffersOf(recorded);
    // A valid buffer under an unknown frame number: only the frame can be the reason for the drop.
    camera3_capture_result_t wrongFrame{};
    wrongFrame.frame_number = 99;
    wrongFrame.num_output_buffers = 1;
    wrongFrame.output_buffers = outputs.data();
    ASSERT_TRUE(hal().sendResult(wrongFrame));
    // A stream record that is not the session's.
    camera3_stream_t foreign{};
    // The reverse case: frame 1 is in flight and the buffer is the right one, but its stream
    // pointer leads to a local record.
    camera3_stream_buffer_t foreignBuffer = outputs[0];
    foreignBuffer.stream = &foreign;
    camera3_capture_result_t foreignStream{};
    foreignStream.frame_number = 1;
    foreignStream.num_output_buffers = 1;
    foreignStream.output_buffers = &foreignBuffer;
    ASSERT_TRUE(hal().sendResult(foreignStream));
    EXPECT_TRUE(callback()->results().empty());
    EXPECT_GE(logs.linesWithTag("CamDevSession@3.2-impl").size(), 2u);

    // The real result still goes through, and the buffer comes back once.
    ASSERT_TRUE(hal().completeRequest(recorded, nullptr, 0));
    // The same completion again: by now the frame has nothing in flight, so the count below stays
    // at 1.
    ASSERT_TRUE(hal().completeRequest(recorded, nullptr, 0));
    EXPECT_EQ(callback()->results().size(), 1u);
}

TEST_F(InheritedSessionTest, SettingsThatCannotBeReadAreRefusedBeforeAnythingIsKept) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    // The first request must carry settings.
    EXPECT_EQ(process({request(1, {buffer(kPreview, 1, newBuffer())})}).first,
              Status::ILLEGAL_ARGUMENT);
    // Bytes that are not a metadata buffer.
    V3_2::CaptureRequest corrupt = request(2, {buffer(kPreview, 1, newBuffer())});
    corrupt.settings = std::vector<uint8_t>(64, 0xab);
    EXPECT_EQ(process({corrupt}).first, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(logs.count(kErrorPriority, "CamDevSession@3.2-impl",
                         "processOneCaptureRequest: capture request settings metadata is corrupt!"),
              1u);
    // More queued bytes than the queue holds: refused without allocating them.
    V3_2::CaptureRequest tooLarge = request(3, {buffer(kPreview, 1, newBuffer())});
    // Nothing is written to the queue for this one; the claimed size is 2^40 bytes, one tebibyte,
    // so allocating before checking could exhaust memory.
    tooLarge.fmqSettingsSize = uint64_t{1} << 40;
    EXPECT_EQ(process({tooLarge}).first, Status::ILLEGAL_ARGUMENT);
    EXPECT_TRUE(hal().requests().empty());
    EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
}

TEST_F(InheritedSessionTest, NotificationsFromInsideConfigureStreamsDoNotDeadlock) {
    ASSERT_EQ(open(), Status::OK);
    // The hook sends its messages either on the thread that is inside configureStreams or on the
    // device's thread. A notify path that needed a lock held across the device call could block in
    // one of them, and the test would hang rather than fail a check.
    for (bool onDeviceThread : {false, true}) {
        SCOPED_TRACE(onDeviceThread ? "from the device thread" : "from the calling thread");
        hal().setConfigureRunsOnDeviceThread(onDeviceThread);
        callback()->clear();
        // Nothing is in flight while streams are configured, so these frames are unknown:
        // each is dropped with its line rather than waited on.
        hal().onConfigure([this](camera3_stream_configuration_t*) {
            EXPECT_TRUE(hal().sendShutter(40, 1000));
            EXPECT_TRUE(hal().sendError(41, nullptr, CAMERA3_MSG_ERROR_REQUEST));
            EXPECT_TRUE(hal().sendError(42, nullptr, CAMERA3_MSG_ERROR_RESULT));
            return 0;
        });
        // One capture per pass: the fixture's logs would still hold the first pass's lines and let
        // the second pass without its own.
        LogCapture log;
        EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
        // None of the three messages may reach the framework; for frame 41 this is the only check.
        EXPECT_TRUE(callback()->notifications().empty());
        EXPECT_TRUE(log.containsText("CamDevSession@3.2-impl",
                                     "sNotify: frame 40 is not in flight, dropping its shutter"));
        EXPECT_TRUE(log.containsText("CamDevSession@3.2-impl",
                                     "sNotify: frame 42 is not in flight, dropping its error"));
    }
}

TEST_F(InheritedSessionTest, ShuttersSentBeforeTheBatchIsRegisteredAreNotWaitedFor) {
    ASSERT_EQ(open(CAMERA_DEVICE_API_VERSION_3_2, 1), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    // A device that sends each shutter as soon as it accepts the request: the first frame's
    // shutter leaves before the call's batch exists.
    hal().onProcess([this](const camera3_capture_request_t* r) {
        // Runs inside the session's call into the device for this request; waiting here for the
        // batch to be registered would block the very call that registers it.
        if (r->frame_number == 1) {
            EXPECT_TRUE(hal().sendShutter(1, 1000));
        }
        return 0;
    });
    ASSERT_EQ(process({request(1, {buffer(kPreview, 1, newBuffer())}, settings(1)),
                       request(2, {buffer(kPreview, 2, newBuffer())}),
                       request(3, {buffer(kPreview, 3, newBuffer())})})
                  .second,
              3u);
    // Frames 2 and 3 come after the call has returned, when the batch exists, and must follow
    // frame 1 in order.
    ASSERT_TRUE(hal().sendShutter(2, 2000));
    ASSERT_TRUE(hal().sendShutter(3, 3000));
    ASSERT_TRUE(hal().sendShutter(4, 4000));  // a stray shutter of a frame never requested
    std::vector<uint32_t> frames;
    for (const ReceivedNotification& n : callback()->notifications()) {
        frames.push_back(n.message.msg.shutter.frameNumber);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 3}));
    // Comes after the notifications were read, because completeRequest sends shutters of its own.
    for (const RecordedRequest& r : hal().requests()) {
        ASSERT_TRUE(hal().completeRequest(r, nullptr, 0));
    }
}

TEST_F(InheritedSessionTest, WhatTheDeviceSendsIsJudgedAsInTheVersion3_4Session) {
    ASSERT_EQ(open(CAMERA_DEVICE_API_VERSION_3_2, 1), Status::OK);
    ASSERT_EQ(configure({stream(kPreview), stream(kVideo)}), Status::OK);
    ASSERT_EQ(
        process({request(1, {buffer(kPreview, 1, newBuffer()), buffer(kVideo, 2, newBuffer())},
                         settings(1))})
            .first,
        Status::OK);
    const RecordedRequest recorded = hal().requests()[0];
    CameraMetadata metadata = settings(1);
    const camera_metadata_t* mb = metadata.getAndLock();
    // Counts over the whole test, so expecting 1 also rules out a repeat.
    auto inherited = [&](const std::string& text) {
        return logs.count(ANDROID_LOG_ERROR, "CamDevSession@3.2-impl", text);
    };
    // A frame that is not in flight.
    camera3_capture_result_t stray = {};
    stray.frame_number = 9;
    stray.result = mb;
    stray.partial_result = 1;
    ASSERT_TRUE(hal().sendResult(stray));
    ASSERT_TRUE(hal().sendShutter(9, 9));
    EXPECT_EQ(inherited("constructCaptureResult: frame 9 is not in flight, dropping its result"),
              1u);
    EXPECT_EQ(inherited("sNotify: frame 9 is not in flight, dropping its shutter"), 1u);
    // The preview buffer twice: it goes out once, the video buffer stays in flight.
    std::vector<camera3_stream_buffer_t> twice = FakeHalDevice::outputBuffersOf(recorded);
    // Two entries, both the preview buffer: one has to go out and the other be dropped with a
    // line. The metadata is final at part 1 of 1, so afterwards only the video buffer is left of
    // frame 1.
    twice[1] = twice[0];
    camera3_capture_result_t repeated = {};
    repeated.frame_number = 1;
    repeated.result = mb;
    repeated.partial_result = 1;
    repeated.num_output_buffers = 2;
    repeated.output_buffers = twice.data();
    ASSERT_TRUE(hal().sendResult(repeated));
    ASSERT_TRUE(callback()->waitForResults(1, kWait));
    auto results = callback()->results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].outputBuffers.size(), 1u);
    EXPECT_EQ(results[0].outputBuffers[0].streamId, kPreview);
    EXPECT_EQ(inherited("constructCaptureResult: frame 1 lists the buffer of stream 1 twice"), 1u);
    // After close nothing more goes out, and the line comes once.
    const camera3_callback_ops_t* ops = hal().callbackOps();
    // Taken before close and called directly below, as by a device that still holds the pointer.
    ASSERT_NE(ops, nullptr);
    session()->close();
    std::vector<camera3_stream_buffer_t> video = FakeHalDevice::outputBuffersOf(recorded);
    camera3_capture_result_t late = {};
    late.frame_number = 1;
    late.num_output_buffers = 1;
    // The video buffer of frame 1 was still in flight at close, so the result is well formed and
    // only the close explains the drop.
    late.output_buffers = &video[1];
    ops->process_capture_result(ops, &late);
    // The second late result must be dropped without a second line.
    ops->process_capture_result(ops, &late);
    EXPECT_EQ(callback()->results().size(), 1u);
    EXPECT_EQ(inherited("constructCaptureResult: result after close dropped"), 1u);
    metadata.unlock(mb);
}

TEST_F(InheritedSessionTest, ARefusedCallDrainsTheRequestQueue) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    std::vector<uint8_t> bytes = blobOf(settings(1));
    // Surplus that no request claims: fmqSettingsSize below covers only the settings, so nothing
    // but the drain takes these 29 bytes out of the queue.
    std::vector<uint8_t> extra(29, 0xcd);
    ASSERT_TRUE(requests()->write(bytes.data(), bytes.size()));
    ASSERT_TRUE(requests()->write(extra.data(), extra.size()));
    // A request without output buffers, which the session refuses even though its settings in the
    // queue are good.
    V3_2::CaptureRequest refused = request(1, {}, CameraMetadata());
    refused.fmqSettingsSize = bytes.size();
    EXPECT_EQ(process({refused}).first, Status::ILLEGAL_ARGUMENT);
    // The bytes nobody claimed went with the refusal: the next call's settings come first.
    std::vector<uint8_t> next = blobOf(settings(2));
    ASSERT_TRUE(requests()->write(next.data(), next.size()));
    V3_2::CaptureRequest good = request(2, {buffer(kPreview, 1, newBuffer())}, CameraMetadata());
    // With the 29 bytes still at the head, this read would start in them and yield corrupt
    // settings.
    good.fmqSettingsSize = next.size();
    ASSERT_EQ(process({good}).first, Status::OK);
    EXPECT_EQ(readInt32Entry(hal().requests()[0].settings, ANDROID_REQUEST_ID),
              std::vector<int32_t>{2});
    ASSERT_TRUE(hal().completeRequest(hal().requests()[0], nullptr, 0));
}

TEST_F(InheritedSessionTest, ADeviceErrorDisconnectsTheSession) {
    ASSERT_EQ(open(), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    // The error names no stream, and frame 9 was not requested: a device error concerns the whole
    // device, so it is forwarded where other messages for an unknown frame are dropped.
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_DEVICE));
    ASSERT_EQ(callback()->notifications().size(), 1u);
    EXPECT_EQ(configure({stream(kPreview)}), Status::CAMERA_DISCONNECTED);
}

// A refused configuration names what is in flight: with the buffers back and the frame's
// metadata still to come, that is the trigger override, not buffers.
TEST_F(InheritedSessionTest, ARefusedConfigurationNamesTheOverrideInFlight) {
    ASSERT_EQ(open(CAMERA_DEVICE_API_VERSION_3_2), Status::OK);
    ASSERT_EQ(configure({stream(kPreview)}), Status::OK);
    CameraMetadata cancel = makeSettings(
        {{ANDROID_REQUEST_ID, 1}},
        {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL}});
    ASSERT_EQ(process({request(1, {buffer(kPreview, 1, newBuffer())}, cancel)}).first, Status::OK);
    // Returns the buffer with no metadata, so the override, which ends with the final metadata, is
    // all that is left of frame 1.
    ASSERT_TRUE(hal().completeRequest(hal().requests()[0], nullptr, 0));
    EXPECT_EQ(configure({stream(kPreview)}), Status::INTERNAL_ERROR);
    EXPECT_EQ(logs.count(ANDROID_LOG_ERROR, "CamDevSession@3.2-impl",
                         "configureStreamsLocked: trying to configureStreams while there are "
                         "still 1 inflight trigger overrides!"),
              1u);
    // The buffer is back, so a line about buffers would name the wrong cause.
    EXPECT_FALSE(logs.containsText("CamDevSession@3.2-impl", "inflight buffers"));
    // An error for the request ends the record.
    ASSERT_TRUE(hal().sendError(1, nullptr, CAMERA3_MSG_ERROR_REQUEST));
    // No metadata will follow an error for the request, so the session has nothing more to wait
    // for.
    EXPECT_EQ(configure({stream(kPreview)}), Status::OK);
}

}  // namespace
}  // namespace camdev34::test
