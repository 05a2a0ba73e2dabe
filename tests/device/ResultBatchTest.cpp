// SPDX-License-Identifier: Apache-2.0
// Results of multi-request calls: batched and non-batched streams, input buffers, partial
// results, retired batches, and what a batch does with physical camera metadata.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

// Drives multi-request capture calls through a session and checks when, in what order and how
// often their buffers, metadata and shutters reach the callback. A test configures the streams,
// sends its requests in one call, then plays the device by answering the recorded requests one at
// a time, looking at the callback between answers. Those looks in between matter most, because a
// batch is told apart by what it holds back until its last frame. The callback keeps gathering
// results until it is cleared, so later counts include the earlier deliveries. Two helpers reduce
// the received results to buffers with their counts and to frames in delivery order.
constexpr int32_t kBatched = 1;
constexpr int32_t kDirect = 2;
// Configured as an input stream, so requests name it only through their inputBuffer, not in their
// list of output streams.
constexpr int32_t kInput = 5;

// Fixture for the batching tests. Its helpers use fatal assertions in void methods, which leave
// only the helper itself, so tests wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class ResultBatchTest : public SessionTest {
public:
    /** Stream 1 batched (video encoder), stream 2 not, stream 5 an input. */
    void startBatching(SessionHarnessOptions options = plainCamera()) {
        ASSERT_NO_FATAL_FAILURE(start(std::move(options)));
        ASSERT_EQ(configure({makeStream(kBatched, "", kVideoEncoder), makeStream(kDirect),
                             makeStream(kInput, "", kVideoEncoder, V3_2::StreamType::INPUT)})
                      .first,
                  Status::OK);
    }
    /** Sends the requests in one call; answers the device's records of them. */
    std::vector<RecordedRequest> sendBatch(std::vector<V3_4::CaptureRequest> requests) {
        // Taken before the move below, after which the vector's size can no longer be relied on.
        const size_t count = requests.size();
        // A fatal assertion can't be used in a method that returns a value, so the checks here are
        // EXPECTs and tests that depend on the number of records assert it themselves.
        auto [status, processed] = process(std::move(requests));
        EXPECT_EQ(status, Status::OK);
        EXPECT_EQ(processed, count);
        auto recorded = hal().requests();
        // Clearing after the copy means the next call returns its own requests only, at index 0
        // and up, and lets a test see that a refused request never reached the device.
        hal().clearRecords();
        return recorded;
    }
    /** Sends one legacy result of a recorded request: its buffers, metadata and partial index. */
    void sendResult(const RecordedRequest& request, const camera_metadata_t* metadata,
                    uint32_t partial, bool withBuffers = true) {
        HalResult result(request, metadata, partial);
        // Turns the prepared result into one of metadata only. A test can then send the same
        // frame's buffers in another result without returning them twice.
        if (!withBuffers) {
            result.result.num_output_buffers = 0;
            result.result.output_buffers = nullptr;
        }
        // Declared outside the if because the result keeps a pointer to it, which must stay valid
        // until sendResult below has run.
        camera3_stream_buffer_t input = {};
        if (withBuffers && request.input) {
            // The two -1 values are the acquire and release fences: there is nothing to wait for.
            input = {request.input->stream, request.input->buffer, CAMERA3_BUFFER_STATUS_OK, -1,
                     -1};
            result.result.input_buffer = &input;
        }
        ASSERT_TRUE(hal().sendResult(result.result));
    }

    // Must stay declared before mb, since members are initialised in order of declaration and mb
    // is locked out of it. The lock lasts for the whole test and ends in the destructor, so any
    // result may point at mb.
    CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* mb = metadata.getAndLock();
    ~ResultBatchTest() override { metadata.unlock(mb); }
};

/** Every buffer id delivered, per stream, with how often. */
std::map<std::pair<int32_t, uint64_t>, int> deliveredBuffers(
    const std::vector<ReceivedResult>& rs) {
    // Keyed by stream and buffer id, so the map's size counts distinct buffers. A buffer delivered
    // twice leaves the size unchanged and shows only as a count of 2. Input buffers are counted
    // along with the outputs.
    std::map<std::pair<int32_t, uint64_t>, int> seen;
    for (const ReceivedResult& r : rs) {
        for (const ReceivedBuffer& b : r.outputBuffers) {
            ++seen[{b.streamId, b.bufferId}];
        }
        if (r.inputBuffer) {
            ++seen[{r.inputBuffer->streamId, r.inputBuffer->bufferId}];
        }
    }
    return seen;
}

