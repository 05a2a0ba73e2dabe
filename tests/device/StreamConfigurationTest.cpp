// SPDX-License-Identifier: Apache-2.0
// Stream configuration through the version 3.4 session interface: new, unchanged and changed
// streams, the device's answers, refusals in their order, and what a rejection leaves.

#include <errno.h>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

using V3_4::implementation::CameraDeviceSession;

constexpr const char* kChanged =
    "preProcessConfigurationLocked_3_4: stream 1 configuration changed!";

class StreamConfigurationTest : public SessionTest {};

TEST_F(StreamConfigurationTest, NewStreamsReachTheDeviceWithTheirPhysicalIds) {
    ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
    auto [status, answer] = configure({makeStream(1), makeStream(2, "3")});
    ASSERT_EQ(status, Status::OK);

    ASSERT_EQ(hal().configurations().size(), 1u);
    const RecordedConfiguration seen = hal().configurations()[0];
    ASSERT_EQ(seen.streams.size(), 2u);
    // A logical stream gets an empty id, never null.
    EXPECT_FALSE(seen.streams[0].physicalIdNull);
    EXPECT_EQ(seen.streams[0].physicalCameraId, "");
    EXPECT_EQ(seen.streams[1].physicalCameraId, "3");
    EXPECT_FALSE(seen.hadSessionParameters);

    ASSERT_EQ(answer.streams.size(), 2u);
    EXPECT_EQ(answer.streams[0].v3_3.v3_2.id, 1);
    EXPECT_EQ(answer.streams[0].physicalCameraId, "");
    EXPECT_EQ(answer.streams[1].physicalCameraId, "3");
    // What the device chose is what the framework receives.
    EXPECT_EQ(answer.streams[1].v3_3.v3_2.maxBuffers, FakeHalDevice::kHalMaxBuffers);
    EXPECT_NE(answer.streams[1].v3_3.v3_2.producerUsage & FakeHalDevice::kHalUsageBit, 0u);
}

TEST_F(StreamConfigurationTest, UnchangedStreamKeepsItsRecordAndTakesRotationAndUsage) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    V3_4::Stream again = makeStream(1, "", /*usage=*/0x3);
    again.v3_2.rotation = V3_2::StreamRotation::ROTATION_90;
    again.bufferSize = 12345;
    ASSERT_EQ(configure({again, makeStream(2)}).first, Status::OK);

    auto seen = hal().configurations();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].streams[0].pointer, seen[0].streams[0].pointer);
    EXPECT_EQ(seen[1].streams[0].usage, 0x3u);
    EXPECT_EQ(seen[1].streams[0].rotation, static_cast<int>(V3_2::StreamRotation::ROTATION_90));
    EXPECT_NE(seen[1].streams[1].pointer, seen[0].streams[0].pointer);
}

struct ChangeCase {
    const char* name;
    void (*change)(V3_4::Stream*);
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangedStreamTest : public StreamConfigurationTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedStreamTest, ChangedStreamIsRefusedBeforeTheDevice) {
    ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    V3_4::Stream changed = makeStream(1);
    GetParam().change(&changed);
    auto [status, answer] = configure({changed});
    EXPECT_EQ(status, Status::INTERNAL_ERROR);
    EXPECT_EQ(answer.streams.size(), 0u);
    EXPECT_EQ(hal().configureCalls(), 1u);
    EXPECT_EQ(errors(kChanged), 1u);
}

// Columns: the field that changes, how. Each catches a session that takes stream 1 with that
// field changed as the stream it knows (or hands the change to the device).
INSTANTIATE_TEST_SUITE_P(
    Fields, ChangedStreamTest,
    ::testing::Values(
        ChangeCase{"type", [](V3_4::Stream* s) { s->v3_2.streamType = V3_2::StreamType::INPUT; }},
        ChangeCase{"width", [](V3_4::Stream* s) { s->v3_2.width += 2; }},
        ChangeCase{"height", [](V3_4::Stream* s) { s->v3_2.height += 2; }},
        ChangeCase{"physical id", [](V3_4::Stream* s) { s->physicalCameraId = "2"; }},
        ChangeCase{"format",
                   [](V3_4::Stream* s) { s->v3_2.format = V3_2::PixelFormat::RGBA_8888; }},
        ChangeCase{"data space",
                   [](V3_4::Stream* s) {
                       s->v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::JFIF);
                   }}),
    CaseName());

