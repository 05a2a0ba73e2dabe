// SPDX-License-Identifier: Apache-2.0
// Frames one after another through the storage the session reuses from frame to frame: each
// result carries exactly its own buffers, metadata and physical entries; settings of changing
// sizes come through the request queue whole; a request made from inside a result callback,
// while another request is still with the device, leaves that one's settings alone; and batch
// after batch delivers each frame once, with its own metadata.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

/** Metadata of one int32 entry holding count copies of value, with room to spare. */
CameraMetadata metadataOf(int32_t value, size_t count = 1, size_t spareDataBytes = 0) {
    CameraMetadata metadata(4, count * sizeof(int32_t) + spareDataBytes);
    std::vector<int32_t> values(count, value);
    metadata.update(ANDROID_REQUEST_ID, values.data(), values.size());
    return metadata;
}

/** One frame of a sequence: the streams it returns and the physical entries it carries. */
struct FrameCase {
    std::vector<int32_t> streams;
    std::vector<const char*> physicalIds;
    int32_t value;
    /** Data room the device's buffers have beyond what they use (over 4 KiB: a compact copy). */
    size_t spareBytes;
};

struct SequenceCase {
    const char* name;
    std::vector<FrameCase> frames;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const SequenceCase& c, std::ostream* out) {
    *out << c.name;
}

class ResultSequenceTest : public SessionTest,
                           public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ResultSequenceTest, EachResultCarriesOnlyItsOwnParts) {
    ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    uint32_t frame = 0;
    for (const FrameCase& c : GetParam().frames) {
        SCOPED_TRACE("frame value " + std::to_string(c.value));
        ++frame;
        ASSERT_EQ(process({request(frame, c.streams)}).first, Status::OK);
        ASSERT_EQ(hal().requests().size(), 1u);
        const RecordedRequest recorded = hal().requests()[0];
        hal().clearRecords();

        CameraMetadata logical = metadataOf(c.value, 1, c.spareBytes);
        std::vector<CameraMetadata> physical;
        for (size_t i = 0; i < c.physicalIds.size(); ++i) {
            physical.push_back(metadataOf(c.value + 1 + static_cast<int32_t>(i), 1, c.spareBytes));
        }
        const camera_metadata_t* logicalBuffer = logical.getAndLock();
        std::vector<const camera_metadata_t*> physicalBuffers;
        for (CameraMetadata& metadata : physical) {
            physicalBuffers.push_back(metadata.getAndLock());
        }
        HalResult result(recorded, logicalBuffer);
        result.setPhysical(c.physicalIds, physicalBuffers);
        callback().clear();
        ASSERT_TRUE(hal().sendResult(result.result));
        logical.unlock(logicalBuffer);
        for (size_t i = 0; i < physical.size(); ++i) {
            physical[i].unlock(physicalBuffers[i]);
        }

        const auto results = callback().results();
        ASSERT_EQ(results.size(), 1u);
        const ReceivedResult& received = results[0];
        EXPECT_EQ(received.frameNumber, frame);
        EXPECT_EQ(readInt32Entry(received.metadata, ANDROID_REQUEST_ID),
                  std::vector<int32_t>{c.value});
        ASSERT_EQ(received.outputBuffers.size(), c.streams.size());
        for (size_t i = 0; i < c.streams.size(); ++i) {
            EXPECT_EQ(received.outputBuffers[i].streamId, c.streams[i]);
            EXPECT_EQ(received.outputBuffers[i].buffer, nullptr);
        }
        ASSERT_EQ(received.physical.size(), c.physicalIds.size());
        for (size_t i = 0; i < c.physicalIds.size(); ++i) {
            EXPECT_EQ(received.physical[i].physicalCameraId, c.physicalIds[i]);
            EXPECT_EQ(readInt32Entry(received.physical[i].metadata, ANDROID_REQUEST_ID),
                      std::vector<int32_t>{c.value + 1 + static_cast<int32_t>(i)});
        }
        EXPECT_FALSE(received.inputBuffer.has_value());
    }
}

