// SPDX-License-Identifier: Apache-2.0
// Notifications of the version 3.4 session: shutters and every error code, errors of unknown
// streams, the end of a frame's override records, and notifications a device sends from
// inside configure_streams.

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

class NotifyTest : public SessionTest {
public:
    void startConfigured(SessionHarnessOptions options = plainCamera()) {
        ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
        ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
        streamRecord = hal().configurations()[0].streams[0].pointer;
    }
    camera3_stream_t* streamRecord = nullptr;
};

TEST_F(NotifyTest, ShutterIsForwardedUnchanged) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    ASSERT_EQ(process({request(12)}).first, Status::OK);
    ASSERT_TRUE(hal().sendShutter(12, 123456789));
    auto received = callback().notifications();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message.type, V3_2::MsgType::SHUTTER);
    EXPECT_EQ(received[0].message.msg.shutter.frameNumber, 12u);
    EXPECT_EQ(received[0].message.msg.shutter.timestamp, 123456789u);
}

TEST_F(NotifyTest, EveryErrorCodeIsForwardedWithItsStream) {
    const std::pair<int, V3_2::ErrorCode> codes[] = {
        {CAMERA3_MSG_ERROR_DEVICE, V3_2::ErrorCode::ERROR_DEVICE},
        {CAMERA3_MSG_ERROR_REQUEST, V3_2::ErrorCode::ERROR_REQUEST},
        {CAMERA3_MSG_ERROR_RESULT, V3_2::ErrorCode::ERROR_RESULT},
        {CAMERA3_MSG_ERROR_BUFFER, V3_2::ErrorCode::ERROR_BUFFER},
    };
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    // In flight until their buffers come back, whatever the errors say.
    ASSERT_EQ(process({request(3)}).first, Status::OK);
    ASSERT_EQ(process({request(4)}).first, Status::OK);
    for (auto [legacy, code] : codes) {
        SCOPED_TRACE(legacy);
        callback().clear();
        ASSERT_TRUE(hal().sendError(3, streamRecord, legacy));
        ASSERT_TRUE(hal().sendError(4, nullptr, legacy));
        auto received = callback().notifications();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].message.type, V3_2::MsgType::ERROR);
        EXPECT_EQ(received[0].message.msg.error.errorCode, code);
        EXPECT_EQ(received[0].message.msg.error.frameNumber, 3u);
        EXPECT_EQ(received[0].message.msg.error.errorStreamId, 1);
        EXPECT_EQ(received[1].message.msg.error.errorStreamId, -1);
    }
}

TEST_F(NotifyTest, ErrorOfAnUnknownStreamIsDropped) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    camera3_stream_t stranger = {};
    ASSERT_TRUE(hal().sendError(3, &stranger, CAMERA3_MSG_ERROR_BUFFER));
    EXPECT_TRUE(callback().notifications().empty());
    EXPECT_TRUE(log.containsText(kSessionTag, "sNotify_3_4: unknown stream ID"));
    // A stream dropped by a later configuration is unknown too.
    ASSERT_EQ(configure({makeStream(2)}).first, Status::OK);
    log.clear();
    ASSERT_TRUE(hal().sendError(3, streamRecord, CAMERA3_MSG_ERROR_BUFFER));
    EXPECT_TRUE(callback().notifications().empty());
    EXPECT_TRUE(log.containsText(kSessionTag, "sNotify_3_4: unknown stream ID"));
}

struct OverrideEndCase {
    const char* name;
    int code;
    /** Whether an error of this code ends the frame's override records. */
    bool ends;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const OverrideEndCase& c, std::ostream* out) {
    *out << c.name;
}

class OverrideEndTest : public NotifyTest, public ::testing::WithParamInterface<OverrideEndCase> {};

