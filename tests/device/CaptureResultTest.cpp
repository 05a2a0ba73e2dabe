// SPDX-License-Identifier: Apache-2.0
// Capture results of the version 3.4 session: physical camera metadata by device version and
// camera kind, every drop case, the result queue with and without room, and the one-second
// bound on a delivery.

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/OpenFds.h"
#include "support/TimeScale.h"
#include "support/fakehal/RecordingCallback.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

using V3_2::implementation::CameraDeviceSession;
using namespace std::chrono_literals;

constexpr const char* kFmqFallback =
    "invokeProcessCaptureResultCallback_3_4: couldn't utilize fmq, fall back to hwbinder";

/** Metadata of about bytes bytes: one int32 entry of bytes / 4 values. */
CameraMetadata metadataOfSize(size_t bytes, int32_t value = 7) {
    CameraMetadata metadata;
    std::vector<int32_t> values(bytes / 4, value);
    metadata.update(ANDROID_REQUEST_ID, values.data(), values.size());
    return metadata;
}

bool fdOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

class CaptureResultTest : public SessionTest {
public:
    /** Starts the camera, configures stream 1 and sends one request (frame 1). */
    void startWithRequest(SessionHarnessOptions options) {
        ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
        ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
        ASSERT_EQ(process({request(1)}).first, Status::OK);
        ASSERT_EQ(hal().requests().size(), 1u);
        recorded = hal().requests()[0];
    }
    ~CaptureResultTest() override {
        logical.unlock(lb);
        physical.unlock(pb);
    }
    void TearDown() override {
        SessionTest::TearDown();
        CameraDeviceSession::setDefaultMetadataQueueSizes(0, 0);
    }

    RecordedRequest recorded;
    // Lent out for the whole test: results point at them.
    CameraMetadata logical = makeSettings({{ANDROID_REQUEST_ID, 1}});
    CameraMetadata physical = makeSettings({{ANDROID_REQUEST_ID, 2}});
    const camera_metadata_t* lb = logical.getAndLock();
    const camera_metadata_t* pb = physical.getAndLock();
};

struct DeviceVersionCase {
    const char* name;
    uint32_t version;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const DeviceVersionCase& c, std::ostream* out) {
    *out << c.name;
}

class PhysicalMetadataVersionTest : public CaptureResultTest,
                                    public ::testing::WithParamInterface<DeviceVersionCase> {};

TEST_P(PhysicalMetadataVersionTest, PhysicalMetadataByDeviceVersion) {
    const uint32_t version = GetParam().version;
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera(version)));
    HalResult result(recorded, lb);
    result.setPhysical({"3"}, {pb});
    ASSERT_TRUE(hal().sendResult(result.result));

    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].fromVersion3_4);
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{1});
    EXPECT_EQ(results[0].outputBuffers.size(), 1u);
    if (version == CAMERA_DEVICE_API_VERSION_3_4) {
        EXPECT_TRUE(results[0].physical.empty());
    } else {
        ASSERT_EQ(results[0].physical.size(), 1u);
        EXPECT_EQ(results[0].physical[0].physicalCameraId, "3");
        EXPECT_TRUE(results[0].physical[0].metadataFromQueue);
        EXPECT_EQ(readInt32Entry(results[0].physical[0].metadata, ANDROID_REQUEST_ID),
                  std::vector<int32_t>{2});
    }
}

// Columns: name; the device API version; what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Versions, PhysicalMetadataVersionTest,
    ::testing::Values(
        DeviceVersionCase{"device 3.4", CAMERA_DEVICE_API_VERSION_3_4,
                          "physical camera fields read from a device too old to have them"},
        DeviceVersionCase{"device 3.5", CAMERA_DEVICE_API_VERSION_3_5,
                          "a device's physical camera metadata lost or sent without the queue"}),
    CaseName());

TEST_F(CaptureResultTest, NoPhysicalEntriesGiveAnEmptyList) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    ASSERT_TRUE(hal().completeRequest(recorded, lb, 1));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].physical.empty());
}

