// SPDX-License-Identifier: Apache-2.0
// Capture requests through the version 3.4 session interface: settings from the queue or
// inline, physical camera settings, every refusal with its status and log lines, and the undo
// of a refused request.

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/OpenFds.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

// Sends good and spoiled capture requests into a session and judges it by what it answers, what
// the device recorded, and which results and error lines came out. Fixture tests configure
// streams, process requests and call completeAll to finish what the device took. Two tables drive
// the parameterized suites, one of refusals and one of input buffer fences. The race test builds
// its own harness, because it needs a device whose sessions run a hook in the middle of a request.
constexpr const char* kCorrupt =
    "processOneCaptureRequest_3_4: capture request settings metadata is corrupt!";
// The cases that claim more bytes than the queue holds expect this line and kCorrupt, once each:
// the failed read is reported first and the missing settings are then refused as corrupt.
constexpr const char* kUnreadable =
    "processOneCaptureRequest_3_4: capture request settings metadata couldn't be read from fmq!";
constexpr const char* kPhysicalCorrupt =
    "processOneCaptureRequest_3_4: physical camera settings metadata is corrupt!";
constexpr const char* kPhysicalUnreadable =
    "processOneCaptureRequest_3_4: physical camera settings metadata couldn't be read from fmq!";
constexpr const char* kHalFailed =
    "processOneCaptureRequest_3_4: HAL process_capture_request call failed!";

// The request id serves as a marker: tests put a different number in each settings blob and read
// it back from the device's record to tell which blob arrived where.
std::vector<uint8_t> settingsOf(int32_t requestId) {
    return blobOf(makeSettings({{ANDROID_REQUEST_ID, requestId}}));
}

// The bytes travel inside the setting and fmqSettingsSize is left alone, so nothing is taken from
// the queue for it; compare queuedSetting.
V3_4::PhysicalCameraSetting inlineSetting(const std::string& id, int32_t requestId) {
    V3_4::PhysicalCameraSetting setting;
    setting.physicalCameraId = id;
    setting.settings = settingsOf(requestId);
    return setting;
}

class CaptureRequestTest : public SessionTest {
public:
    /** A logical camera with streams 1 and 2 configured (accepted). */
    void startConfigured() {
        // A fatal assertion in a helper returns from the helper alone, which is why callers wrap
        // startConfigured in ASSERT_NO_FATAL_FAILURE too.
        ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
        ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    }
    /** A setting of physical camera id carried in the queue. */
    V3_4::PhysicalCameraSetting queuedSetting(const std::string& id, int32_t requestId) {
        // The bytes enter the queue when this is called, not when the request is sent, and the
        // setting carries just their size. Calls must therefore be made in the order in which the
        // session will read the settings.
        std::vector<uint8_t> bytes = settingsOf(requestId);
        EXPECT_TRUE(harness->writeSettings(bytes));
        V3_4::PhysicalCameraSetting setting;
        setting.physicalCameraId = id;
        setting.fmqSettingsSize = bytes.size();
        return setting;
    }
};

/** The settings of a first request cut in half: no metadata buffer. */
std::vector<uint8_t> corruptSettings() {
    // Half a blob is still not empty, so it is refused for its content; an empty one would take
    // the path of missing settings instead.
    std::vector<uint8_t> bytes = settingsOf(1);
    bytes.resize(bytes.size() / 2);
    return bytes;
}

struct RefusalCase {
    const char* name;
    /** Turns a good first request (frame 1, stream 1) into the refused one. */
    std::function<void(CaptureRequestTest*, Harness*, V3_4::CaptureRequest*)> spoil;
    Status status;
    // Each line must be logged exactly once. An empty list leaves the log unchecked.
    std::vector<std::string> lines;
    /** Whether the request reached the device. */
    bool reachesDevice;
    /** The fault of the session the case catches. */
    const char* catches;
};