TEST_F(StreamConfigurationTest, LegacyDataSpaceOfTheSameValueIsNoChange) {
    ASSERT_NO_FATAL_FAILURE(start());
    V3_4::Stream stream = makeStream(1);
    stream.v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF);
    ASSERT_EQ(configure({stream}).first, Status::OK);
    EXPECT_EQ(hal().configurations()[0].streams[0].dataSpace,
              static_cast<int32_t>(V3_2::Dataspace::JFIF));
    stream.v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::JFIF);
    EXPECT_EQ(configure({stream}).first, Status::OK);
    // The requested value is mapped before it is compared with the stored (mapped) one.
    stream.v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF);
    EXPECT_EQ(configure({stream}).first, Status::OK);
    EXPECT_EQ(errors(kChanged), 0u);
    stream.v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::V0_SRGB);
    EXPECT_EQ(configure({stream}).first, Status::INTERNAL_ERROR);
    EXPECT_EQ(errors(kChanged), 1u);
}

/** A session whose batched stream set a test can read. */
class BatchedStreamsProbe : public CameraDeviceSession {
public:
    using CameraDeviceSession::CameraDeviceSession;
    std::vector<int> batched() const { return batchedStreamIds; }
};

TEST_F(StreamConfigurationTest, OnlyOutputStreamsWithTheEncoderUsageAreBatched) {
    harness = std::make_unique<Harness>();
    CameraMetadata characteristics = makeCharacteristics({});
    const camera_metadata_t* info = characteristics.getAndLock();
    sp<BatchedStreamsProbe> direct =
        new BatchedStreamsProbe(hal().device(), info, harness->callback());
    characteristics.unlock(info);
    auto configureDirect = [&](std::vector<V3_4::Stream> streams) {
        V3_4::StreamConfiguration configuration;
        configuration.streams = streams;
        Status status = Status::INTERNAL_ERROR;
        direct->configureStreams_3_4(
            configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { status = s; });
        return status;
    };
    const V3_4::Stream input = makeStream(5, "", kVideoEncoder, V3_2::StreamType::INPUT);
    ASSERT_EQ(configureDirect({makeStream(1, "", kVideoEncoder), makeStream(2), input}),
              Status::OK);
    EXPECT_EQ(direct->batched(), std::vector<int>{1});
    // An input stream with the bit alone makes no batched stream.
    ASSERT_EQ(configureDirect({makeStream(2), input}), Status::OK);
    EXPECT_TRUE(direct->batched().empty());
    direct->close();
}

TEST_F(StreamConfigurationTest, WithoutVerificationFormatAndDataSpaceAreTakenOver) {
    // The unverified worker is reached only through the session object itself.
    harness = std::make_unique<Harness>();
    CameraMetadata characteristics = makeCharacteristics({});
    const camera_metadata_t* info = characteristics.getAndLock();
    sp<CameraDeviceSession> direct =
        new CameraDeviceSession(hal().device(), info, harness->callback());
    characteristics.unlock(info);

    auto configureDirect = [&](const V3_4::Stream& stream, bool verify) {
        V3_4::StreamConfiguration configuration;
        configuration.streams = {stream};
        Status status = Status::INTERNAL_ERROR;
        direct->configureStreams_3_4_Impl(
            configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { status = s; }, 7,
            verify);
        return status;
    };
    ASSERT_EQ(configureDirect(makeStream(1), true), Status::OK);
    V3_4::Stream changed = makeStream(1);
    changed.v3_2.format = V3_2::PixelFormat::RGBA_8888;
    changed.v3_2.dataSpace = static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF);
    EXPECT_EQ(configureDirect(changed, true), Status::INTERNAL_ERROR);
    ASSERT_EQ(configureDirect(changed, false), Status::OK);
    auto seen = hal().configurations();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].streams[0].format, static_cast<int>(V3_2::PixelFormat::RGBA_8888));
    // Taken over unmapped.
    EXPECT_EQ(seen[1].streams[0].dataSpace, static_cast<int32_t>(V3_2::Dataspace::V0_JFIF));
    direct->close();
}