struct DropCase {
    const char* name;
    bool logicalCamera;
    std::vector<const char*> ids;
    /** Index of the metadata entry left null, or -1. */
    int nullMetadata;
    /** Null arrays instead of the lists (with a count of one). */
    bool nullArrays;
    const char* line;
};

void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

// Columns: name; logical camera; physical ids; the null metadata entry; null arrays; the error
// line (null: any line of the kind). Each catches physical metadata that is not the logical
// camera's own delivered, or dropped with its release fence left open or its frame in flight.
std::vector<DropCase> dropCases() {
    return {
        // Physical metadata of a camera that has no physical cameras delivered.
        {"entry on a camera that is not logical",
         false,
         {"2"},
         -1,
         false,
         "sProcessCaptureResult_3_4: Fatal: Invalid num_physcam_metadata 1"},
        // More entries than physical cameras walked or delivered.
        {"more entries than physical cameras",
         true,
         {"2", "3", "2"},
         -1,
         false,
         "sProcessCaptureResult_3_4: Fatal: Invalid num_physcam_metadata 3"},
        // An id matched by its first character.
        {"id with a trailing character",
         true,
         {"2", "33"},
         -1,
         false,
         "sProcessCaptureResult_3_4: Fatal: Invalid physcam_ids[1]: 33"},
        // Metadata under an id that names no physical camera delivered.
        {"id of another case",
         true,
         {"x"},
         -1,
         false,
         "sProcessCaptureResult_3_4: Fatal: Invalid physcam_ids[0]: x"},
        // A null id read.
        {"null id", true, {"2", nullptr}, -1, false, nullptr},
        // Null physical metadata read.
        {"null metadata", true, {"2"}, 0, false, nullptr},
        // A count of entries walked through null arrays.
        {"null arrays", true, {}, -1, true, nullptr},
    };
}

class InvalidPhysicalEntryTest : public CaptureResultTest,
                                 public ::testing::WithParamInterface<DropCase> {};

TEST_P(InvalidPhysicalEntryTest, InvalidPhysicalEntriesDropTheResultAndItsFences) {
    const DropCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startWithRequest(
        c.logicalCamera ? logicalCamera() : plainCamera(CAMERA_DEVICE_API_VERSION_3_5)));
    log.clear();
    HalResult result(recorded, lb);
    std::vector<const camera_metadata_t*> metadata(c.ids.size(), pb);
    if (c.nullMetadata >= 0) {
        metadata[c.nullMetadata] = nullptr;
    }
    result.setPhysical(c.ids, metadata);
    if (c.nullArrays) {
        result.result.num_physcam_metadata = 1;
    }
    const int fence = result.addReleaseFence();
    ASSERT_TRUE(hal().sendResult(result.result));

    EXPECT_TRUE(callback().results().empty());
    if (c.line != nullptr) {
        EXPECT_EQ(errors(c.line), 1u);
    } else {
        EXPECT_TRUE(log.containsText(kSessionTag, "sProcessCaptureResult_3_4: Fatal: Invalid"));
    }
    EXPECT_FALSE(fdOpen(fence));
    // The dropped result retired its records: the session configures again.
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

INSTANTIATE_TEST_SUITE_P(Entries, InvalidPhysicalEntryTest, ::testing::ValuesIn(dropCases()),
                         CaseName());