// googletest finds this by argument lookup and shows the case's name in a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// Columns: name; how the request is spoiled; the status; the error lines; whether the device saw
// it; what the case catches.
std::vector<RefusalCase> refusalCases() {
    // The first two rows leave the good request's inline settings in place, so they also show that
    // a nonzero queue size is followed even when valid inline bytes are present. The last two
    // differ in errno alone: -EINVAL from the device is passed on as the caller's error, -EIO as
    // an internal one.
    return {
        {"settings size above the queue",
         [](auto*, Harness*, V3_4::CaptureRequest* r) { r->v3_2.fmqSettingsSize = 64; },
         Status::ILLEGAL_ARGUMENT,
         {kUnreadable, kCorrupt},
         false,
         "a read of more settings than the queue holds"},
        {"settings size of 2^40",
         [](auto*, Harness*, V3_4::CaptureRequest* r) { r->v3_2.fmqSettingsSize = 1ull << 40; },
         Status::ILLEGAL_ARGUMENT,
         {kUnreadable, kCorrupt},
         false,
         "room allocated for a claimed size before the queue is asked for it"},
        {"corrupt inline settings",
         [](auto*, Harness*, V3_4::CaptureRequest* r) { r->v3_2.settings = corruptSettings(); },
         Status::ILLEGAL_ARGUMENT,
         {kCorrupt},
         false,
         "inline bytes passed on without being validated"},
        {"corrupt queued settings",
         [](auto*, Harness* h, V3_4::CaptureRequest* r) {
             // The bytes really are in the queue and the size matches, so the read succeeds and
             // the validation alone refuses them: kCorrupt is expected without kUnreadable.
             const std::vector<uint8_t> corrupt = corruptSettings();
             ASSERT_TRUE(h->writeSettings(corrupt));
             r->v3_2.fmqSettingsSize = corrupt.size();
         },
         Status::ILLEGAL_ARGUMENT,
         {kCorrupt},
         false,
         "queued bytes passed on without being validated"},
        {"no settings on the first request",
         [](auto*, Harness*, V3_4::CaptureRequest* r) { r->v3_2.settings.resize(0); },
         Status::ILLEGAL_ARGUMENT,
         {"processOneCaptureRequest_3_4: capture request settings must not be null for first "
          "request!"},
         false,
         "a first request sent to the device with null settings"},
        {"no output buffer",
         [](auto*, Harness*, V3_4::CaptureRequest* r) { r->v3_2.outputBuffers.resize(0); },
         Status::ILLEGAL_ARGUMENT,
         {"processOneCaptureRequest_3_4: capture request must have at least one output buffer!"},
         false,
         "a request without output buffers sent to the device"},
        {"unconfigured stream",
         [](auto* t, Harness*, V3_4::CaptureRequest* r) {
             // A good buffer comes first, so a session that imported buffers one by one would have
             // something to undo when it reached stream 9.
             r->v3_2.outputBuffers = {t->buffer(1), t->buffer(9)};
         },
         Status::ILLEGAL_ARGUMENT,
         {},
         false,
         "a buffer of a stream that was never configured imported, or left behind"},
        {"one stream twice",
         [](auto* t, Harness*, V3_4::CaptureRequest* r) {
             r->v3_2.outputBuffers = {t->buffer(1), t->buffer(1)};
         },
         Status::ILLEGAL_ARGUMENT,
         {},
         false,
         "two buffers of one stream in one request taken"},
        {"physical settings not in the queue",
         [](auto*, Harness*, V3_4::CaptureRequest* r) {
             // The good inline setting for camera 3 stands first, so the refusal comes with one
             // physical setting already handled. The second claims 64 bytes of a queue that holds
             // none.
             V3_4::PhysicalCameraSetting setting;
             setting.physicalCameraId = "2";
             setting.fmqSettingsSize = 64;
             r->physicalCameraSettings = {inlineSetting("3", 1), setting};
         },
         Status::ILLEGAL_ARGUMENT,
         {kPhysicalUnreadable, kPhysicalCorrupt},
         false,
         "a read of more physical settings than the queue holds"},
        {"physical settings corrupt",
         [](auto*, Harness*, V3_4::CaptureRequest* r) {
             V3_4::PhysicalCameraSetting setting;
             setting.physicalCameraId = "2";
             setting.settings = corruptSettings();
             r->physicalCameraSettings = {setting};
         },
         Status::ILLEGAL_ARGUMENT,
         {kPhysicalCorrupt},
         false,
         "physical settings passed on without being validated"},
        {"physical settings empty on the first request",
         [](auto*, Harness*, V3_4::CaptureRequest* r) {
             // Neither bytes nor a queue size: the setting is missing, not corrupt, which gives a
             // different error line from the row above.
             V3_4::PhysicalCameraSetting setting;
             setting.physicalCameraId = "2";
             r->physicalCameraSettings = {setting};
         },
         Status::ILLEGAL_ARGUMENT,
         {"processOneCaptureRequest_3_4: Individual request settings must not be null for first "
          "request!"},
         false,
         "a first request sent with a physical camera's settings null"},
        {"device answers -EINVAL",
         [](auto* t, Harness*, V3_4::CaptureRequest*) { t->hal().setProcessResult(-EINVAL); },
         Status::ILLEGAL_ARGUMENT,
         {kHalFailed},
         true,
         "a refusal of the device kept in flight, or answered with the wrong status"},
        {"device answers -EIO",
         [](auto* t, Harness*, V3_4::CaptureRequest*) { t->hal().setProcessResult(-EIO); },
         Status::INTERNAL_ERROR,
         {kHalFailed},
         true,
         "a failure of the device kept in flight, or answered as the caller's mistake"},
    };
}

