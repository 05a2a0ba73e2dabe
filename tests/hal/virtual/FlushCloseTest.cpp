// SPDX-License-Identifier: Apache-2.0
// Flush and close with requests pending: every buffer comes back in error with
// the notifications it should, the device owns and closes the acquire fences,
// and nothing leaks a descriptor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/VirtualCameraModule.h"
#include "platform/buffers/HostFence.h"
#include "support/OpenFds.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace buffers = android::hardware::buffers;
namespace vc = hal::virtualcamera;

// A fence whose descriptor the device takes over: the handle is deleted, the descriptor stays.
struct Fence {
    native_handle_t* handle = buffers::createFence();
    // Valid only until release(), which leaves no handle to read from.
    int fd() const { return handle->data[0]; }
    // Gives the descriptor away; the handle goes without closing it.
    int release() {
        // The descriptor is read first, because the handle's memory is gone after the delete.
        const int descriptor = handle->data[0];
        native_handle_delete(handle);
        // Keeps the destructor from closing a descriptor that now belongs to the device.
        handle = nullptr;
        return descriptor;
    }
    ~Fence() { buffers::closeFence(handle); }
};

// A request that fails as a whole gets one request error (code 2) in place of shutter and partial
// results, and then its buffers. A release fence of -1 means there is nothing for the receiver to
// wait for or to close.
void expectFailedRequest(const FrameRecord& record) {
    EXPECT_EQ((std::vector<std::string>{"error 2", "buffers"}), record.events);
    for (const FrameRecord::Buffer& buffer : record.buffers) {
        EXPECT_EQ(CAMERA3_BUFFER_STATUS_ERROR, buffer.status);
        EXPECT_EQ(-1, buffer.releaseFence);
    }
}

// The descriptor count is taken while the fixture is constructed, before a camera is open. Tests
// that compare it keep their client in an inner block, so that the client and its fences are
// destroyed before the second count.
class PendingRequestsTest : public ::testing::Test {
protected:
    // Queues a pipeline's worth of requests behind a first one whose fence never signals.
    void queueBehindAStuckFence(TestCameraClient& client) {
        ASSERT_EQ(0, client.openStatus());
        ASSERT_EQ(0, client.configure({&yuv}));
        settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
        Fence stuck;
        // The stuck fence gives up its descriptor only after the submit has succeeded. If the
        // assertion fails, the function returns before release() and the destructor of Fence
        // closes the descriptor, so it has one owner on either path.
        ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}, {stuck.fd()}));
        stuck.release();
        // Together with frame 1 this makes exactly kPipelineDepth requests. One more would block
        // in submit, since the fence of frame 1 never signals.
        for (uint32_t frame = 2; frame <= vc::kPipelineDepth; ++frame) {
            ASSERT_EQ(0, client.submit(frame, nullptr, {&yuv}));
        }
    }

    int fdsBefore = openFdCount();
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    MetadataPtr settings;
};

TEST_F(PendingRequestsTest, FlushFailsEveryPendingRequestAndTheDeviceGoesOn) {
    {
        TestCameraClient client(0);
        queueBehindAStuckFence(client);
        camera3_device_t* device = client.device();
        ASSERT_EQ(0, device->ops->flush(device));
        // Flush returns with every request answered.
        for (uint32_t frame = 1; frame <= vc::kPipelineDepth; ++frame) {
            ASSERT_TRUE(client.waitForFrame(frame));
            expectFailedRequest(client.frame(frame));
        }
        // After the flush the device streams again, with the settings repeated.
        ASSERT_EQ(0, client.submit(10, nullptr, {&yuv}));
        ASSERT_TRUE(client.waitForFrame(10));
        EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, client.frame(10).buffers[0].status);
        // Frame 10 has already been delivered, so this flush finds no request pending and must
        // still succeed.
        EXPECT_EQ(0, device->ops->flush(device));
    }
    EXPECT_EQ(fdsBefore, openFdCount());
}

TEST_F(PendingRequestsTest, CloseReturnsWhatIsPendingBeforeItReturns) {
    {
        TestCameraClient client(0);
        queueBehindAStuckFence(client);
        // Closed explicitly while the client object lives on, because the records it collected are
        // read afterwards.
        ASSERT_EQ(0, client.close());
        for (uint32_t frame = 1; frame <= vc::kPipelineDepth; ++frame) {
            ASSERT_TRUE(client.waitForFrame(frame));
            expectFailedRequest(client.frame(frame));
        }
        // The camera can be opened again once closed.
        TestCameraClient again(0);
        EXPECT_EQ(0, again.openStatus());
    }
    EXPECT_EQ(fdsBefore, openFdCount());
}