TEST_F(CaptureResultTest, ResultsTheSessionDoesNotKnowAreDroppedWithTheirFences) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    // A frame not in flight.
    RecordedRequest other = recorded;
    other.frameNumber = 9;
    HalResult unknownFrame(other, lb);
    const int fence1 = unknownFrame.addReleaseFence();
    ASSERT_TRUE(hal().sendResult(unknownFrame.result));
    // Buffers counted but no array.
    HalResult noArray(recorded, lb);
    noArray.result.output_buffers = nullptr;
    ASSERT_TRUE(hal().sendResult(noArray.result));
    EXPECT_TRUE(callback().results().empty());

    // A buffer of a stream the session never configured is left out; the rest of its result
    // (here the metadata) still goes.
    camera3_stream_t stranger = {};
    HalResult unknownStream(recorded, lb);
    unknownStream.buffers[0].stream = &stranger;
    const int fence2 = unknownStream.addReleaseFence();
    ASSERT_TRUE(hal().sendResult(unknownStream.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].outputBuffers.empty());
    EXPECT_FALSE(results[0].metadata.empty());

    EXPECT_FALSE(fdOpen(fence1));
    EXPECT_FALSE(fdOpen(fence2));
    // The real buffer still completes the frame.
    ASSERT_TRUE(hal().completeRequest(recorded, nullptr, 0));
    EXPECT_EQ(callback().results().size(), 2u);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(CaptureResultTest, ResultQueueWithRoomCarriesLogicalThenPhysicalBlocks) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    HalResult result(recorded, lb);
    result.setPhysical({"2", "3"}, {pb, lb});
    ASSERT_TRUE(hal().sendResult(result.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].metadataFromQueue);
    EXPECT_GT(results[0].fmqResultSize, 0u);
    EXPECT_FALSE(results[0].queueReadFailed);
    ASSERT_EQ(results[0].physical.size(), 2u);
    // The recorder reads the blocks in delivery order: each one is the metadata it names.
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{1});
    EXPECT_EQ(readInt32Entry(results[0].physical[0].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>{2});
    EXPECT_EQ(readInt32Entry(results[0].physical[1].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>{1});
    EXPECT_TRUE(results[0].physical[1].metadataFromQueue);
    EXPECT_EQ(warnings(kFmqFallback), 0u);
}

TEST_F(CaptureResultTest, FullResultQueueCarriesEverythingInlineWithoutWarning) {
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    // A second writer fills the queue the session writes to.
    std::unique_ptr<CallbackRecorder::ResultQueue> filler;
    harness->session()->getCaptureResultMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
            filler = std::make_unique<CallbackRecorder::ResultQueue>(desc, false);
        });
    ASSERT_TRUE(filler && filler->isValid());
    std::vector<uint8_t> fill(filler->availableToWrite(), 0);
    ASSERT_TRUE(filler->write(fill.data(), fill.size()));

    HalResult result(recorded, lb);
    result.setPhysical({"2"}, {pb});
    ASSERT_TRUE(hal().sendResult(result.result));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].metadataFromQueue);
    EXPECT_EQ(results[0].fmqResultSize, 0u);
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{1});
    ASSERT_EQ(results[0].physical.size(), 1u);
    EXPECT_FALSE(results[0].physical[0].metadataFromQueue);
    EXPECT_EQ(readInt32Entry(results[0].physical[0].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>{2});
    EXPECT_EQ(warnings(kFmqFallback), 0u);
}

TEST_F(CaptureResultTest, RoomForTheLogicalBlockOnlySendsThePhysicalInlineWithOneWarning) {
    CameraDeviceSession::setDefaultMetadataQueueSizes(0, 1024);
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    CameraMetadata large = metadataOfSize(4096, 5);
    HalResult result(recorded, lb);
    const camera_metadata_t* largeBuffer = large.getAndLock();
    result.setPhysical({"2"}, {largeBuffer});
    ASSERT_TRUE(hal().sendResult(result.result));
    large.unlock(largeBuffer);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].metadataFromQueue);
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{1});
    ASSERT_EQ(results[0].physical.size(), 1u);
    EXPECT_FALSE(results[0].physical[0].metadataFromQueue);
    EXPECT_EQ(results[0].physical[0].fmqMetadataSize, 0u);
    EXPECT_EQ(readInt32Entry(results[0].physical[0].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>(1024, 5));
    EXPECT_EQ(warnings(kFmqFallback), 1u);
}