class CaptureRequestRefusalTest : public CaptureRequestTest,
                                  public ::testing::WithParamInterface<RefusalCase> {};

// Opens a session, sends one spoiled request, then shows that the same session still configures
// and accepts a good one. Descriptors are counted around the whole life of the session, so one
// left open by the refusal shows in the last line.
TEST_P(CaptureRequestRefusalTest, RefusalsAnswerTheirStatusAndLeaveNothingInFlight) {
    const RefusalCase& c = GetParam();
    const int fdsBefore = openFdCount();
    {
        ASSERT_NO_FATAL_FAILURE(startConfigured());
        // Lines logged while the session was set up would otherwise count towards the expected
        // ones.
        log.clear();
        V3_4::CaptureRequest refused = request(1);
        // The fence gives the session a descriptor to duplicate and later close. It is set before
        // spoil runs, so the rows that replace or empty the buffer list drop it again.
        refused.v3_2.outputBuffers[0].acquireFence = harness->createFence();
        c.spoil(this, harness.get(), &refused);
        auto [status, processed] = process({refused});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(processed, 0u);
        // One call is expected in the two rows where the device itself refuses, none where the
        // session must stop the request before handing it over.
        EXPECT_EQ(hal().processCalls(), c.reachesDevice ? 1u : 0u);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(errors(line), 1u) << line;
        }
        // Nothing stayed in flight, nothing was left in the queue, and the session works.
        EXPECT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
        EXPECT_EQ(harness->requests()->availableToRead(), 0u);
        // Undoes the answer that the device rows set; without this the good request would be
        // refused as well.
        hal().setProcessResult(0);
        ASSERT_EQ(process({request(2)}).first, Status::OK);
        completeAll(makeSettings({{ANDROID_REQUEST_ID, 2}}));
    }
    // The inner block has ended by here, so the requests and the fence handles they held are gone
    // before descriptors are counted again.
    endSession();
    // Every fence the session duplicated was closed.
    EXPECT_EQ(openFdCount(), fdsBefore);
}

// Row names hold spaces, ^ and -, which googletest does not allow in a parameter's name, so
// CaseName has to map them to valid names, and rows must stay distinct after that.
INSTANTIATE_TEST_SUITE_P(Refusals, CaptureRequestRefusalTest, ::testing::ValuesIn(refusalCases()),
                         CaseName());

TEST_F(CaptureRequestTest, FrameStillInFlightIsRefusedAndKeepsItsRecords) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    ASSERT_EQ(process({request(1)}).first, Status::OK);
    // The same frame number while the device still holds the first request. Refusing it must not
    // erase the first one's record, which has the same number; the results below would then be
    // missing.
    EXPECT_EQ(process({request(1)}).first, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(hal().processCalls(), 1u);
    // The first request's record is intact: its result is delivered.
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    ASSERT_EQ(callback().results().size(), 1u);
    EXPECT_EQ(callback().results()[0].outputBuffers.size(), 1u);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(CaptureRequestTest, DeviceCloseMakesRequestsFail) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    // Closes the session directly and keeps using it, as a framework might that had not yet
    // noticed. The streams were configured, so the disconnected status can't come from a missing
    // configuration.
    session->close();
    EXPECT_EQ(process({request(1)}).first, Status::CAMERA_DISCONNECTED);
    EXPECT_EQ(errors("processOneCaptureRequest_3_4: camera init failed or disconnected"), 1u);
}