/** Frames whose metadata of partial index was delivered, in delivery order. */
std::vector<uint32_t> metadataFrames(const std::vector<ReceivedResult>& rs, uint32_t partial) {
    // A frame delivered twice is listed twice, so comparing with {1, 2} checks for loss,
    // repetition and order at once. Results with no metadata are skipped, whatever their index.
    std::vector<uint32_t> frames;
    for (const ReceivedResult& r : rs) {
        if (r.partialResult == partial && !r.metadata.empty()) {
            frames.push_back(r.frameNumber);
        }
    }
    return frames;
}

// Frame 1's answer carries two buffers and final metadata, but only the buffer of the direct
// stream may leave. Frame 2's answer then releases the rest: two frames of two streams make 4
// buffers, each seen once, and both shutters.
TEST_F(ResultBatchTest, BatchOfTwoHoldsBatchedBuffersAndMetadataUntilTheLastFrame) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched, kDirect}), request(2, {kBatched, kDirect})});
    ASSERT_EQ(recorded.size(), 2u);

    ASSERT_TRUE(hal().completeRequest(recorded[0], mb, 1));
    auto early = callback().results();
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].frameNumber, 1u);
    // Index 0 goes with a result that carries buffers only. Frame 1's metadata, index 1, is still
    // held by the batch.
    EXPECT_EQ(early[0].partialResult, 0u);
    EXPECT_TRUE(early[0].metadata.empty());
    EXPECT_EQ(early[0].fmqResultSize, 0u);
    ASSERT_EQ(early[0].outputBuffers.size(), 1u);
    EXPECT_EQ(early[0].outputBuffers[0].streamId, kDirect);
    // Shutters of a batch wait for the batch.
    EXPECT_EQ(callback().notifications().size(), 0u);

    ASSERT_TRUE(hal().completeRequest(recorded[1], mb, 1));
    auto all = callback().results();
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2}));
    auto buffers = deliveredBuffers(all);
    EXPECT_EQ(buffers.size(), 4u);
    for (auto& [key, count] : buffers) {
        EXPECT_EQ(count, 1) << "stream " << key.first << " buffer " << key.second;
    }
    EXPECT_EQ(callback().notifications().size(), 2u);
    // Configuring succeeds only if the session no longer counts a frame of the batch as in flight.
    EXPECT_EQ(configure({makeStream(kBatched, "", kVideoEncoder)}).first, Status::OK);
}

TEST_F(ResultBatchTest, MetadataWithSpareRoomIsHeldAndSentCompact) {
    // A batch keeps the metadata of its frames until the last one: what it keeps, and later
    // sends, is the compact form of the device's buffers, not the buffers with their room.
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    ASSERT_EQ(recorded.size(), 2u);
    // The two blocks are built differently, so metadata mixed up between the frames would fail the
    // byte comparison.
    CameraMetadata blocks[] = {roomyMetadata(32, 1), roomyMetadata(48, 2)};
    std::vector<uint8_t> expected[2];
    for (size_t i = 0; i < 2; ++i) {
        const camera_metadata_t* buffer = blocks[i].getAndLock();
        expected[i] = compactBytesOf(buffer);
        // Makes sure the block really has spare room. Were both sizes equal, the comparison below
        // could not tell a compact copy from the whole buffer.
        ASSERT_LT(expected[i].size(), get_camera_metadata_size(buffer));
        ASSERT_TRUE(hal().completeRequest(recorded[i], buffer, 1));
        // The lock ends as soon as the device's call is over, although frame 1's metadata is
        // delivered only after frame 2 completes.
        blocks[i].unlock(buffer);
    }
    auto all = callback().results();
    std::vector<std::vector<uint8_t>> delivered;
    for (const ReceivedResult& r : all) {
        if (!r.metadata.empty()) {
            EXPECT_FALSE(r.queueReadFailed);
            delivered.push_back(r.metadata);
        }
    }
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], expected[0]);
    EXPECT_EQ(delivered[1], expected[1]);
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2}));
}