TEST_F(CaptureResultTest, MetadataWithSpareRoomIsDeliveredWhole) {
    // Buffers holding far more room than they use reach the framework in compact form; the
    // logical and every physical block must stay valid together.
    auto roomy = [](int32_t value) {
        CameraMetadata metadata(allocate_camera_metadata(4, 64 << 10));
        metadata.update(ANDROID_REQUEST_ID, &value, 1);
        return metadata;
    };
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    CameraMetadata first = roomy(11);
    CameraMetadata second = roomy(22);
    CameraMetadata third = roomy(33);
    const camera_metadata_t* buffers[] = {first.getAndLock(), second.getAndLock(),
                                          third.getAndLock()};
    HalResult result(recorded, buffers[0]);
    result.setPhysical({"2", "3"}, {buffers[1], buffers[2]});
    ASSERT_TRUE(hal().sendResult(result.result));
    first.unlock(buffers[0]);
    second.unlock(buffers[1]);
    third.unlock(buffers[2]);

    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{11});
    ASSERT_EQ(results[0].physical.size(), 2u);
    EXPECT_EQ(readInt32Entry(results[0].physical[0].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>{22});
    EXPECT_EQ(readInt32Entry(results[0].physical[1].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>{33});
    // Compact copies travel: far less than the room the device's buffers had.
    EXPECT_LT(results[0].metadata.size(), 4096u);
}

/** A result queue of some size and a logical block of some size, both with spare room. */
struct CompactDeliveryCase {
    const char* name;
    size_t resultQueueBytes;  // 0: the built-in size
    size_t logicalValues;
    bool logicalFromQueue;
    size_t fallbackWarnings;
};

class CompactDeliveryTest : public CaptureResultTest,
                            public ::testing::WithParamInterface<CompactDeliveryCase> {};

TEST_P(CompactDeliveryTest, FrameworkGetsTheLibrarysCompactCopyOfEveryBlock) {
    // Whether a block goes into the result queue (written from the device's buffer) or inline
    // (from a compact copy), the framework reads exactly what copy_camera_metadata makes of
    // the device's buffer.
    const CompactDeliveryCase& c = GetParam();
    CameraDeviceSession::setDefaultMetadataQueueSizes(0, c.resultQueueBytes);
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    CameraMetadata blocks[] = {roomyMetadata(c.logicalValues, 11), roomyMetadata(8, 22),
                               roomyMetadata(16, 33)};
    const camera_metadata_t* buffers[3];
    std::vector<uint8_t> expected[3];
    for (size_t i = 0; i < 3; ++i) {
        buffers[i] = blocks[i].getAndLock();
        expected[i] = compactBytesOf(buffers[i]);
        ASSERT_FALSE(expected[i].empty());
        ASSERT_LT(expected[i].size(), get_camera_metadata_size(buffers[i]));
    }
    HalResult result(recorded, buffers[0]);
    result.setPhysical({"2", "3"}, {buffers[1], buffers[2]});
    ASSERT_TRUE(hal().sendResult(result.result));
    for (size_t i = 0; i < 3; ++i) {
        blocks[i].unlock(buffers[i]);
    }

    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].metadataFromQueue, c.logicalFromQueue);
    EXPECT_FALSE(results[0].queueReadFailed);
    EXPECT_EQ(results[0].fmqResultSize, c.logicalFromQueue ? expected[0].size() : 0u);
    EXPECT_EQ(results[0].metadata, expected[0]);
    EXPECT_TRUE(validMetadataBytes(results[0].metadata));
    ASSERT_EQ(results[0].physical.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const ReceivedPhysical& physical = results[0].physical[i];
        EXPECT_TRUE(physical.metadataFromQueue) << "physical " << i;
        EXPECT_FALSE(physical.queueReadFailed) << "physical " << i;
        EXPECT_EQ(physical.fmqMetadataSize, expected[i + 1].size()) << "physical " << i;
        EXPECT_EQ(physical.metadata, expected[i + 1]) << "physical " << i;
        EXPECT_TRUE(validMetadataBytes(physical.metadata)) << "physical " << i;
    }
    EXPECT_EQ(warnings(kFmqFallback), c.fallbackWarnings);
}