TEST_F(CaptureRequestTest, PhysicalSettingsWithVersion3_2CallbackAreRefused) {
    ASSERT_NO_FATAL_FAILURE(startWithVersion3_2Callback(logicalCamera()));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    V3_4::CaptureRequest withPhysical = request(1);
    withPhysical.physicalCameraSettings = {inlineSetting("2", 1)};
    // The status is INTERNAL_ERROR, not ILLEGAL_ARGUMENT: the settings are valid, but the callback
    // is of version 3.2.
    EXPECT_EQ(process({withPhysical}).first, Status::INTERNAL_ERROR);
    EXPECT_EQ(errors("processOneCaptureRequest_3_4: trying to call processCaptureRequest_3_4 with "
                     "physical camera id and V3.2 callback"),
              1u);
    EXPECT_EQ(hal().processCalls(), 0u);
    // Without physical settings the request goes through.
    EXPECT_EQ(process({request(2)}).first, Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 2}}));
}

TEST_F(CaptureRequestTest, SettingsFromTheQueueAndTheFirstRequestRule) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    V3_4::CaptureRequest queued = request(1);
    // The inline settings are emptied below, so the 77 found in the device's record can have come
    // through the queue alone.
    const std::vector<uint8_t> bytes = settingsOf(77);
    ASSERT_TRUE(harness->writeSettings(bytes));
    queued.v3_2.fmqSettingsSize = bytes.size();
    queued.v3_2.settings.resize(0);
    ASSERT_EQ(process({queued}).first, Status::OK);
    // After one accepted request, no settings are fine and reach the device as null.
    V3_4::CaptureRequest bare = request(2);
    bare.v3_2.settings.resize(0);
    ASSERT_EQ(process({bare}).first, Status::OK);

    auto seen = hal().requests();
    ASSERT_EQ(seen.size(), 2u);
    // The device's record keeps the order of the calls: index 0 is the request with queued
    // settings, index 1 the bare one.
    EXPECT_EQ(readInt32Entry(seen[0].settings, ANDROID_REQUEST_ID), std::vector<int32_t>{77});
    EXPECT_FALSE(seen[1].hadSettings);
    // Without physical settings both arrays are null.
    EXPECT_EQ(seen[0].numPhysicalSettings, 0u);
    EXPECT_TRUE(seen[0].physicalArraysNull);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
}

TEST_F(CaptureRequestTest, MixedQueuedAndInlinePhysicalSettingsKeepRequestOrder) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    V3_4::CaptureRequest mixed = request(1);
    // Elements of a braced list are evaluated left to right, so the queue holds the blob with 30
    // and then the one with 21. Both ids occur twice with different values: matching settings by
    // camera id, or reading the queued ones ahead of the inline ones, would put a value in the
    // wrong place.
    mixed.physicalCameraSettings = {queuedSetting("3", 30), inlineSetting("2", 20),
                                    queuedSetting("2", 21), inlineSetting("3", 31)};
    ASSERT_EQ(process({mixed}).first, Status::OK);

    const RecordedRequest seen = hal().requests()[0];
    ASSERT_EQ(seen.numPhysicalSettings, 4u);
    EXPECT_EQ(seen.physicalCameraIds, (std::vector<std::string>{"3", "2", "2", "3"}));
    // 30 and 21 came through the queue, 20 and 31 inline, at the positions the request gave them.
    const int32_t expected[] = {30, 20, 21, 31};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(readInt32Entry(seen.physicalSettings[i], ANDROID_REQUEST_ID),
                  std::vector<int32_t>{expected[i]});
    }
    EXPECT_EQ(harness->requests()->availableToRead(), 0u);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
}