// Columns: name; the frames, in order (streams, physical ids, metadata value, spare room);
// what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ResultSequenceTest,
    ::testing::Values(
        SequenceCase{"fewer buffers and entries after more",
                     {{{1, 2}, {"2", "3"}, 10, 0}, {{1}, {"3"}, 20, 0}, {{2}, {}, 30, 0}},
                     "buffers or physical entries of an earlier result delivered again"},
        SequenceCase{"more buffers and entries after fewer",
                     {{{2}, {}, 10, 0}, {{1}, {"2"}, 20, 0}, {{1, 2}, {"3", "2"}, 30, 0}},
                     "a result cut to the size of the one before it"},
        SequenceCase{"compact copies between plain buffers",
                     {{{1}, {"2"}, 10, 64 << 10},
                      {{1, 2}, {"2", "3"}, 20, 0},
                      {{2}, {"3", "2"}, 30, 64 << 10},
                      {{1}, {"2"}, 40, 0}},
                     "a compact copy of an earlier result, or the device's roomy buffer, sent"}),
    CaseName());

class RequestStorageTest : public SessionTest {
public:
    /** A request of frame whose settings (REQUEST_ID: count copies of frame) go through the
     * request queue; false when the queue refused them. */
    bool queuedRequest(uint32_t frame, size_t count, V3_4::CaptureRequest* out) {
        std::vector<int32_t> values(count, static_cast<int32_t>(frame));
        CameraMetadata settings;
        settings.update(ANDROID_REQUEST_ID, values.data(), values.size());
        const std::vector<uint8_t> blob = blobOf(settings);
        *out = request(frame);
        out->v3_2.settings = hidl_vec<uint8_t>();
        out->v3_2.fmqSettingsSize = blob.size();
        return harness->writeSettings(blob);
    }
};

TEST_F(RequestStorageTest, SettingsOfChangingSizesComeThroughTheQueueWhole) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    // Each size after the first is larger or smaller than the one before it.
    const size_t counts[] = {1, 4096, 2, 16384, 16384, 3};
    uint32_t frame = 0;
    for (size_t count : counts) {
        SCOPED_TRACE("values " + std::to_string(count));
        V3_4::CaptureRequest next;
        ASSERT_TRUE(queuedRequest(++frame, count, &next));
        ASSERT_EQ(process({next}).first, Status::OK);
        ASSERT_EQ(hal().requests().size(), 1u);
        EXPECT_EQ(readInt32Entry(hal().requests()[0].settings, ANDROID_REQUEST_ID),
                  std::vector<int32_t>(count, static_cast<int32_t>(frame)));
        completeAll(metadataOf(static_cast<int32_t>(frame)));
    }
    EXPECT_EQ(callback().results().size(), std::size(counts));
}

TEST_F(RequestStorageTest, ARequestFromInsideACallbackLeavesTheSettingsOfTheOneBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    V3_4::CaptureRequest first;
    // The second request's settings are the smaller: read into the same room, they would land
    // on the first one's while the device still holds them.
    ASSERT_TRUE(queuedRequest(1, 300, &first));
    V3_4::CaptureRequest second;
    bool secondSent = false;
    Status secondStatus = Status::INTERNAL_ERROR;
    // The framework answers frame 1's shutter with frame 2's request, while the device is still
    // inside process_capture_request for frame 1.
    callback().setNotifyHook([&] {
        if (secondSent) {
            return;
        }
        secondSent = true;
        if (!queuedRequest(2, 8, &second)) {
            return;
        }
        secondStatus = process({second}).first;
    });
    std::vector<int32_t> seenAfterward;
    hal().onProcess([&](const camera3_capture_request_t* request) {
        if (request->frame_number == 1) {
            EXPECT_TRUE(hal().sendShutter(1, 1000));
            // A device may read the settings at any time before it returns.
            camera_metadata_ro_entry_t entry{};
            if (find_camera_metadata_ro_entry(request->settings, ANDROID_REQUEST_ID, &entry) == 0) {
                seenAfterward.assign(entry.data.i32, entry.data.i32 + entry.count);
            }
        }
        return 0;
    });
    ASSERT_EQ(process({first}).first, Status::OK);
    hal().onProcess(nullptr);
    callback().setNotifyHook(nullptr);
    EXPECT_TRUE(secondSent);
    EXPECT_EQ(secondStatus, Status::OK);
    EXPECT_EQ(seenAfterward, std::vector<int32_t>(300, 1));
    // The device records a request on entry: frame 1 first, then the one made inside it.
    const auto recorded = hal().requests();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].frameNumber, 1u);
    EXPECT_EQ(recorded[1].frameNumber, 2u);
    EXPECT_EQ(readInt32Entry(recorded[1].settings, ANDROID_REQUEST_ID), std::vector<int32_t>(8, 2));
    completeAll(metadataOf(5));
    EXPECT_EQ(callback().results().size(), 2u);
}