const CompactDeliveryCase kCompactDeliveryCases[] = {
    {"queue with room for every block", 0, 64, true, 0},
    {"logical block too large for the queue", 1024, 1024, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Queues, CompactDeliveryTest, ::testing::ValuesIn(kCompactDeliveryCases),
                         CaseName());

TEST_F(CaptureResultTest, BatcherWithoutAVersion3_4CallbackDeliversNothing) {
    // The session never routes results to such a batcher; one that gets them anyway must not
    // call through the missing callback, and still closes the release fences.
    sp<RecordingCallback_3_2> legacy = new RecordingCallback_3_2();
    V3_4::implementation::CameraDeviceSession::ResultBatcher_3_4 batcher(legacy);
    V3_4::CaptureResult result;
    result.v3_2.frameNumber = 1;
    result.v3_2.partialResult = 1;
    result.v3_2.inputBuffer.streamId = -1;
    result.v3_2.outputBuffers.resize(1);
    native_handle_t* fence = native_handle_create(1, 0);
    fence->data[0] = eventfd(0, EFD_CLOEXEC);
    const int fd = fence->data[0];
    result.v3_2.outputBuffers[0].releaseFence = fence;
    batcher.processCaptureResult_3_4(result);
    EXPECT_FALSE(fdOpen(fd));
    EXPECT_EQ(legacy->processCaptureResultCalls(), 0u);
}

TEST_F(CaptureResultTest, LogicalBlockTooLargeForTheQueueGoesInlineWithAWarning) {
    CameraDeviceSession::setDefaultMetadataQueueSizes(0, 1024);
    ASSERT_NO_FATAL_FAILURE(startWithRequest(logicalCamera()));
    CameraMetadata large = metadataOfSize(4096, 6);
    const camera_metadata_t* largeBuffer = large.getAndLock();
    HalResult result(recorded, largeBuffer);
    ASSERT_TRUE(hal().sendResult(result.result));
    large.unlock(largeBuffer);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].metadataFromQueue);
    EXPECT_EQ(results[0].fmqResultSize, 0u);
    EXPECT_EQ(readInt32Entry(results[0].metadata, ANDROID_REQUEST_ID),
              std::vector<int32_t>(1024, 6));
    // A fall-back is a warning: the result still reaches the framework.
    EXPECT_EQ(warnings(kFmqFallback), 1u);
    EXPECT_EQ(errors(kFmqFallback), 0u);
}

TEST_F(CaptureResultTest, DeliveryBlockedPastOneSecondDropsTheResultAndClosesItsFences) {
    ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(process({request(1)}).first, Status::OK);
    ASSERT_EQ(process({request(2)}).first, Status::OK);
    auto seen = hal().requests();
    ASSERT_EQ(seen.size(), 2u);

    // The first delivery blocks in the framework until the second one has given up.
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    std::atomic<bool> blocked{false};
    callback().setResultHook([&] {
        if (!blocked.exchange(true)) {
            std::unique_lock<std::mutex> held(gate);
            entered = true;
            changed.notify_all();
            changed.wait(held, [&] { return release; });
        }
    });
    const camera_metadata_t* metadata = lb;
    hal().runOnDeviceThread([&] {
        HalResult first(seen[0], metadata);
        EXPECT_TRUE(hal().sendResult(first.result));
    });
    {
        std::unique_lock<std::mutex> held(gate);
        changed.wait(held, [&] { return entered; });
    }
    HalResult second(seen[1], metadata);
    const int fence = second.addReleaseFence();
    // The wait is at least a second (the one bound a slow framework gets); the only upper
    // bound checked is that the call comes back.
    auto waited = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(hal().sendResult(second.result));
        return std::chrono::steady_clock::now() - start;
    });
    ASSERT_EQ(waited.wait_for(scaled(30s)), std::future_status::ready);
    EXPECT_GE(waited.get(), 1s);
    {
        std::lock_guard<std::mutex> held(gate);
        release = true;
        changed.notify_all();
    }
    hal().waitDeviceThreadIdle();
    callback().setResultHook(nullptr);

    EXPECT_EQ(errors("invokeProcessCaptureResultCallback_3_4: cannot acquire lock in 1s, cannot "
                     "proceed"),
              1u);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameNumber, 1u);
    EXPECT_FALSE(fdOpen(fence));
}

}  // namespace
}  // namespace camdev34::test