TEST_F(CaptureRequestTest, RefusalDiscardsTheCallsUnreadQueuedSettings) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    // The first request reads its settings and is then refused; the second's settings, and
    // its physical ones, were written too and must not become the next call's. Whatever the
    // queue holds when the call is refused is drained.
    V3_4::CaptureRequest refused = request(1);
    // The queue will hold, in order, the first request's settings, 37 stray bytes, the second's
    // settings and its physical ones. The refusal comes after the first blob was read, so without
    // draining the next call would start reading at the stray bytes.
    std::vector<uint8_t> first = settingsOf(1);
    ASSERT_TRUE(harness->writeSettings(first));
    refused.v3_2.fmqSettingsSize = first.size();
    // Bytes the framework wrote but no request claims go too.
    ASSERT_TRUE(harness->writeSettings(std::vector<uint8_t>(37, 0xab)));
    // Missing output buffers refuse the request although its settings are good, so the refusal
    // isn't caused by the queue's contents.
    refused.v3_2.outputBuffers.resize(0);
    V3_4::CaptureRequest later = request(2);
    std::vector<uint8_t> second = settingsOf(2);
    ASSERT_TRUE(harness->writeSettings(second));
    later.v3_2.fmqSettingsSize = second.size();
    // queuedSetting writes at this point, after the second request's own settings, which keeps the
    // queue in reading order.
    later.physicalCameraSettings = {queuedSetting("2", 3)};
    auto [status, processed] = process({refused, later});
    EXPECT_EQ(status, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(harness->requests()->availableToRead(), 0u);

    V3_4::CaptureRequest next = request(3);
    std::vector<uint8_t> third = settingsOf(33);
    ASSERT_TRUE(harness->writeSettings(third));
    next.v3_2.fmqSettingsSize = third.size();
    ASSERT_EQ(process({next}).first, Status::OK);
    // Index 0 is right although this is frame 3, since neither request of the refused call reached
    // the device. A 33 proves that the read began at the new blob.
    EXPECT_EQ(readInt32Entry(hal().requests()[0].settings, ANDROID_REQUEST_ID),
              std::vector<int32_t>{33});
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 3}}));
}

TEST_F(CaptureRequestTest, StopsAtTheFirstRefusedRequest) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    // The answer depends on the frame number, so that frame 1 of the same call is accepted. The
    // device is then called for frames 1 and 2 and not for 3, while processed counts the accepted
    // frame alone.
    hal().onProcess(
        [](const camera3_capture_request_t* r) { return r->frame_number == 2 ? -EINVAL : 0; });
    auto [status, processed] = process({request(1), request(2), request(3)});
    EXPECT_EQ(status, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(processed, 1u);
    EXPECT_EQ(hal().processCalls(), 2u);
    // Removes the hook, so later requests get the device's ordinary answer.
    hal().onProcess(nullptr);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    // The refused frame left no record behind.
    EXPECT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
}

TEST_F(CaptureRequestTest, EmptyRequestListAnswersOk) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    // No request is a valid call: it answers OK with a count of 0 and is not treated as a missing
    // argument.
    auto [status, processed] = process({});
    EXPECT_EQ(status, Status::OK);
    EXPECT_EQ(processed, 0u);
}

TEST_F(CaptureRequestTest, InputBufferReachesTheDeviceOnlyWithAStreamAndABufferId) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1), makeStream(5, "", 0, V3_2::StreamType::INPUT)}).first,
              Status::OK);
    V3_4::CaptureRequest reprocess = request(1);
    reprocess.v3_2.inputBuffer = buffer(5);
    V3_4::CaptureRequest noBufferId = request(2);
    // A configured input stream with buffer id 0 counts as no input buffer. The request is still
    // accepted and goes to the device as an ordinary capture.
    noBufferId.v3_2.inputBuffer.streamId = 5;
    noBufferId.v3_2.inputBuffer.bufferId = 0;
    ASSERT_EQ(process({reprocess}).first, Status::OK);
    ASSERT_EQ(process({noBufferId}).first, Status::OK);

    auto seen = hal().requests();
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(seen[0].input.has_value());
    // Stream 5 was configured second, hence streams[1]. The input must name the very stream object
    // the device was given at configuration, not a copy of it.
    EXPECT_EQ(seen[0].input->stream, hal().configurations()[0].streams[1].pointer);
    EXPECT_FALSE(seen[1].input.has_value());
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    auto results = callback().results();
    // One completeAll finished both requests, and each result must mirror its request: an input
    // buffer comes back for the first and none for the second.
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].inputBuffer.has_value());
    EXPECT_EQ(results[0].inputBuffer->streamId, 5);
    EXPECT_FALSE(results[1].inputBuffer.has_value());
}

