// SPDX-License-Identifier: Apache-2.0
#include <errno.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/fakehal/DeviceThread.h"
#include "support/fakehal/FakeHalDevice.h"
#include "tests/support/fakehal/ClientCallbacks.h"

namespace camdev34::test {
namespace {

// Exercises the fakes across threads: where hooks and callbacks run, how close waits for a send in
// progress, and whether concurrent requests are all recorded. Each test makes the interleaving it
// needs with promises, joins or waits rather than sleeps, so the outcome doesn't depend on timing.
// The last test takes DeviceThread by itself and checks task order, draining on destruction and
// waitIdle. Here the configure hook stores its findings in locals, which are read only after
// configure_streams has returned.
TEST(FakeHalThreadTest, ConfigureHookRunsOnTheDeviceThreadWhileTheCallerWaits) {
    FakeHalDevice hal;
    ClientCallbacks client;
    camera3_device_t* device = hal.device();
    ASSERT_EQ(device->ops->initialize(device, &client), 0);
    hal.setConfigureRunsOnDeviceThread(true);

    std::thread::id hookThread;
    bool hookOnDeviceThread = false;
    bool nestedRan = false;
    hal.onConfigure([&](camera3_stream_configuration_t* list) {
        hookThread = std::this_thread::get_id();
        hookOnDeviceThread = hal.onDeviceThread();
        // A task queued from the device thread and waited for there runs at once.
        hal.runOnDeviceThreadAndWait([&nestedRan] { nestedRan = true; });
        // Sent from inside the hook, so the client's event must carry the hook's own thread id.
        EXPECT_TRUE(hal.sendError(0, list->streams[0], CAMERA3_MSG_ERROR_BUFFER));
        // A hook's changes reach the caller even when it refuses: the test sees both 7 and
        // -EINVAL.
        list->streams[0]->max_buffers = 7;
        return -EINVAL;
    });

    camera3_stream_t stream = {};
    camera3_stream_t* streams[] = {&stream};
    camera3_stream_configuration_t list = {1, streams, 0, nullptr};
    EXPECT_EQ(device->ops->configure_streams(device, &list), -EINVAL);

    EXPECT_NE(hookThread, std::this_thread::get_id());
    EXPECT_TRUE(hookOnDeviceThread);
    // The same question asked from the test's thread must be answered with no.
    EXPECT_FALSE(hal.onDeviceThread());
    EXPECT_TRUE(nestedRan);
    EXPECT_EQ(stream.max_buffers, 7u);
    std::vector<ClientEvent> events = client.received();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].thread, hookThread);
    EXPECT_EQ(events[0].message.message.error.error_stream, &stream);
    EXPECT_EQ(hal.configurations().at(0).answer, -EINVAL);
}

// A client whose notify entry blocks until the test lets it go.
struct BlockingClient : camera3_callback_ops_t {
    // The result entry is null, so only notifications may be sent to this client.
    BlockingClient() : camera3_callback_ops_t{nullptr, &sNotify} {}

    // Takes one notification only, since a promise can't be fulfilled twice. The finished flag is
    // set last, so seeing it true means the wait is over.
    static void sNotify(const camera3_callback_ops_t* ops, const camera3_notify_msg_t*) {
        auto* self = static_cast<BlockingClient*>(const_cast<camera3_callback_ops_t*>(ops));
        self->entered.set_value();
        self->release.get_future().wait();
        self->finished = true;
    }

    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
};

TEST(FakeHalThreadTest, CloseReturnsOnlyAfterTheSendsInFlight) {
    FakeHalDevice hal;
    BlockingClient client;
    camera3_device_t* device = hal.device();
    ASSERT_EQ(device->ops->initialize(device, &client), 0);
    std::future<void> entered = client.entered.get_future();
    // The send has to run on the device thread, because it blocks in the client until this thread
    // releases it.
    hal.runOnDeviceThread([&hal] { EXPECT_TRUE(hal.sendShutter(1, 1000)); });
    // Ensures that the send is inside the callback before close starts; otherwise close might have
    // nothing to wait for.
    entered.wait();

    std::atomic<bool> finishedWhenClosed{false};
    std::thread closer([&] {
        EXPECT_EQ(device->common.close(&device->common), 0);
        // Sampled right after close returns. Had close not waited, the client would still be
        // blocked and this would read false.
        finishedWhenClosed = client.finished.load();
    });
    // The device is marked closed before close waits for the send.
    while (!hal.isClosed()) {
        std::this_thread::yield();
    }
    // The client is still blocked in the first send, so this one must be turned away without
    // reaching it.
    EXPECT_FALSE(hal.sendShutter(2, 2000));
    // Has to come before the join: close waits for the send, and the send waits for this.
    client.release.set_value();
    closer.join();
    EXPECT_TRUE(finishedWhenClosed);
}

TEST(FakeHalThreadTest, RequestsFromSeveralThreadsAreAllRecorded) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    FakeHalDevice hal;
    std::atomic<int> hookCalls{0};
    hal.onProcess([&hookCalls](const camera3_capture_request_t*) {
        ++hookCalls;
        return 0;
    });
    camera3_stream_t stream = {};
    buffer_handle_t handle = nullptr;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                camera3_stream_buffer_t output = {&stream, &handle, 0, -1, -1};
                camera3_capture_request_t request = {};
                // Gives each request its own number: thread 3 with i = 49 sends 3 * 50 + 49 = 199,
                // the highest.
                request.frame_number = static_cast<uint32_t>(t * kPerThread + i);
                request.num_output_buffers = 1;
                request.output_buffers = &output;
                EXPECT_EQ(hal.device()->ops->process_capture_request(hal.device(), &request), 0);
            }
        });
    }
    // The limit turns a lost request into a test failure instead of a hang.
    EXPECT_TRUE(hal.waitForRequests(kThreads * kPerThread, std::chrono::seconds(30)));
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<RecordedRequest> requests = hal.requests();
    ASSERT_EQ(requests.size(), size_t{kThreads * kPerThread});
    std::vector<bool> seen(kThreads * kPerThread, false);
    for (const RecordedRequest& request : requests) {
        // Guards the index into seen on the next line.
        ASSERT_LT(request.frameNumber, seen.size());
        seen[request.frameNumber] = true;
        EXPECT_EQ(request.answer, 0);
    }
    // With exactly 200 records and no number from 0 to 199 missing, none can have been recorded
    // twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0);
    EXPECT_EQ(hookCalls.load(), kThreads * kPerThread);
}

TEST(DeviceThreadTest, QueuedTasksRunInOrderAndBeforeTheThreadIsJoined) {
    // Declared outside the block so that it outlives the thread. It needs no lock, as only that
    // thread writes it and the test reads it after the join.
    std::vector<int> order;
    {
        DeviceThread thread;
        for (int i = 0; i < 100; ++i) {
            thread.post([&order, i] { order.push_back(i); });
        }
        // Destroyed with tasks still queued.
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }

    DeviceThread thread;
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) {
        thread.post([&ran] { ++ran; });
    }
    // Here the thread lives on, so the wait alone must guarantee that all ten tasks have run.
    thread.waitIdle();
    EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace camdev34::test