class BatchSequenceTest : public SessionTest {};

TEST_F(BatchSequenceTest, BatchAfterBatchDeliversEachFrameOnceWithItsOwnMetadata) {
    constexpr int32_t kBatched = 1;
    constexpr int32_t kDirect = 2;
    ASSERT_NO_FATAL_FAILURE(start(plainCamera()));
    ASSERT_EQ(configure({makeStream(kBatched, "", kVideoEncoder), makeStream(kDirect)}).first,
              Status::OK);
    // Batches of changing sizes, one after another: a batch that is used again starts empty.
    const uint32_t sizes[] = {2, 3, 2, 4};
    uint32_t frame = 0;
    for (uint32_t size : sizes) {
        SCOPED_TRACE("batch of " + std::to_string(size) + " from frame " +
                     std::to_string(frame + 1));
        std::vector<V3_4::CaptureRequest> requests;
        const uint32_t first = frame + 1;
        for (uint32_t i = 0; i < size; ++i) {
            requests.push_back(request(++frame, {kBatched, kDirect}));
        }
        ASSERT_EQ(process(std::move(requests)), std::make_pair(Status::OK, size));
        const auto recorded = hal().requests();
        hal().clearRecords();
        ASSERT_EQ(recorded.size(), size);
        callback().clear();
        for (const RecordedRequest& r : recorded) {
            CameraMetadata metadata = metadataOf(static_cast<int32_t>(r.frameNumber) * 10);
            const camera_metadata_t* buffer = metadata.getAndLock();
            EXPECT_TRUE(hal().completeRequest(r, buffer, 1));
            metadata.unlock(buffer);
        }
        std::map<uint32_t, int32_t> metadataOfFrame;
        std::map<std::pair<uint32_t, int32_t>, int> buffersOfFrame;
        for (const ReceivedResult& r : callback().results()) {
            if (!r.metadata.empty()) {
                auto values = readInt32Entry(r.metadata, ANDROID_REQUEST_ID);
                ASSERT_TRUE(values.has_value());
                ASSERT_EQ(values->size(), 1u);
                EXPECT_EQ(metadataOfFrame.count(r.frameNumber), 0u) << "frame " << r.frameNumber;
                metadataOfFrame[r.frameNumber] = (*values)[0];
            }
            for (const ReceivedBuffer& b : r.outputBuffers) {
                ++buffersOfFrame[{r.frameNumber, b.streamId}];
            }
        }
        ASSERT_EQ(metadataOfFrame.size(), size);
        for (uint32_t f = first; f <= frame; ++f) {
            EXPECT_EQ(metadataOfFrame[f], static_cast<int32_t>(f) * 10) << "frame " << f;
            EXPECT_EQ((buffersOfFrame[{f, kBatched}]), 1) << "frame " << f;
            EXPECT_EQ((buffersOfFrame[{f, kDirect}]), 1) << "frame " << f;
        }
        EXPECT_EQ(buffersOfFrame.size(), 2u * size);
        EXPECT_EQ(callback().notifications().size(), size);
    }
}

}  // namespace
}  // namespace camdev34::test