struct InputFenceCase {
    const char* name;
    /** Whether the device refuses the reprocess request (else it is taken and delivered). */
    bool refused;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const InputFenceCase& c, std::ostream* out) {
    *out << c.name;
}

class InputBufferFenceTest : public CaptureRequestTest,
                             public ::testing::WithParamInterface<InputFenceCase> {};

// Follows one input buffer's fence through the two ways a request can end. When refused, the
// acquire fence must be closed by the session; when delivered, the release fence from the device
// must reach the framework first and be closed afterwards.
TEST_P(InputBufferFenceTest, InputBufferFencesAreClosedOnTheUndoAndOnDelivery) {
    const bool refused = GetParam().refused;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1), makeStream(5, "", 0, V3_2::StreamType::INPUT)}).first,
              Status::OK);
    V3_4::CaptureRequest reprocess = request(1);
    reprocess.v3_2.inputBuffer = buffer(5, harness->createFence());
    hal().setProcessResult(refused ? -EINVAL : 0);
    ASSERT_EQ(process({reprocess}).first, refused ? Status::ILLEGAL_ARGUMENT : Status::OK);
    // The device records a request even when it answers with an error, so its view of the fence
    // can be checked in both cases.
    ASSERT_EQ(hal().requests().size(), 1u);
    const RecordedRequest seen = hal().requests()[0];
    ASSERT_TRUE(seen.input.has_value());
    ASSERT_TRUE(seen.input->hadAcquireFence);
    // fcntl with F_GETFD fails on a closed descriptor, which is how both branches test for
    // closing. The number could be reused by a newly opened descriptor, so nothing should be
    // opened between the session's close and the check.
    if (refused) {
        // The session still owned the fence it handed over, and closed it.
        EXPECT_FALSE(fcntl(seen.input->acquireFence, F_GETFD) != -1);
    } else {
        // The input buffer comes back with a release fence, which the session closes once the
        // framework had it.
        HalResult result(seen, nullptr, 0);
        result.result.num_output_buffers = 1;
        // An eventfd stands in for the release fence, since the test asks just whether the
        // descriptor was handed on and closed. The acquire fence is -1, meaning none.
        camera3_stream_buffer_t input = {seen.input->stream, seen.input->buffer,
                                         CAMERA3_BUFFER_STATUS_OK, -1, eventfd(0, EFD_CLOEXEC)};
        // The number is kept aside to be probed after the session has taken the descriptor over.
        const int releaseFence = input.release_fence;
        result.result.input_buffer = &input;
        ASSERT_TRUE(hal().sendResult(result.result));
        auto results = callback().results();
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].inputBuffer.has_value());
        EXPECT_TRUE(results[0].inputBuffer->releaseFenceValid);
        EXPECT_FALSE(fcntl(releaseFence, F_GETFD) != -1);
        // The input buffer went back in a result of its own, so the count of 1 above is unaffected
        // by what completeAll sends to finish the frame.
        completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    }
}

// Columns: name; whether the device refuses; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Answers, InputBufferFenceTest,
    ::testing::Values(
        InputFenceCase{"refused", true,
                       "the acquire fence of a refused request's input buffer left open"},
        InputFenceCase{"delivered", false,
                       "the release fence of a delivered input buffer left open, or not handed "
                       "to the framework"}),
    CaseName());