// Frame 2 has no direct buffer, so its answer has nothing that may leave early and must not cause
// even an empty result. The total is 2 + 1 + 2 = 5 buffers.
TEST_F(ResultBatchTest, MiddleFrameOfBatchedBuffersOnlyDeliversNothing) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch(
        {request(1, {kBatched, kDirect}), request(2, {kBatched}), request(3, {kBatched, kDirect})});
    ASSERT_EQ(recorded.size(), 3u);
    ASSERT_TRUE(hal().completeRequest(recorded[0], mb, 1));
    const size_t afterFirst = callback().results().size();
    ASSERT_TRUE(hal().completeRequest(recorded[1], mb, 1));
    EXPECT_EQ(callback().results().size(), afterFirst);
    ASSERT_TRUE(hal().completeRequest(recorded[2], mb, 1));
    auto all = callback().results();
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(deliveredBuffers(all).size(), 5u);
}

// An input buffer isn't held with the batched outputs: it goes out alone under index 0 while the
// same frame's output buffer and metadata wait. At the end there are 3 buffers, one input and two
// outputs.
TEST_F(ResultBatchTest, InputBufferOfABatchedFrameLeavesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    V3_4::CaptureRequest reprocess = request(1, {kBatched});
    reprocess.v3_2.inputBuffer = buffer(kInput);
    auto recorded = sendBatch({reprocess, request(2, {kBatched})});
    // Sent through the fixture's helper, which attaches the recorded input buffer to the result.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    auto early = callback().results();
    ASSERT_EQ(early.size(), 1u);
    ASSERT_TRUE(early[0].inputBuffer.has_value());
    EXPECT_EQ(early[0].inputBuffer->streamId, kInput);
    EXPECT_TRUE(early[0].outputBuffers.empty());
    EXPECT_EQ(early[0].partialResult, 0u);
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 3u);
}

// With a partial count of 2, each index is released separately. Frame 1 delivers both its indices
// first and both are held. Frame 2's index 1 then releases index 1 of both frames, while index 2
// stays back until frame 2 reaches it too.
TEST_F(ResultBatchTest, PartialResultsAreSentPerIndexWhenTheLastFrameReachesIt) {
    ASSERT_NO_FATAL_FAILURE(startBatching(plainCamera(CAMERA_DEVICE_API_VERSION_3_4, 2)));
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1, false));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 2));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1, false));
    auto partway = callback().results();
    EXPECT_EQ(metadataFrames(partway, 1), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(metadataFrames(partway, 2).empty());
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 2));
    auto all = callback().results();
    EXPECT_EQ(metadataFrames(all, 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(deliveredBuffers(all).size(), 2u);
}

// Buffers and metadata are released independently. The last frame's buffer sends the batched
// buffers of both frames even though its metadata hasn't come, and frame 1's metadata stays held
// until the last frame's own arrives.
TEST_F(ResultBatchTest, LastFrameWithoutMetadataStillSendsTheBatchedBuffers) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], nullptr, 0));
    auto all = callback().results();
    EXPECT_EQ(deliveredBuffers(all).size(), 2u);
    EXPECT_TRUE(metadataFrames(all, 1).empty());
    // The final metadata then completes the frames.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1, false));
    EXPECT_FALSE(metadataFrames(callback().results(), 1).empty());
}

TEST_F(ResultBatchTest, PartialIndexAboveTheCountIsDeliveredAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    // Sent without buffers, so frame 1 still owes its buffer and its regular index 1. The two
    // results that follow show that the stray index left the batch working: both buffers arrive.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 7, false));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].partialResult, 7u);
    EXPECT_FALSE(results[0].metadata.empty());
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 2u);
}

// A request error for frame 1 ends the batch. Frame 2 is then treated like a single request, with
// its metadata and buffer in one result instead of split over separate deliveries.
TEST_F(ResultBatchTest, RetiredBatchDeliversItsFramesDirectly) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    ASSERT_TRUE(hal().sendError(1, nullptr, CAMERA3_MSG_ERROR_REQUEST));
    // Drops whatever the error itself caused to be delivered, so the single result counted below
    // can only come from frame 2's answer.
    callback().clear();
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameNumber, 2u);
    EXPECT_FALSE(results[0].metadata.empty());
    EXPECT_EQ(results[0].outputBuffers.size(), 1u);
}

