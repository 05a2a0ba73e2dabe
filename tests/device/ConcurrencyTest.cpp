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

#include "support/OpenFds.h"
#include "tests/device/SessionTestBase.h"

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
                        EXPECT_TRUE(hal.sendShutter(item->frame, uint64_t{item->frame} * 1000));
                        result.result = lb;
                        result.partial_result = 1;
                        result.num_physcam_metadata = 1;
                        result.physcam_ids = ids;
                        result.physcam_metadata = metadata;
                    }
                    item->buffers[0].release_fence = eventfd(0, EFD_CLOEXEC);
                    result.num_output_buffers = 1;
                    result.output_buffers = item->buffers.data();
                    EXPECT_TRUE(hal.sendResult(result));
                }
            });
        }
        std::thread notifier([&] {
            while (std::optional<uint32_t> frame = errors.pop()) {
                EXPECT_TRUE(hal.sendError(*frame, nullptr, CAMERA3_MSG_ERROR_RESULT));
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
    }
    endSession();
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
    // nor wait for its lock. Device errors go on whatever their frame; the others name frames
    // that are not in flight and are judged (and dropped) on the way.
    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (uint32_t frame = 1; !stop; ++frame) {
            EXPECT_TRUE(hal().sendError(frame, latest.load(), CAMERA3_MSG_ERROR_DEVICE));
            EXPECT_TRUE(hal().sendError(frame, latest.load(), CAMERA3_MSG_ERROR_BUFFER));
            EXPECT_TRUE(hal().sendError(frame, nullptr, CAMERA3_MSG_ERROR_REQUEST));
            EXPECT_TRUE(hal().sendShutter(frame, frame));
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

TEST_F(ConcurrencyTest, RefusalsUndoUnderTheLockWhileEarlierFramesComeBack) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1), makeStream(2)}).first, Status::OK);
    // Odd frames are taken and answered from the device's thread; even ones are refused, so
    // their undo runs while the device thread retires the records of earlier frames.
    std::mutex lock;
    std::deque<Work> accepted;
    hal().onProcess([&](const camera3_capture_request_t* r) {
        if (r->frame_number % 2 == 0) {
            return -EINVAL;
        }
        Work work{r->frame_number, {r->output_buffers, r->output_buffers + r->num_output_buffers}};
        for (camera3_stream_buffer_t& b : work.buffers) {
            b.acquire_fence = -1;
        }
        hal().runOnDeviceThread([&, work] {
            EXPECT_TRUE(hal().sendShutter(work.frame, work.frame));
            camera3_capture_result_t result = {};
            result.frame_number = work.frame;
            result.result = nullptr;
            result.num_output_buffers = static_cast<uint32_t>(work.buffers.size());
            result.output_buffers = work.buffers.data();
            EXPECT_TRUE(hal().sendResult(result));
            std::lock_guard<std::mutex> l(lock);
            accepted.push_back(work);
        });
        return 0;
    });
    // Two sets of buffers, cached after their first use: one for the taken frames (reused once
    // the device thread is idle, so never while in flight), one for the refused ones.
    const std::vector<V3_2::StreamBuffer> sets[2] = {{buffer(1), buffer(2)},
                                                     {buffer(1), buffer(2)}};
    const uint32_t kFrames = 400;
    for (uint32_t frame = 1; frame <= kFrames; ++frame) {
        const bool taken = frame % 2 == 1;
        if (taken) {
            hal().waitDeviceThreadIdle();
        }
        V3_4::CaptureRequest r = request(frame, {});
        r.v3_2.outputBuffers = sets[taken ? 0 : 1];
        EXPECT_EQ(process({r}).first, taken ? Status::OK : Status::ILLEGAL_ARGUMENT);
    }
    hal().waitDeviceThreadIdle();
    hal().onProcess(nullptr);
    // Every taken frame's buffers came back once; the final metadata ends each frame.
    CameraMetadata final = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* mb = final.getAndLock();
    for (const Work& work : accepted) {
        camera3_capture_result_t result = {};
        result.frame_number = work.frame;
        result.result = mb;
        result.partial_result = 1;
        ASSERT_TRUE(hal().sendResult(result));
    }
    final.unlock(mb);
    EXPECT_EQ(accepted.size(), kFrames / 2);
    size_t buffers = 0;
    for (const ReceivedResult& r : callback().results()) {
        buffers += r.outputBuffers.size();
    }
    EXPECT_EQ(buffers, kFrames);
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
}

TEST_F(ConcurrencyTest, ConfigurationsBesideRefusedRequestsAreSafe) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    // The device refuses every request, so nothing stays in flight and configurations keep
    // going through while requests read and configurations write the first-request rule.
    hal().setProcessResult(-EINVAL);
    std::atomic<bool> stop{false};
    const V3_2::StreamBuffer reused = buffer(1);  // cached after its first import
    std::thread framework([&] {
        for (uint32_t frame = 1; !stop; ++frame) {
            V3_4::CaptureRequest r = request(frame, {});
            r.v3_2.outputBuffers = {reused};
            process({r});
        }
    });
    for (int round = 0; round < 200; ++round) {
        // Refused while a request is recorded and not yet undone, taken otherwise.
        const Status status = configure({makeStream(1)}).first;
        EXPECT_TRUE(status == Status::OK || status == Status::INTERNAL_ERROR);
    }
    stop = true;
    framework.join();
    hal().setProcessResult(0);
    EXPECT_EQ(process({request(100000)}).first, Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
}

}  // namespace
}  // namespace camdev34::test