/** A session that runs a hook right after a request's buffers were imported. */
class ImportHookSession : public V3_4::implementation::CameraDeviceSession {
public:
    using V3_4::implementation::CameraDeviceSession::CameraDeviceSession;
    // Static, because the device creates the session inside createSession and the test holds it
    // through its interface. It is shared by all sessions of this class in the process, so it is
    // cleared once used.
    static inline std::function<void(ImportHookSession*)> afterImport;

protected:
    Status importRequest(const V3_2::CaptureRequest& request,
                         hidl_vec<buffer_handle_t*>& allBufPtrs,
                         hidl_vec<int>& allFences) override {
        // The real import runs first, so the buffers are cached and the fences duplicated by the
        // time the hook interferes.
        const Status status = V3_4::implementation::CameraDeviceSession::importRequest(
            request, allBufPtrs, allFences);
        if (afterImport) {
            // Moved out and cleared before it is called, so it runs once even if it leads back
            // into an import. A moved-from std::function need not be empty, hence the explicit
            // nullptr.
            auto hook = std::move(afterImport);
            afterImport = nullptr;
            hook(this);
        }
        return status;
    }
};

class ImportHookDevice : public Device {
public:
    using Device::Device;
    // The harness opens its device in the usual way and gets the hooked session through this
    // override.
    sp<V3_2::implementation::CameraDeviceSession> createSession(
        camera3_device_t* device, const camera_metadata_t* deviceInfo,
        const sp<V3_2::ICameraDeviceCallback>& callback) override {
        return new ImportHookSession(device, deviceInfo, callback);
    }
};

TEST(CaptureRequestRaceTest, AConfigurationBetweenImportAndRecordingRefusesTheRequest) {
    LogCapture log;
    SessionHarness<ImportHookDevice> harness;
    ASSERT_EQ(harness.open(), Status::OK);
    sp<V3_4::ICameraDeviceSession> session =
        V3_4::ICameraDeviceSession::castFrom(harness.session());
    ASSERT_NE(session, nullptr);
    auto configure = [&](std::vector<V3_4::Stream> streams) {
        V3_4::StreamConfiguration configuration;
        configuration.streams = streams;
        // Starts as a failure, so a call that doesn't run its callback isn't taken for success.
        Status status = Status::INTERNAL_ERROR;
        session->configureStreams_3_4(
            configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { status = s; });
        return status;
    };
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}), Status::OK);

    // A configuration on another thread lands after the import: it drops stream 1 and frees
    // its cached buffers.
    ImportHookSession::afterImport = [&](ImportHookSession*) {
        // The hook waits for the other thread, so the configuration is complete before the import
        // returns. If the session held a lock across the import that configureStreams_3_4 also
        // takes, the join would not return.
        std::thread other([&] { EXPECT_EQ(configure({makeStream(2)}), Status::OK); });
        other.join();
    };
    V3_4::CaptureRequest request;
    request.v3_2.frameNumber = 1;
    request.v3_2.settings = blobOf(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    V3_2::StreamBuffer buffer;
    buffer.streamId = 1;
    buffer.bufferId = 1;
    buffer.buffer = harness.allocateBuffer();
    buffer.acquireFence = harness.createFence();
    request.v3_2.outputBuffers = {buffer};
    // Stream id -1 means the request has no input buffer.
    request.v3_2.inputBuffer.streamId = -1;
    // Counted once the test's own buffer and fence exist, so a difference after the call comes
    // from descriptors opened during it.
    const int fdsBefore = openFdCount();
    // Starts as the opposite of what is expected, so a callback that doesn't run fails the check
    // below.
    Status status = Status::OK;
    session->processCaptureRequest_3_4({request}, {}, [&](Status s, uint32_t) { status = s; });
    EXPECT_EQ(status, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR, kInheritedTag,
                        "processOneCaptureRequest_3_4: frame 1: streams were configured while the "
                        "request was imported"),
              1u);
    // The device never saw it, the duplicated fence is closed, and the session still works
    // with the streams it has.
    EXPECT_EQ(harness.hal().processCalls(), 0u);
    EXPECT_EQ(openFdCount(), fdsBefore);
    EXPECT_EQ(configure({makeStream(2)}), Status::OK);
    // The last configuration the device saw has stream 2 alone, so the refused request did not
    // bring stream 1 back.
    EXPECT_EQ(harness.hal().configurations().back().streams.size(), 1u);
    harness.close();
}

}  // namespace
}  // namespace camdev34::test