// Batching needs more than one request in the call, not just a batched stream. A lone request gets
// its buffer and metadata together in one result.
TEST_F(ResultBatchTest, SingleRequestIsNotBatched) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched})});
    ASSERT_TRUE(hal().completeRequest(recorded[0], mb, 1));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outputBuffers.size(), 1u);
    EXPECT_FALSE(results[0].metadata.empty());
}

// Both frames carry metadata for physical camera 2. The batch delivers the logical camera's
// metadata for each as usual, but no delivered result has a physical part.
TEST_F(ResultBatchTest, PhysicalMetadataOfABatchedFrameIsDropped) {
    ASSERT_NO_FATAL_FAILURE(startBatching(logicalCamera()));
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    for (const RecordedRequest& r : recorded) {
        HalResult result(r, mb, 1);
        result.setPhysical({"2"}, {mb});
        ASSERT_TRUE(hal().sendResult(result.result));
    }
    auto all = callback().results();
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2}));
    for (const ReceivedResult& r : all) {
        EXPECT_TRUE(r.physical.empty());
    }
}

TEST_F(ResultBatchTest, FrameAnsweredBeforeTheBatchIsRegisteredLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    // The device answers the first request from inside process_capture_request, before the
    // call has registered its batch; the second it answers later.
    hal().onProcess([&](const camera3_capture_request_t* request) {
        // Only frame 1 is answered from in here. Frame 2 falls through to the return and is
        // completed after the call.
        if (request->frame_number == 1) {
            // Copied because the request is const and its fence has to be reset before the buffer
            // goes back in a result.
            camera3_stream_buffer_t buffer = request->output_buffers[0];
            buffer.acquire_fence = -1;
            camera3_capture_result_t result = {};
            result.frame_number = 1;
            result.result = mb;
            result.num_output_buffers = 1;
            result.output_buffers = &buffer;
            result.partial_result = 1;
            EXPECT_TRUE(hal().sendShutter(1, 1000));
            EXPECT_TRUE(hal().sendResult(result));
        }
        return 0;
    });
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    // Removes the hook before the later batch, so that one is answered only after its call has
    // returned.
    hal().onProcess(nullptr);
    // Only the second record is completed, since frame 1 was already answered from the hook. Its
    // shutter came from there as well, which makes 2 notifications in total.
    ASSERT_TRUE(hal().completeRequest(recorded[1], mb, 1));

    auto all = callback().results();
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(deliveredBuffers(all).size(), 2u);
    EXPECT_EQ(callback().notifications().size(), 2u);
    // The batch is done with: a later batch is delivered in full too.
    callback().clear();
    auto later = sendBatch({request(3, {kBatched}), request(4, {kBatched})});
    for (const RecordedRequest& r : later) {
        ASSERT_TRUE(hal().completeRequest(r, mb, 1));
    }
    EXPECT_EQ(metadataFrames(callback().results(), 1), (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(callback().notifications().size(), 2u);
}

TEST_F(ResultBatchTest, LastFrameSendsItsMetadataBeforeItsBuffers) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    ASSERT_TRUE(callback().results().empty());
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    // Every metadata delivery of the batch comes in an earlier call than its buffers.
    size_t lastMetadataCall = 0;
    // Starts at the largest value so that min picks the first real call. If it is still unchanged
    // after the loop, no buffer came at all.
    size_t firstBufferCall = SIZE_MAX;
    for (const ReceivedResult& r : callback().results()) {
        if (!r.metadata.empty()) {
            lastMetadataCall = std::max(lastMetadataCall, r.batchIndex);
        }
        if (!r.outputBuffers.empty()) {
            firstBufferCall = std::min(firstBufferCall, r.batchIndex);
        }
    }
    EXPECT_EQ(metadataFrames(callback().results(), 1), (std::vector<uint32_t>{1, 2}));
    // Without this check a run that delivered no buffers would pass the comparison below, as any
    // call index is less than SIZE_MAX.
    ASSERT_NE(firstBufferCall, SIZE_MAX);
    EXPECT_LT(lastMetadataCall, firstBufferCall);
}

TEST_F(ResultBatchTest, StreamsTheLastRequestLeavesOutGoOutWhenItCompletes) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    // The batched stream is in the first request only: its buffer would wait for a buffer of
    // the final frame that never comes.
    auto recorded = sendBatch({request(1, {kBatched, kDirect}), request(2, {kDirect})});
    ASSERT_TRUE(hal().completeRequest(recorded[0], mb, 1));
    // Just frame 1's direct buffer so far. Frame 2's completion adds its own direct buffer and the
    // held batched one, giving 3.
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 1u);
    ASSERT_TRUE(hal().completeRequest(recorded[1], mb, 1));
    auto all = callback().results();
    EXPECT_EQ(deliveredBuffers(all).size(), 3u);
    EXPECT_EQ(metadataFrames(all, 1), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(callback().notifications().size(), 2u);
    // Nothing of the batch is left behind: the next batch goes through in full.
    callback().clear();
    auto later = sendBatch({request(3, {kBatched}), request(4, {kBatched})});
    for (const RecordedRequest& r : later) {
        ASSERT_TRUE(hal().completeRequest(r, mb, 1));
    }
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 2u);
}

