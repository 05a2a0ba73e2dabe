// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/RecordingCallback.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/buffers/HostFence.h"

namespace camdev34::test {
namespace {

using android::sp;
using android::hardware::hidl_vec;
using android::hardware::kSynchronizedReadWrite;
using android::hardware::MessageQueue;
namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;

using ResultQueue = MessageQueue<uint8_t, kSynchronizedReadWrite>;

// Feeds hand-built capture results to the recording callback and checks what it notes about
// metadata, buffers, fences and call order. Metadata can travel inside the result or through a
// shared message queue, in which case the result carries only a byte count. The fixture owns the
// writing end of that queue and gives the callback its descriptor, so blobs must be enqueued in
// the order in which the callback will read them. The last tests cover interface casts and the
// metadata helpers.
V3_4::CaptureResult resultOf(uint32_t frame) {
    V3_4::CaptureResult result;
    result.v3_2.frameNumber = frame;
    result.v3_2.partialResult = 1;
    // A stream id of -1 marks the result as having no input buffer, and the callback then reports
    // none.
    result.v3_2.inputBuffer.streamId = -1;
    return result;
}

class RecordingCallbackTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so tests may take a working queue for
    // granted.
    void SetUp() override {
        ASSERT_TRUE(queue.isValid());
        ASSERT_TRUE(callback->setResultQueue(*queue.getDesc()));
    }

    // Writes the blob into the queue, as the session does, and answers its size.
    uint64_t enqueue(const std::vector<uint8_t>& blob) {
        // The queue keeps no boundaries between blobs. The returned size is the only thing that
        // tells the reader where one ends, so it must go into the matching result.
        EXPECT_TRUE(queue.write(blob.data(), blob.size()));
        return blob.size();
    }

    // The capacity is in bytes, and everything a test enqueues before a delivery has to fit into
    // it.
    ResultQueue queue{4096};
    sp<RecordingCallback_3_4> callback = new RecordingCallback_3_4();
};

TEST_F(RecordingCallbackTest, MetadataIsReadFromTheQueueInDeliveryOrder) {
    std::vector<uint8_t> logical = blobOf(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    std::vector<uint8_t> physicalQueued = blobOf(makeSettings({{ANDROID_REQUEST_ID, 2}}));
    std::vector<uint8_t> physicalInline = blobOf(makeSettings({{ANDROID_REQUEST_ID, 3}}));
    std::vector<uint8_t> second = blobOf(makeSettings({{ANDROID_REQUEST_ID, 4}}));

    hidl_vec<V3_4::CaptureResult> results(2);
    results[0] = resultOf(10);
    results[0].v3_2.fmqResultSize = enqueue(logical);
    results[0].physicalCameraMetadata.resize(2);
    results[0].physicalCameraMetadata[0].physicalCameraId = "2";
    // Enqueued after the logical metadata of the same result and before that of the next one.
    // Reading follows the same order: result 0, its physical cameras, then result 1.
    results[0].physicalCameraMetadata[0].fmqMetadataSize = enqueue(physicalQueued);
    results[0].physicalCameraMetadata[1].physicalCameraId = "3";
    // This blob is carried in the result itself. Nothing is enqueued for it and no size is set, so
    // the callback must not take bytes from the queue here.
    results[0].physicalCameraMetadata[1].metadata = physicalInline;
    results[1] = resultOf(11);
    results[1].v3_2.fmqResultSize = enqueue(second);
    callback->processCaptureResult_3_4(results);

    std::vector<ReceivedResult> received = callback->results();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].metadataFromQueue);
    EXPECT_FALSE(received[0].queueReadFailed);
    EXPECT_EQ(received[0].metadata, logical);
    ASSERT_EQ(received[0].physical.size(), 2u);
    EXPECT_EQ(received[0].physical[0].physicalCameraId, "2");
    EXPECT_EQ(received[0].physical[0].metadata, physicalQueued);
    EXPECT_FALSE(received[0].physical[1].metadataFromQueue);
    EXPECT_EQ(received[0].physical[1].metadata, physicalInline);
    EXPECT_EQ(received[1].metadata, second);
    EXPECT_EQ(readInt32Entry(received[1].metadata, ANDROID_REQUEST_ID), std::vector<int32_t>{4});
    // Both results came in one call, so they share batch 0 and differ only in their position.
    EXPECT_EQ(received[1].batchIndex, 0u);
    EXPECT_EQ(received[1].positionInCall, 1u);
    EXPECT_FALSE(received[0].inputBuffer.has_value());
    EXPECT_EQ(callback->processCaptureResult_3_4Calls(), 1u);
}

TEST_F(RecordingCallbackTest, ASizeBeyondTheQueuedBytesFailsWithoutLosingTheQueue) {
    std::vector<uint8_t> blob = blobOf(makeSettings({{ANDROID_REQUEST_ID, 5}}));
    hidl_vec<V3_4::CaptureResult> results(1);
    results[0] = resultOf(1);
    // This is 2 to the power of 40 bytes, far above the queue's 4096, and nothing has been written
    // yet. The callback must report a failed read instead of waiting or allocating that much.
    results[0].v3_2.fmqResultSize = uint64_t{1} << 40;
    callback->processCaptureResult_3_4(results);

    results[0] = resultOf(2);
    // A good blob after the failed read shows that the queue position was not disturbed.
    results[0].v3_2.fmqResultSize = enqueue(blob);
    callback->processCaptureResult_3_4(results);

    std::vector<ReceivedResult> received = callback->results();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_TRUE(received[0].queueReadFailed);
    EXPECT_TRUE(received[0].metadata.empty());
    EXPECT_FALSE(received[1].queueReadFailed);
    EXPECT_EQ(received[1].metadata, blob);
    // The batch index counts calls, so the second call gets 1.
    EXPECT_EQ(received[1].batchIndex, 1u);
}