struct RejectionCase {
    const char* name;
    /** What configure_streams answers, and the status the session must answer for it. */
    int answer;
    Status expected;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const RejectionCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceRejectionTest : public StreamConfigurationTest,
                            public ::testing::WithParamInterface<RejectionCase> {};

TEST_P(DeviceRejectionTest, DeviceRejectionsMapToStatusesAndEmptyAnswers) {
    ASSERT_NO_FATAL_FAILURE(start());
    hal().setConfigureResult(GetParam().answer);
    auto [status, streams] = configure({makeStream(1)});
    EXPECT_EQ(status, GetParam().expected);
    EXPECT_EQ(streams.streams.size(), 0u);
    // A rejected configuration does not ask for settings on the next request: there was never
    // an accepted one, and a stream that was never accepted has no buffers to use.
}

// Columns: name; the device's answer; the session's status; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeviceRejectionTest,
    ::testing::Values(RejectionCase{"EINVAL", -EINVAL, Status::ILLEGAL_ARGUMENT,
                                    "a refusal of the streams answered as the device's failure"},
                      RejectionCase{"ENODEV", -ENODEV, Status::INTERNAL_ERROR,
                                    "a failing device answered as the caller's mistake"},
                      RejectionCase{"positive answer", 1, Status::INTERNAL_ERROR,
                                    "an answer that is no error code taken as success"}),
    CaseName());

TEST_F(StreamConfigurationTest, ZeroStreamsDropEveryStream) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(configure({}).first, Status::OK);
    EXPECT_EQ(hal().configurations()[1].streams.size(), 0u);
    // Stream 1 is gone: its buffers are refused.
    EXPECT_EQ(process({request(1)}).first, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(hal().processCalls(), 0u);
}

TEST_F(StreamConfigurationTest, SameIdTwiceIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto [status, answer] = configure({makeStream(1), makeStream(1)});
    EXPECT_EQ(status, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(answer.streams.size(), 0u);
    EXPECT_EQ(hal().configureCalls(), 0u);
}

TEST_F(StreamConfigurationTest, SessionParametersReachTheDeviceOnlyWhenWellFormed) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<uint8_t> params = blobOf(makeSettings({{ANDROID_REQUEST_ID, 42}}));
    ASSERT_EQ(configure({makeStream(1)}, params).first, Status::OK);
    std::vector<uint8_t> corrupt(params.begin(), params.begin() + params.size() / 2);
    ASSERT_EQ(configure({makeStream(1)}, corrupt).first, Status::OK);

    auto seen = hal().configurations();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].hadSessionParameters);
    EXPECT_EQ(readInt32Entry(seen[0].sessionParameters, ANDROID_REQUEST_ID),
              std::vector<int32_t>{42});
    EXPECT_FALSE(seen[1].hadSessionParameters);
}

TEST_F(StreamConfigurationTest, InFlightBuffersRefuseBeforeTheInitStatus) {
    constexpr const char* kInFlight =
        "configureStreams_3_4_Impl: trying to configureStreams while there are still 1 inflight "
        "buffers!";
    // A framework callback of version 3.2 keeps the inherited result path, on which a device
    // error disconnects the session while its buffer stays in flight.
    ASSERT_NO_FATAL_FAILURE(startWithVersion3_2Callback());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(process({request(1)}).first, Status::OK);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::INTERNAL_ERROR);
    EXPECT_EQ(errors(kInFlight), 1u);
    // Disconnected with the buffer still in flight: the in-flight refusal comes first.
    ASSERT_TRUE(hal().sendError(1, nullptr, CAMERA3_MSG_ERROR_DEVICE));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::INTERNAL_ERROR);
    EXPECT_EQ(errors(kInFlight), 2u);
    // Close forgets what was in flight (nothing the device sends after it is delivered): then
    // the closed session answers its status.
    session->close();
    EXPECT_EQ(configure({makeStream(1)}).first, Status::CAMERA_DISCONNECTED);
    EXPECT_EQ(errors(kInFlight), 2u);
}

TEST_F(StreamConfigurationTest, ClosedSessionAnswersItsInitStatusSilently) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    session->close();
    log.clear();
    EXPECT_EQ(configure({makeStream(1)}).first, Status::CAMERA_DISCONNECTED);
    EXPECT_TRUE(log.linesWithTag(kSessionTag).empty());
}