TEST_F(ResultBatchTest, MetadataUnderPartialIndexZeroIsNeverHeld) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    // Index 0 marks a result of buffers only: metadata under it has no place in the batch and
    // goes at once, as an index above the count does.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 0, false));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].frameNumber, 1u);
    EXPECT_EQ(results[0].partialResult, 0u);
    EXPECT_FALSE(results[0].metadata.empty());
    // Frame 1's regular metadata is still accepted and held after the stray one. The final list of
    // {1, 2} leaves the stray delivery out because that went under index 0.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 2u);
    EXPECT_EQ(metadataFrames(callback().results(), 1), (std::vector<uint32_t>{1, 2}));
}

TEST_F(ResultBatchTest, AFrameOfAGatheringBatchIsStillInFlight) {
    ASSERT_NO_FATAL_FAILURE(startBatching());
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    // Frame 1 is complete as far as the device goes, but its batch still holds it.
    ASSERT_TRUE(hal().completeRequest(recorded[0], mb, 1));
    // Sends frame number 1 again while the batch is open. The call is refused with no request
    // processed.
    auto [status, processed] = process({request(1, {kBatched})});
    EXPECT_EQ(status, Status::ILLEGAL_ARGUMENT);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(log.count(ANDROID_LOG_ERROR, kInheritedTag,
                        "processOneCaptureRequest_3_4: frame 1 is still in flight"),
              1u);
    // The records were cleared by sendBatch, so an empty list shows that the refused request never
    // reached the device.
    EXPECT_TRUE(hal().requests().empty());
    // The refusal must not have disturbed the open batch: completing frame 2 still delivers both
    // buffers.
    ASSERT_TRUE(hal().completeRequest(recorded[1], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 2u);
    // Once the batch is done with, the frame number may come again.
    EXPECT_EQ(process({request(1, {kBatched})}).first, Status::OK);
}

// The answers come in reverse order, with a partial count of 2. Frame 2's buffer closes the
// batched stream with 1 buffer delivered, and frame 1's late buffer must then go straight out,
// making 2. Index 2 metadata arrives in frame order afterwards and is still delivered for both
// frames.
TEST_F(ResultBatchTest, ABatchedBufferAfterItsStreamWentOutIsDeliveredAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startBatching(plainCamera(CAMERA_DEVICE_API_VERSION_3_4, 2)));
    auto recorded = sendBatch({request(1, {kBatched}), request(2, {kBatched})});
    // The final frame's buffer and first partial come first: they send the batched stream's
    // buffers the batch has (the final frame's own).
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 1u);
    // The first frame's buffer comes after that: nothing would ever send it from the batch.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 1));
    EXPECT_EQ(deliveredBuffers(callback().results()).size(), 2u);
    // Both buffers have already gone back, so the closing results carry metadata only and the
    // buffer count must stay at 2.
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[0], mb, 2, false));
    ASSERT_NO_FATAL_FAILURE(sendResult(recorded[1], mb, 2, false));
    auto all = callback().results();
    EXPECT_EQ(deliveredBuffers(all).size(), 2u);
    EXPECT_EQ(metadataFrames(all, 2), (std::vector<uint32_t>{1, 2}));
}

}  // namespace
}  // namespace camdev34::test