TEST_F(RecordingCallbackTest, ReleaseFencesAreCheckedDuringTheCall) {
    native_handle_t* open = android::hardware::buffers::createFence();
    ASSERT_NE(open, nullptr);
    native_handle_t* stale = native_handle_create(1, 0);
    // Duplicating and closing at once yields a number that was valid a moment ago and now refers
    // to nothing. No descriptor may be opened before the delivery, or the number could come back
    // to life.
    stale->data[0] = dup(open->data[0]);
    close(stale->data[0]);

    hidl_vec<V3_4::CaptureResult> results(1);
    results[0] = resultOf(3);
    // The three outputs cover an open fence, a stale one and none at all.
    results[0].v3_2.outputBuffers.resize(3);
    results[0].v3_2.outputBuffers[0].streamId = 7;
    results[0].v3_2.outputBuffers[0].releaseFence = open;
    results[0].v3_2.outputBuffers[1].releaseFence = stale;
    // Replaces the -1 from resultOf, which makes the input buffer count as present.
    results[0].v3_2.inputBuffer.streamId = 8;
    results[0].v3_2.inputBuffer.bufferId = 80;
    callback->processCaptureResult_3_4(results);
    // Closed before the records are read, so the validity flags can only be right if they were
    // taken during the call.
    android::hardware::buffers::closeFence(open);
    // Frees the memory without closing descriptors, which fits here because the one inside is
    // closed already.
    native_handle_delete(stale);

    std::vector<ReceivedResult> received = callback->results();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].outputBuffers.size(), 3u);
    EXPECT_EQ(received[0].outputBuffers[0].streamId, 7);
    EXPECT_TRUE(received[0].outputBuffers[0].hasReleaseFence);
    EXPECT_TRUE(received[0].outputBuffers[0].releaseFenceValid);
    EXPECT_TRUE(received[0].outputBuffers[1].hasReleaseFence);
    EXPECT_FALSE(received[0].outputBuffers[1].releaseFenceValid);
    EXPECT_FALSE(received[0].outputBuffers[2].hasReleaseFence);
    ASSERT_TRUE(received[0].inputBuffer.has_value());
    EXPECT_EQ(received[0].inputBuffer->bufferId, 80u);
}

TEST_F(RecordingCallbackTest, HookRunsBeforeTheDeliveryIsRecorded) {
    // A starting value the hook can't produce, so a hook that never ran is not mistaken for one
    // that saw zero results.
    size_t seenByHook = 99;
    // The hook calls back into results(), so it must be run at a point where that call can't
    // block.
    callback->setResultHook([this, &seenByHook] { seenByHook = callback->results().size(); });
    hidl_vec<V3_4::CaptureResult> results(1);
    results[0] = resultOf(4);
    callback->processCaptureResult_3_4(results);
    EXPECT_EQ(seenByHook, 0u);
    EXPECT_EQ(callback->results().size(), 1u);
}

TEST(RecordingCallbackCastTest, OnlyTheVersion3_4CallbackCastsTo3_4) {
    // Both are held as the 3.2 interface, so the static type says nothing and castFrom has to find
    // out what the object really supports. The casts below unwrap the sp from castFrom's return
    // value.
    sp<V3_2::ICameraDeviceCallback> v34 = new RecordingCallback_3_4();
    sp<V3_2::ICameraDeviceCallback> v32 = new RecordingCallback_3_2();
    EXPECT_NE(
        static_cast<sp<V3_4::ICameraDeviceCallback>>(V3_4::ICameraDeviceCallback::castFrom(v34)),
        nullptr);
    EXPECT_EQ(
        static_cast<sp<V3_4::ICameraDeviceCallback>>(V3_4::ICameraDeviceCallback::castFrom(v32)),
        nullptr);
}

TEST(TestMetadataTest, BlobsAreValidOnlyWithinTheirOwnSize) {
    std::vector<uint8_t> blob = blobOf(makeSettings({{ANDROID_REQUEST_ID, 6}}));
    EXPECT_TRUE(validMetadata(blob));
    // One byte short is enough: the size stated in the blob then exceeds the bytes available.
    std::vector<uint8_t> truncated(blob.begin(), blob.end() - 1);
    EXPECT_FALSE(validMetadata(truncated));
    // The reader must check the blob first and answer with an empty optional rather than search
    // damaged data.
    EXPECT_FALSE(readInt32Entry(truncated, ANDROID_REQUEST_ID).has_value());
    EXPECT_FALSE(validMetadata({}));
    // A tag of another type reads as absent.
    EXPECT_FALSE(readByteEntry(blob, ANDROID_REQUEST_ID).has_value());
}

}  // namespace
}  // namespace camdev34::test