TEST_F(PendingRequestsTest, ARequestWaitsForRoomUntilTheFenceSignals) {
    {
        TestCameraClient client(0);
        ASSERT_EQ(0, client.openStatus());
        ASSERT_EQ(0, client.configure({&yuv}));
        settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
        Fence fence;
        // The device takes over the duplicate, while the test keeps the original to signal with.
        // Both descriptors refer to the same open file, so signalling the original also releases
        // the wait on the duplicate.
        ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}, {dup(fence.fd())}));
        for (uint32_t frame = 2; frame <= vc::kPipelineDepth; ++frame) {
            ASSERT_EQ(0, client.submit(frame, nullptr, {&yuv}));
        }
        // The pipeline is full: this request is accepted only once the first frame is out.
        int status = -1;
        bool firstDoneWhenAccepted = false;
        // The submit runs on its own thread because it may block until there is room, and this
        // thread has to signal the fence meanwhile. Whether the signal comes before or after the
        // submit starts, frame 1 must be done when the submit returns.
        std::thread late([&] {
            status = client.submit(vc::kPipelineDepth + 1, nullptr, {&yuv});
            firstDoneWhenAccepted = client.frameDone(1);
        });
        ASSERT_TRUE(buffers::signalFence(fence.handle));
        // The join orders the thread's writes before the reads below, so status and
        // firstDoneWhenAccepted need no atomics.
        late.join();
        EXPECT_EQ(0, status);
        EXPECT_TRUE(firstDoneWhenAccepted);
        for (uint32_t frame = 1; frame <= vc::kPipelineDepth + 1; ++frame) {
            ASSERT_TRUE(client.waitForFrame(frame));
            EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, client.frame(frame).buffers[0].status) << frame;
        }
    }
    EXPECT_EQ(fdsBefore, openFdCount());
}

TEST_F(PendingRequestsTest, FlushAtAnyTimeReturnsEveryBufferOnce) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t jpeg = outputStream(HAL_PIXEL_FORMAT_BLOB, 640, 480);
    ASSERT_EQ(0, client.configure({&yuv, &jpeg}));
    settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    constexpr uint32_t kFrames = 40;
    std::atomic<bool> submitting{true};
    // Flushes without pause while the main thread submits, so a flush can fall at different stages
    // of a frame. Each flush must return 0, whether or not it finds something to fail.
    std::thread flusher([&] {
        while (submitting) {
            EXPECT_EQ(0, client.device()->ops->flush(client.device()));
        }
    });
    std::vector<uint32_t> accepted;
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
        // Failures are collected rather than asserted here: an early return would destroy the
        // flusher thread while it is still joinable, which ends the process. Only frame 1 carries
        // settings, so the later frames rely on them being kept even if a flush fails frame 1.
        if (client.submit(frame, frame == 1 ? settings.get() : nullptr, {&yuv, &jpeg}) == 0) {
            accepted.push_back(frame);
        }
    }
    submitting = false;
    flusher.join();
    EXPECT_EQ(kFrames, accepted.size());
    for (uint32_t frame : accepted) {
        ASSERT_TRUE(client.waitForFrame(frame)) << frame;
        const FrameRecord& record = client.frame(frame);
        // Two streams were requested, so two buffers must come back; a buffer returned both by the
        // flush and by normal completion would raise the count.
        EXPECT_EQ(2u, record.buffers.size()) << frame;
        // A frame either completed or failed as a whole request.
        const bool failed = !record.events.empty() && record.events[0] == "error 2";
        for (const FrameRecord::Buffer& buffer : record.buffers) {
            EXPECT_EQ(failed ? CAMERA3_BUFFER_STATUS_ERROR : CAMERA3_BUFFER_STATUS_OK,
                      buffer.status)
                << frame;
        }
    }
}

// An open camera refuses a second open and the torch alike with -EBUSY. The first client is closed
// explicitly because its object stays in scope, and the torch call after that must succeed.
TEST(DeviceLifetimeTest, CameraOpensOnceAtATimeAndTakesTheTorch) {
    TestCameraClient first(1);
    ASSERT_EQ(0, first.openStatus());
    TestCameraClient second(1);
    EXPECT_EQ(-EBUSY, second.openStatus());
    EXPECT_EQ(-EBUSY, HMI.set_torch_mode("1", true));
    first.close();
    EXPECT_EQ(0, HMI.set_torch_mode("1", false));
}

TEST(DeviceLifetimeTest, DumpListsTheDeviceState) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240, "3");
    ASSERT_EQ(0, client.configure({&yuv}));
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}));
    ASSERT_TRUE(client.waitForFrame(1));
    int pipe[2];
    ASSERT_EQ(0, ::pipe(pipe));
    // Nothing reads the pipe until the dump has returned, so the whole text has to fit into the
    // pipe's buffer.
    client.device()->ops->dump(client.device(), pipe[1]);
    // The write end has to be closed before reading, or the loop below would never see the end of
    // the data and would block.
    close(pipe[1]);
    std::string text;
    char chunk[512];
    ssize_t n = 0;
    while ((n = read(pipe[0], chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(pipe[0]);
    EXPECT_NE(std::string::npos, text.find("Virtual camera 0 (device API 3.5)")) << text;
    EXPECT_NE(std::string::npos, text.find("configured streams: 1")) << text;
    EXPECT_NE(std::string::npos, text.find("320x240")) << text;
    EXPECT_NE(std::string::npos, text.find("camera 3")) << text;
}

}  // namespace
}  // namespace camdev34::test