TEST_P(OverrideEndTest, RequestResultAndDeviceErrorsEndTheFramesOverrideRecords) {
    const int code = GetParam().code;
    // The precapture-cancel override applies to devices of API 3.2 and below.
    ASSERT_NO_FATAL_FAILURE(startConfigured(plainCamera(CAMERA_DEVICE_API_VERSION_3_2)));
    V3_4::CaptureRequest cancel = request(1);
    cancel.v3_2.settings = blobOf(makeSettings(
        {},
        {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL}}));
    ASSERT_EQ(process({cancel, request(2)}).first, Status::OK);
    auto recorded = hal().requests();
    for (const RecordedRequest& r : recorded) {
        ASSERT_TRUE(hal().completeRequest(r, nullptr, 0));
    }
    // An error for another frame changes nothing.
    ASSERT_TRUE(hal().sendError(2, nullptr, code));
    EXPECT_EQ(configure({makeStream(1)}).first, Status::INTERNAL_ERROR);
    ASSERT_TRUE(
        hal().sendError(1, code == CAMERA3_MSG_ERROR_BUFFER ? streamRecord : nullptr, code));
    // Once the records are gone the in-flight refusal no longer answers.
    const Status status = configure({makeStream(1)}).first;
    if (GetParam().ends) {
        EXPECT_NE(status, Status::INTERNAL_ERROR);
    } else {
        EXPECT_EQ(status, Status::INTERNAL_ERROR);
    }
}

// Columns: name; the error code; whether it ends the records; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Codes, OverrideEndTest,
    ::testing::Values(
        OverrideEndCase{"device error", CAMERA3_MSG_ERROR_DEVICE, true,
                        "override records kept after a device error, refusing every "
                        "configuration"},
        OverrideEndCase{"request error", CAMERA3_MSG_ERROR_REQUEST, true,
                        "override records kept after a request error, or ended by another "
                        "frame's"},
        OverrideEndCase{"result error", CAMERA3_MSG_ERROR_RESULT, true,
                        "override records kept after a result error, or ended by another "
                        "frame's"},
        OverrideEndCase{"buffer error", CAMERA3_MSG_ERROR_BUFFER, false,
                        "override records ended by a buffer error, whose frame still has its "
                        "metadata to come"}),
    CaseName());

class NotifyInsideConfigureTest : public NotifyTest, public ::testing::WithParamInterface<bool> {};

// Nothing is in flight while streams are configured: a device error goes on (with its stream
// found without waiting for the configuration's lock), everything else is dropped as naming a
// frame that is not in flight.
TEST_P(NotifyInsideConfigureTest, NotificationsFromInsideConfigureStreamsAreJudgedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startConfigured());
    hal().setConfigureRunsOnDeviceThread(GetParam());
    const int codes[] = {CAMERA3_MSG_ERROR_DEVICE, CAMERA3_MSG_ERROR_REQUEST,
                         CAMERA3_MSG_ERROR_RESULT, CAMERA3_MSG_ERROR_BUFFER};
    hal().onConfigure([&](camera3_stream_configuration_t* list) {
        EXPECT_TRUE(hal().sendShutter(7, 700));
        for (int code : codes) {
            EXPECT_TRUE(hal().sendError(7, nullptr, code));
            EXPECT_TRUE(hal().sendError(7, list->streams[0], code));
        }
        return 0;
    });
    // Stream 1 again (a known record) and a new stream.
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    auto received = callback().notifications();
    ASSERT_EQ(received.size(), 2u);
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].message.type, V3_2::MsgType::ERROR);
        EXPECT_EQ(received[i].message.msg.error.errorCode, V3_2::ErrorCode::ERROR_DEVICE);
        EXPECT_EQ(received[i].message.msg.error.errorStreamId, i == 0 ? -1 : 1);
    }
    EXPECT_TRUE(log.containsText(kInheritedTag,
                                 "sNotify_3_4: frame 7 is not in flight, dropping its shutter"));
    EXPECT_TRUE(log.containsText(kInheritedTag,
                                 "sNotify_3_4: frame 7 is not in flight, dropping its error"));
    hal().onConfigure(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Thread, NotifyInsideConfigureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "DeviceThread" : "Caller"; });

}  // namespace
}  // namespace camdev34::test
