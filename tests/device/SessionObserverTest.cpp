// SPDX-License-Identifier: Apache-2.0
// The diagnostics a session reports to the observer installed on its device: one record for
// each fault of the device, naming its frame, its stream and the reason, on the version 3.4
// result path and on the inherited one; none for ordinary frames; the same log lines and
// deliveries with and without an observer; and a session keeps the observer it was opened with.

#include <errno.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "tests/device/ObservedSessionTest.h"

namespace camdev34::test {
namespace {

class SessionObserverTest : public ObservedSessionTest {
public:
    /** What one session of a comparison left: its log lines, its deliveries, the records. */
    struct Run {
        std::vector<std::string> lines;
        std::vector<std::string> delivered;
        size_t reports = 0;
    };

    /**
     * Runs a faulty frame through a session whose device carries installed (none when null)
     * into *run, and ends the session.
     */
    void runFaultyFrame(std::shared_ptr<RecordingObserver> installed, Run* run);
};

camera3_capture_result_t strayResult(uint32_t frame, const camera_metadata_t* metadata) {
    camera3_capture_result_t result = {};
    result.frame_number = frame;
    result.result = metadata;
    result.partial_result = 1;
    return result;
}

// What the device sends in each case, after frame 1 was requested.

void returnBufferTwice(SessionObserverTest& t) {
    HalResult buffers(t.recorded, nullptr, 0);
    ASSERT_TRUE(t.hal().sendResult(buffers.result));
    HalResult again(t.recorded, t.mb);
    ASSERT_TRUE(t.hal().sendResult(again.result));
}

void listBufferTwice(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.buffers[1] = result.buffers[0];
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void claimTwoBuffers(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.buffers.push_back(result.buffers[0]);
    result.result.output_buffers = result.buffers.data();
    result.result.num_output_buffers = 2;
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void countBuffersWithoutArray(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.result.output_buffers = nullptr;
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void returnBufferOfUnknownStream(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.buffers[0].stream = &t.stranger;
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void reportErrorOfUnknownStream(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().sendError(1, &t.stranger, CAMERA3_MSG_ERROR_BUFFER));
}

void attachUnknownPhysicalCamera(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.setPhysical({"x"}, {t.mb});
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void attachTooManyPhysicalEntries(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.setPhysical({"2", "3", "2"}, {t.mb, t.mb, t.mb});
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void countPhysicalEntriesWithoutArrays(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb);
    result.result.num_physcam_metadata = 1;
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void sendResultOfOtherFrame(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().sendResult(strayResult(9, t.mb)));
}

void returnBufferOfDoneFrame(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().completeRequest(t.recorded, t.mb, 1));
    HalResult again(t.recorded, nullptr, 0);
    ASSERT_TRUE(t.hal().sendResult(again.result));
}

void sendShutterOfOtherFrame(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().sendShutter(9, 900));
}

void sendErrorOfOtherFrame(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().sendError(9, t.streamRecord(), CAMERA3_MSG_ERROR_BUFFER));
}

void sendResultAfterClose(SessionObserverTest& t) {
    // A device that keeps calling the table it was given, as a broken one does.
    const camera3_callback_ops_t* ops = t.hal().callbackOps();
    ASSERT_NE(ops, nullptr);
    t.session->close();
    HalResult result(t.recorded, t.mb);
    ops->process_capture_result(ops, &result.result);
}

void sendErrorAfterClose(SessionObserverTest& t) {
    const camera3_callback_ops_t* ops = t.hal().callbackOps();
    ASSERT_NE(ops, nullptr);
    camera3_stream_t* stream = t.streamRecord();
    t.session->close();
    camera3_notify_msg_t error = {};
    error.type = CAMERA3_MSG_ERROR;
    error.message.error.frame_number = 1;
    error.message.error.error_stream = stream;
    error.message.error.error_code = CAMERA3_MSG_ERROR_BUFFER;
    ops->notify(ops, &error);
}

void sendPartialIndexAboveCount(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb, 2);
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void sendMetadataUnderPartialZero(SessionObserverTest& t) {
    HalResult result(t.recorded, t.mb, 0);
    ASSERT_TRUE(t.hal().sendResult(result.result));
}

void notifyUnknownType(SessionObserverTest& t) {
    camera3_notify_msg_t message = {};
    message.type = 99;
    ASSERT_TRUE(t.hal().sendNotify(message));
}

void notifyUnknownErrorCode(SessionObserverTest& t) {
    ASSERT_TRUE(t.hal().sendError(1, nullptr, 9));
}

void answerThenRefuseFrame2(SessionObserverTest& t) {
    t.hal().onProcess([&](const camera3_capture_request_t* r) {
        EXPECT_TRUE(t.hal().sendShutter(r->frame_number, 2000));
        return -EINVAL;
    });
    EXPECT_EQ(t.send({t.request(2)}), Status::ILLEGAL_ARGUMENT);
    t.hal().onProcess(nullptr);
}

/** The camera of a case: a plain one of device API 3.4, or a logical multi-camera of 3.5,
 * whose physical camera fields exist on the version 3.4 path only. */
enum class Camera { kPlain, kLogical };

struct FaultCase {
    const char* name;
    Camera camera;
    std::vector<int32_t> streams;
    void (*sendFault)(SessionObserverTest&);
    Reported expected;
};

std::vector<FaultCase> faultCases() {
    constexpr Camera kPlain = Camera::kPlain;
    constexpr Camera kLogical = Camera::kLogical;
    // Columns: name; camera; streams of frame 1; what the device sends; the one record. Each
    // also catches a record that comes twice, or names the wrong frame, stream or kind.
    // clang-format off
    return {
        // A buffer returned again goes out twice, or is dropped without a record.
        {"buffer returned a second time", kPlain, {1}, returnBufferTwice,
         {Reason::kBufferNotInFlight, 1, 1, "buffer"}},
        // A buffer listed twice in one result goes out twice, or silently once.
        {"buffer listed twice", kPlain, {1, 2}, listBufferTwice,
         {Reason::kBufferListedTwice, 1, 1, "buffer"}},
        // A result claiming more buffers than streams is dropped without a record.
        {"more output buffers than streams", kPlain, {1}, claimTwoBuffers,
         {Reason::kOutputCountAboveStreams, 1, -1, "result"}},
        // A count of buffers with a null array is dropped without a record.
        {"output buffers without an array", kPlain, {1}, countBuffersWithoutArray,
         {Reason::kOutputArrayMissing, 1, -1, "result"}},
        // A buffer naming a stream record the session never made is left out unreported.
        {"buffer of a stream that is not configured", kPlain, {1}, returnBufferOfUnknownStream,
         {Reason::kUnknownStream, 1, -1, "buffer"}},
        // An error naming such a stream is dropped without a record.
        {"error of a stream that is not configured", kPlain, {1}, reportErrorOfUnknownStream,
         {Reason::kUnknownStream, 1, -1, "error"}},
        // Physical metadata of a camera the logical one does not list is dropped unreported.
        {"unknown physical camera id", kLogical, {1}, attachUnknownPhysicalCamera,
         {Reason::kUnknownPhysicalCamera, 1, -1, "result"}},
        // More physical entries than physical cameras are dropped unreported.
        {"more physical entries than cameras", kLogical, {1}, attachTooManyPhysicalEntries,
         {Reason::kUnknownPhysicalCamera, 1, -1, "result"}},
        // A count of physical entries with null arrays is dropped unreported.
        {"null physical arrays", kLogical, {1}, countPhysicalEntriesWithoutArrays,
         {Reason::kUnknownPhysicalCamera, 1, -1, "result"}},
        // A result of a frame never requested is dropped unreported.
        {"result of a frame not in flight", kPlain, {1}, sendResultOfOtherFrame,
         {Reason::kFrameNotInFlight, 9, -1, "result"}},
        // A buffer of a frame already done with is dropped unreported.
        {"buffer of a frame done with", kPlain, {1}, returnBufferOfDoneFrame,
         {Reason::kFrameNotInFlight, 1, 1, "buffer"}},
        // A shutter of a frame never requested is dropped unreported.
        {"shutter of a frame not in flight", kPlain, {1}, sendShutterOfOtherFrame,
         {Reason::kFrameNotInFlight, 9, -1, "shutter"}},
        // An error of a frame never requested is dropped unreported.
        {"error of a frame not in flight", kPlain, {1}, sendErrorOfOtherFrame,
         {Reason::kFrameNotInFlight, 9, 1, "error"}},
        // A result the device sends after close is dropped unreported.
        {"result after close", kPlain, {1}, sendResultAfterClose,
         {Reason::kAfterClose, 1, -1, "result"}},
        // An error the device sends after close is dropped unreported.
        {"error after close", kPlain, {1}, sendErrorAfterClose,
         {Reason::kAfterClose, 1, 1, "error"}},
        // A partial index above the camera's count is dropped unreported.
        {"partial index above the count", kPlain, {1}, sendPartialIndexAboveCount,
         {Reason::kPartialIndexOutOfRange, 1, -1, "result"}},
        // Metadata under partial index 0 is dropped unreported.
        {"metadata under partial index 0", kPlain, {1}, sendMetadataUnderPartialZero,
         {Reason::kPartialIndexOutOfRange, 1, -1, "result"}},
        // A notification of an unknown type is dropped unreported.
        {"notification of an unknown type", kPlain, {1}, notifyUnknownType,
         {Reason::kUnknownNotification, 0, -1, "notification"}},
        // An error of an unknown code is dropped unreported.
        {"error of an unknown code", kPlain, {1}, notifyUnknownErrorCode,
         {Reason::kUnknownNotification, 1, -1, "error"}},
        // A request answered from inside the call and then refused is not reported.
        {"request answered and then refused", kPlain, {1}, answerThenRefuseFrame2,
         {Reason::kAnsweredThenRefused, 2, -1, "request"}},
    };
    // clang-format on
}

/** A fault case on one result path. */
struct PathFaultCase {
    std::string name;
    Path path;
    FaultCase fault;
};

void PrintTo(const PathFaultCase& c, std::ostream* out) {
    *out << c.name;
}

/** Every fault case on both paths; a logical camera's only on the version 3.4 path, the one
 * that has physical camera fields. */
std::vector<PathFaultCase> pathFaultCases() {
    std::vector<PathFaultCase> cases;
    for (Path onPath : {Path::kVersion3_4, Path::kVersion3_2}) {
        for (const FaultCase& c : faultCases()) {
            if (onPath == Path::kVersion3_2 && c.camera == Camera::kLogical) {
                continue;
            }
            cases.push_back({std::string(pathName(onPath)) + ": " + c.name, onPath, c});
        }
    }
    return cases;
}

class SessionObserverFaultTest : public SessionObserverTest,
                                 public ::testing::WithParamInterface<PathFaultCase> {};

TEST_P(SessionObserverFaultTest, EachFaultOfTheDeviceIsReportedOnceWithItsFrameStreamAndReason) {
    const FaultCase& c = GetParam().fault;
    auto recording = std::make_shared<RecordingObserver>();
    ASSERT_NO_FATAL_FAILURE(
        startWithRequest(c.camera == Camera::kLogical ? logicalCamera() : plainCamera(),
                         GetParam().path, c.streams, recording));
    // The ordinary request itself is not reported.
    EXPECT_TRUE(recording->reported().empty());
    ASSERT_NO_FATAL_FAILURE(c.sendFault(*this));
    EXPECT_EQ(recording->reported(), std::vector<Reported>{c.expected});
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionObserverFaultTest, ::testing::ValuesIn(pathFaultCases()),
                         CaseName());

/** A result path, for the tests that run on each. */
struct PathCase {
    const char* name;
    Path path;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionObserverPathTest : public SessionObserverTest,
                                public ::testing::WithParamInterface<PathCase> {};

TEST_P(SessionObserverPathTest, OrdinaryFramesAndBatchesAreNotReported) {
    auto recording = std::make_shared<RecordingObserver>();
    ASSERT_NO_FATAL_FAILURE(
        startObserved(plainCamera(CAMERA_DEVICE_API_VERSION_3_4, 2), GetParam().path, recording));
    ASSERT_EQ(configure({makeStream(1, "", kVideoEncoder), makeStream(2)}).first, Status::OK);
    // A frame in two partial results with an error of one buffer, then a batch of two (stream 1
    // batched, stream 2 not).
    ASSERT_EQ(send({request(1, {1, 2})}), Status::OK);
    const RecordedRequest single = hal().requests()[0];
    ASSERT_TRUE(hal().sendShutter(1, 1000));
    ASSERT_TRUE(hal().sendError(1, single.outputs[1].stream, CAMERA3_MSG_ERROR_BUFFER));
    HalResult first(single, mb, 1);
    first.result.num_output_buffers = 0;
    first.result.output_buffers = nullptr;
    ASSERT_TRUE(hal().sendResult(first.result));
    HalResult second(single, mb, 2);
    second.buffers[1].status = CAMERA3_BUFFER_STATUS_ERROR;
    ASSERT_TRUE(hal().sendResult(second.result));
    hal().clearRecords();
    ASSERT_EQ(send({request(2, {1, 2}), request(3, {1, 2})}), Status::OK);
    for (const RecordedRequest& r : hal().requests()) {
        ASSERT_TRUE(hal().completeRequest(r, mb, 2));
    }
    size_t buffers = 0;
    for (const ReceivedResult& r : callback().results()) {
        buffers += r.outputBuffers.size();
    }
    EXPECT_EQ(buffers, 6u);
    EXPECT_EQ(callback().notifications().size(), 4u);
    EXPECT_TRUE(recording->reported().empty());
    // Nothing is left in flight.
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

// Each catches a session that reports an ordinary frame, a buffer error the device notified, or
// a batch, on that path.
INSTANTIATE_TEST_SUITE_P(Paths, SessionObserverPathTest,
                         ::testing::Values(PathCase{"version 3.4 path", Path::kVersion3_4},
                                           PathCase{"inherited path", Path::kVersion3_2}),
                         CaseName());

/** What the framework received, as text to compare whole. */
std::vector<std::string> deliveries(CallbackRecorder& recorder) {
    std::vector<std::string> seen;
    for (const ReceivedResult& r : recorder.results()) {
        std::ostringstream line;
        line << "result " << r.frameNumber << " partial " << r.partialResult << " metadata "
             << r.metadata.size() << " physical " << r.physical.size() << " buffers";
        for (const ReceivedBuffer& b : r.outputBuffers) {
            line << " " << b.streamId << ":" << b.bufferId << ":" << b.status << ":"
                 << b.releaseFenceValid;
        }
        seen.push_back(line.str());
    }
    for (const ReceivedNotification& n : recorder.notifications()) {
        std::ostringstream line;
        line << "notify " << static_cast<uint32_t>(n.message.type) << " "
             << (n.message.type == V3_2::MsgType::SHUTTER ? n.message.msg.shutter.frameNumber
                                                          : n.message.msg.error.frameNumber);
        seen.push_back(line.str());
    }
    return seen;
}

std::vector<std::string> logLines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const LogLine& line : log.lines()) {
        lines.push_back(std::to_string(line.priority) + " " + line.tag + " " + line.text);
    }
    return lines;
}

void SessionObserverTest::runFaultyFrame(std::shared_ptr<RecordingObserver> installed, Run* run) {
    log.clear();
    ASSERT_NO_FATAL_FAILURE(
        startWithRequest(logicalCamera(), Path::kVersion3_4, {1, 2}, installed));
    // A buffer listed twice, a stray shutter, metadata under partial index 0, physical
    // metadata of an unknown camera, then the rest of the frame.
    HalResult twice(recorded, nullptr, 0);
    twice.buffers[1] = twice.buffers[0];
    twice.addReleaseFence();
    ASSERT_TRUE(hal().sendResult(twice.result));
    ASSERT_TRUE(hal().sendShutter(7, 700));
    camera3_capture_result_t zero = strayResult(1, mb);
    zero.partial_result = 0;
    ASSERT_TRUE(hal().sendResult(zero));
    camera3_capture_result_t physical = strayResult(1, mb);
    std::vector<const char*> ids = {"9"};
    std::vector<const camera_metadata_t*> metadatas = {mb};
    physical.num_physcam_metadata = 1;
    physical.physcam_ids = ids.data();
    physical.physcam_metadata = metadatas.data();
    ASSERT_TRUE(hal().sendResult(physical));
    HalResult rest(recorded, mb);
    rest.buffers.erase(rest.buffers.begin());
    rest.result.output_buffers = rest.buffers.data();
    rest.result.num_output_buffers = 1;
    ASSERT_TRUE(hal().sendResult(rest.result));
    run->lines = logLines(log);
    run->delivered = deliveries(callback());
    run->reports = installed != nullptr ? installed->reported().size() : 0;
    endSession();
}

// The same faulty frame through two sessions, one after the other, compared whole.
TEST_F(SessionObserverTest, LogLinesAndDeliveriesAreTheSameWithAndWithoutAnObserver) {
    Run without;
    {
        SCOPED_TRACE("without an observer");
        ASSERT_NO_FATAL_FAILURE(runFaultyFrame(nullptr, &without));
    }
    Run with;
    {
        SCOPED_TRACE("with an observer");
        ASSERT_NO_FATAL_FAILURE(runFaultyFrame(std::make_shared<RecordingObserver>(), &with));
    }
    EXPECT_EQ(with.reports, 4u);
    EXPECT_FALSE(without.lines.empty());
    EXPECT_EQ(with.lines, without.lines);
    EXPECT_FALSE(without.delivered.empty());
    EXPECT_EQ(with.delivered, without.delivered);
}

TEST_F(SessionObserverTest, ASessionKeepsTheObserverItWasOpenedWith) {
    auto first = std::make_shared<RecordingObserver>();
    auto second = std::make_shared<RecordingObserver>();
    ASSERT_NO_FATAL_FAILURE(startObserved(plainCamera(), Path::kVersion3_4, first));
    // Set while the session is open: only sessions opened from now on use it.
    harness->device()->setSessionObserver(second);
    ASSERT_TRUE(hal().sendShutter(5, 500));
    EXPECT_EQ(first->reported(),
              (std::vector<Reported>{{Reason::kFrameNotInFlight, 5, -1, "shutter"}}));
    EXPECT_TRUE(second->reported().empty());

    // The next session of the device reports to the new one; after a null one, to none.
    session->close();
    session.clear();
    hal().reopen();
    ASSERT_NO_FATAL_FAILURE(publish(*harness));
    harness->device()->setSessionObserver(nullptr);
    ASSERT_TRUE(hal().sendShutter(6, 600));
    EXPECT_EQ(second->reported(),
              (std::vector<Reported>{{Reason::kFrameNotInFlight, 6, -1, "shutter"}}));
    session->close();
    session.clear();
    hal().reopen();
    ASSERT_NO_FATAL_FAILURE(publish(*harness));
    ASSERT_TRUE(hal().sendShutter(7, 700));
    EXPECT_EQ(first->reported().size(), 1u);
    EXPECT_EQ(second->reported().size(), 1u);
}

TEST(SessionDiagnosticReasonTest, EveryReasonHasItsOwnName) {
    // Columns: the reason, the name tools print for it.
    const std::pair<Reason, const char*> kNames[] = {
        {Reason::kBufferNotInFlight, "buffer not in flight"},
        {Reason::kBufferListedTwice, "buffer listed twice"},
        {Reason::kOutputCountAboveStreams, "output count above the configured streams"},
        {Reason::kOutputArrayMissing, "output buffers without an array"},
        {Reason::kUnknownStream, "unknown stream"},
        {Reason::kUnknownPhysicalCamera, "unknown physical camera"},
        {Reason::kFrameNotInFlight, "frame not in flight"},
        {Reason::kAfterClose, "result or notification after close"},
        {Reason::kPartialIndexOutOfRange, "partial index out of range"},
        {Reason::kUnknownNotification, "notification of an unknown type or error code"},
        {Reason::kDeliveryLockTimedOut, "delivery lock timed out"},
        {Reason::kAnsweredThenRefused, "request answered and then refused"},
    };
    for (const auto& [reason, name] : kNames) {
        EXPECT_STREQ(sessionDiagnosticReasonName(reason), name);
    }
    EXPECT_STREQ(sessionDiagnosticReasonName(static_cast<Reason>(200)), "unknown reason");
}

}  // namespace
}  // namespace camdev34::test