TEST_F(StreamConfigurationTest, InFlightTriggerOverrideRefuses) {
    // The precapture-cancel override applies to devices of API 3.2 and below.
    SessionHarnessOptions options;
    options.deviceVersion = CAMERA_DEVICE_API_VERSION_3_2;
    ASSERT_NO_FATAL_FAILURE(start(options));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    V3_4::CaptureRequest cancel = request(1);
    cancel.v3_2.settings = blobOf(makeSettings(
        {},
        {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL}}));
    ASSERT_EQ(process({cancel}).first, Status::OK);
    // The device saw the override: an AE lock with the trigger idle.
    const RecordedRequest seen = hal().requests()[0];
    EXPECT_EQ(readByteEntry(seen.settings, ANDROID_CONTROL_AE_LOCK),
              std::vector<uint8_t>{ANDROID_CONTROL_AE_LOCK_ON});
    // Buffers back without metadata: the override record stays.
    ASSERT_TRUE(hal().completeRequest(seen, nullptr, 0));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::INTERNAL_ERROR);
    EXPECT_EQ(errors("configureStreams_3_4_Impl: trying to configureStreams while there are "
                     "still 1 inflight trigger overrides!"),
              1u);
    // An error for the request ends the record.
    ASSERT_TRUE(hal().sendError(1, nullptr, CAMERA3_MSG_ERROR_REQUEST));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(StreamConfigurationTest, PhysicalIdWithVersion3_2CallbackIsRefusedFirst) {
    ASSERT_NO_FATAL_FAILURE(startWithVersion3_2Callback(logicalCamera()));
    // Logical streams are fine with a version 3.2 callback.
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(process({request(1)}).first, Status::OK);
    // A physical id is refused before the buffer in flight is looked at.
    auto [status, answer] = configure({makeStream(1), makeStream(2, "2")});
    EXPECT_EQ(status, Status::INTERNAL_ERROR);
    EXPECT_EQ(answer.streams.size(), 0u);
    EXPECT_EQ(errors("configureStreams_3_4_Impl: trying to configureStreams with physical "
                     "camera id with V3.2 callback"),
              1u);
    EXPECT_FALSE(log.containsText(kSessionTag, "inflight"));
    EXPECT_EQ(hal().configureCalls(), 1u);
}

class ReleaseBeforeConfigureTest : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CameraDeviceSession::setDefaultReleaseBuffersBeforeConfigure(GetParam());
    }
    void TearDown() override {
        SessionTest::TearDown();
        CameraDeviceSession::setDefaultReleaseBuffersBeforeConfigure(false);
    }
};

TEST_P(ReleaseBeforeConfigureTest, RejectedConfigurationKeepsDroppedStreams) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    V3_4::CaptureRequest first = request(1, {1, 2});
    const uint64_t cachedId = first.v3_2.outputBuffers[0].bufferId;
    ASSERT_EQ(process({first}).first, Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));

    hal().setConfigureResult(-EINVAL);
    ASSERT_EQ(configure({makeStream(2)}).first, Status::ILLEGAL_ARGUMENT);

    // Stream 1 keeps its record: a new buffer of it is accepted.
    ASSERT_EQ(process({request(2, {1})}).first, Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 2}}));
    // The buffer cached before was released only when buffers go before configuring.
    V3_4::CaptureRequest cached = request(3, {1});
    cached.v3_2.outputBuffers[0].bufferId = cachedId;
    cached.v3_2.outputBuffers[0].buffer = nullptr;
    EXPECT_EQ(process({cached}).first, GetParam() ? Status::ILLEGAL_ARGUMENT : Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 3}}));
}

INSTANTIATE_TEST_SUITE_P(Release, ReleaseBeforeConfigureTest, ::testing::Bool());

// A device error reaches the framework on both notify paths, but only the inherited one, which
// a version 3.2 callback keeps, marks the session disconnected; the version 3.4 path leaves its
// status as it was.
TEST_F(StreamConfigurationTest, ADeviceErrorLeavesAVersion3_4SessionConfigurable) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_DEVICE));
    ASSERT_EQ(callback().notifications().size(), 1u);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(StreamConfigurationTest, ADeviceErrorDisconnectsTheSessionOfAVersion3_2Callback) {
    ASSERT_NO_FATAL_FAILURE(startWithVersion3_2Callback());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_TRUE(hal().sendError(9, nullptr, CAMERA3_MSG_ERROR_DEVICE));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::CAMERA_DISCONNECTED);
}

}  // namespace
}  // namespace camdev34::test
