// SPDX-License-Identifier: Apache-2.0
// A session under concurrent load: one framework thread sends single requests and batches,
// several device threads answer them with shutters, results carrying physical metadata and
// release fences, and another device thread sends error notifications. Every buffer must come
// back exactly once, nothing may stay in flight, and no descriptor may leak.

#include <sys/eventfd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/device/SessionTestBase.h"
#include "tests/support/OpenFds.h"

namespace camdev34::test {
namespace {

using namespace std::chrono_literals;

/** A queue of work items between the device's entry and its threads; empty item: stop. */
template <typename Item>
class WorkQueue {
public:
    void push(std::optional<Item> item) {
        std::lock_guard<std::mutex> l(lock);
        items.push_back(std::move(item));
        ready.notify_one();
    }
    std::optional<Item> pop() {
        std::unique_lock<std::mutex> l(lock);
        ready.wait(l, [this] { return !items.empty(); });
        std::optional<Item> item = std::move(items.front());
        items.pop_front();
        return item;
    }

private:
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::optional<Item>> items;
};

/** What a device thread needs to answer one request. */
struct Work {
    uint32_t frame = 0;
    std::vector<camera3_stream_buffer_t> buffers;
};

constexpr int kDeviceThreads = 3;
constexpr uint32_t kCalls = 40;
constexpr int kConfigurationRounds = 2000;

class ConcurrencyTest : public SessionTest {};

TEST_F(ConcurrencyTest, EveryBufferComesBackOnceUnderConcurrentResultsAndNotifications) {
    const int fdsBefore = openFdCount();
    {
        SessionTest& fixture = *this;
        ASSERT_NO_FATAL_FAILURE(fixture.start(logicalCamera()));
        ASSERT_EQ(fixture
                      .configure({makeStream(1, "", kVideoEncoder), makeStream(2, "2"),
                                  makeStream(3, "3", kVideoEncoder)})
                      .first,
                  Status::OK);
        FakeHalDevice& hal = fixture.hal();
        hal.setKeepRecords(false);

        // One device thread per stream, as a pipeline per output would run: each returns its
        // stream's buffers in request order, the first one also the shutter and the metadata.
        std::vector<WorkQueue<Work>> work(kDeviceThreads);
        WorkQueue<uint32_t> errors;
        hal.onProcess([&](const camera3_capture_request_t* request) {
            for (uint32_t i = 0; i < request->num_output_buffers; ++i) {
                Work item;
                item.frame = request->frame_number;
                camera3_stream_buffer_t buffer = request->output_buffers[i];
                buffer.acquire_fence = -1;
                buffer.release_fence = -1;
                item.buffers.push_back(buffer);
                work[i].push(std::move(item));
            }
            if (request->frame_number % 5 == 0) {
                errors.push(request->frame_number);
            }
            return 0;
        });

        CameraMetadata logical = makeSettings({{ANDROID_REQUEST_ID, 1}});
        CameraMetadata physical = makeSettings({{ANDROID_REQUEST_ID, 2}});
        const camera_metadata_t* lb = logical.getAndLock();
        const camera_metadata_t* pb = physical.getAndLock();
        std::vector<std::thread> threads;
        for (int t = 0; t < kDeviceThreads; ++t) {
            threads.emplace_back([&, t] {
                while (std::optional<Work> item = work[t].pop()) {
                    const char* ids[] = {"2"};
                    const camera_metadata_t* metadata[] = {pb};
                    camera3_capture_result_t result = {};
                    result.frame_number = item->frame;
                    if (t == 0) {
                        hal.sendShutter(item->frame, uint64_t{item->frame} * 1000);
                        result.result = lb;
                        result.partial_result = 1;
                        result.num_physcam_metadata = 1;
                        result.physcam_ids = ids;
                        result.physcam_metadata = metadata;
                    }
                    item->buffers[0].release_fence = eventfd(0, EFD_CLOEXEC);
                    result.num_output_buffers = 1;
                    result.output_buffers = item->buffers.data();
                    hal.sendResult(result);
                }
            });
        }
        std::thread notifier([&] {
            while (std::optional<uint32_t> frame = errors.pop()) {
                hal.sendError(*frame, nullptr, CAMERA3_MSG_ERROR_RESULT);
            }
        });

        uint32_t frame = 1;
        size_t buffersSent = 0;
        for (uint32_t call = 0; call < kCalls; ++call) {
            const uint32_t size = 1 + call % 3;
            std::vector<V3_4::CaptureRequest> requests;
            for (uint32_t i = 0; i < size; ++i) {
                requests.push_back(fixture.request(frame++, {1, 2, 3}));
                buffersSent += 3;
            }
            auto [status, processed] = fixture.process(requests);
            ASSERT_EQ(status, Status::OK);
            ASSERT_EQ(processed, size);
        }
        for (WorkQueue<Work>& queue : work) {
            queue.push(std::nullopt);
        }
        errors.push(std::nullopt);
        for (std::thread& thread : threads) {
            thread.join();
        }
        notifier.join();
        hal.onProcess(nullptr);
        logical.unlock(lb);
        physical.unlock(pb);

        std::map<std::pair<int32_t, uint64_t>, int> returned;
        for (const ReceivedResult& result : fixture.callback().results()) {
            for (const ReceivedBuffer& buffer : result.outputBuffers) {
                ++returned[{buffer.streamId, buffer.bufferId}];
            }
        }
        EXPECT_EQ(returned.size(), buffersSent);
        for (auto& [key, count] : returned) {
            EXPECT_EQ(count, 1) << "stream " << key.first << " buffer " << key.second;
        }
        // Every shutter arrives once, batched or not.
        std::map<uint32_t, int> shutters;
        for (const ReceivedNotification& n : fixture.callback().notifications()) {
            if (n.message.type == V3_2::MsgType::SHUTTER) {
                ++shutters[n.message.msg.shutter.frameNumber];
            }
        }
        EXPECT_EQ(shutters.size(), frame - 1);
        for (auto& [shutterFrame, count] : shutters) {
            EXPECT_EQ(count, 1) << "frame " << shutterFrame;
        }
        // Nothing is left in flight.
        EXPECT_EQ(fixture.configure({makeStream(1, "", kVideoEncoder)}).first, Status::OK);
        EXPECT_FALSE(log.containsText(kSessionTag, "Fatal"));
        fixture.TearDown();
    }
    EXPECT_EQ(openFdCount(), fdsBefore);
}

TEST_F(ConcurrencyTest, StreamErrorsDuringConfigurationsAreSafe) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The record of the stream configured last; each configuration below drops the one before.
    std::atomic<camera3_stream_t*> latest{nullptr};
    hal().onConfigure([&](camera3_stream_configuration_t* list) {
        if (list->num_streams > 0) {
            latest = list->streams[0];
        }
        return 0;
    });
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);

    // A device thread reports errors naming that stream while the framework reconfigures; the
    // look-up and the conversion must neither race with the configuration erasing the record
    // nor wait for its lock.
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (uint32_t frame = 1; !stop; ++frame) {
            hal().sendError(frame, latest.load(), CAMERA3_MSG_ERROR_BUFFER);
            hal().sendError(frame, nullptr, CAMERA3_MSG_ERROR_REQUEST);
            hal().sendShutter(frame, frame);
        }
    });
    EXPECT_TRUE(callback().waitForNotifications(1, 5s));
    for (int round = 0; round < kConfigurationRounds; ++round) {
        EXPECT_EQ(configure({makeStream(1 + round % 2)}).first, Status::OK);
    }
    const size_t before = callback().notifications().size();
    EXPECT_TRUE(callback().waitForNotifications(before + 1, 5s));
    stop = true;
    device.join();
    hal().onConfigure(nullptr);
    for (const ReceivedNotification& n : callback().notifications()) {
        if (n.message.type == V3_2::MsgType::ERROR) {
            EXPECT_TRUE(n.message.msg.error.errorStreamId >= -1 &&
                        n.message.msg.error.errorStreamId <= 2);
        }
    }
}

}  // namespace
}  // namespace camdev34::test
