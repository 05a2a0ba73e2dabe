// SPDX-License-Identifier: Apache-2.0
// Session diagnostics that involve more than one thread: a delivery dropped after the delivery
// lock was not had within one second, and faults the device sends from two threads at once.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/TimeScale.h"
#include "tests/device/ObservedSessionTest.h"

namespace camdev34::test {
namespace {

using namespace std::chrono_literals;

class SessionObserverConcurrencyTest : public ObservedSessionTest {};

/**
 * Holds the first result delivery of a session in the framework's callback until released;
 * released, with the device's thread idle and the hook removed, at the latest when it goes, so
 * that no task outlives what it uses whatever way a test ends.
 */
class DeliveryGate {
public:
    DeliveryGate(CallbackRecorder& recorder, FakeHalDevice& device)
        : recorder(recorder), device(device) {
        recorder.setResultHook([this] {
            if (!blocked.exchange(true)) {
                std::unique_lock<std::mutex> held(lock);
                entered = true;
                changed.notify_all();
                changed.wait(held, [&] { return released; });
            }
        });
    }
    ~DeliveryGate() {
        release();
        device.waitDeviceThreadIdle();
        recorder.setResultHook(nullptr);
    }
    /** Waits until a delivery is held; false when the timeout (scaled) ran out. */
    bool waitEntered(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, scaled(timeout), [&] { return entered; });
    }
    /** Lets the held delivery go on. */
    void release() {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }

private:
    CallbackRecorder& recorder;
    FakeHalDevice& device;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> blocked{false};
};

struct TimedOutCase {
    const char* name;
    Path path;
    /** Whether frame 2 brings its result (else its shutter). */
    bool result;
    Reported expected;
    /** The fault of the session the case catches. */
    const char* catches;
};

void PrintTo(const TimedOutCase& c, std::ostream* out) {
    *out << c.name;
}

class DeliveryTimeoutTest : public SessionObserverConcurrencyTest,
                            public ::testing::WithParamInterface<TimedOutCase> {};

TEST_P(DeliveryTimeoutTest, ADeliveryDroppedAfterTheLockTimedOutIsReported) {
    const TimedOutCase& c = GetParam();
    auto recording = std::make_shared<RecordingObserver>();
    ASSERT_NO_FATAL_FAILURE(startObserved(plainCamera(), c.path, recording));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(send({request(1)}), Status::OK);
    ASSERT_EQ(send({request(2)}), Status::OK);
    const std::vector<RecordedRequest> seen = hal().requests();
    ASSERT_EQ(seen.size(), 2u);

    // The gate goes before the session it holds: a local of the test body, it is gone before
    // TearDown ends the session. Frame 1's delivery blocks in the framework until frame 2's has
    // given up.
    const camera_metadata_t* metadata = mb;
    DeliveryGate gate(callback(), hal());
    hal().runOnDeviceThread([this, &seen, metadata] {
        HalResult first(seen[0], metadata);
        EXPECT_TRUE(hal().sendResult(first.result));
    });
    ASSERT_TRUE(gate.waitEntered(30s));
    auto gaveUp = std::async(std::launch::async, [&] {
        if (c.result) {
            HalResult second(seen[1], metadata);
            return hal().sendResult(second.result);
        }
        return hal().sendShutter(2, 2000);
    });
    ASSERT_EQ(gaveUp.wait_for(scaled(30s)), std::future_status::ready);
    EXPECT_TRUE(gaveUp.get());
    // Reported before the blocked delivery ends: a dropped delivery is known as such while the
    // framework is still slow.
    EXPECT_EQ(recording->reported(), std::vector<Reported>{c.expected});
    gate.release();
    hal().waitDeviceThreadIdle();
    // Frame 1's delivery went on and added nothing.
    EXPECT_EQ(callback().results().size(), 1u);
    EXPECT_EQ(recording->reported(), std::vector<Reported>{c.expected});
}

// Columns: name; the path; whether frame 2 brings its result (else its shutter); the record;
// what the case catches.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, DeliveryTimeoutTest,
    ::testing::Values(
        TimedOutCase{"version 3.4 path result",
                     Path::kVersion3_4,
                     true,
                     {Reason::kDeliveryLockTimedOut, 2, -1, "result"},
                     "a result dropped for a slow framework without a record"},
        TimedOutCase{"inherited path result",
                     Path::kVersion3_2,
                     true,
                     {Reason::kDeliveryLockTimedOut, 2, -1, "result"},
                     "a result the inherited path drops for a slow framework without a record"},
        TimedOutCase{"version 3.4 path shutter",
                     Path::kVersion3_4,
                     false,
                     {Reason::kDeliveryLockTimedOut, 2, -1, "shutter"},
                     "a shutter dropped for a slow framework without a record"}),
    CaseName());

TEST_F(SessionObserverConcurrencyTest, FaultsFromTwoThreadsAreEachReportedOnce) {
    constexpr uint32_t kFaults = 200;
    auto recording = std::make_shared<RecordingObserver>();
    ASSERT_NO_FATAL_FAILURE(startWithRequest(plainCamera(), Path::kVersion3_4, {1}, recording));
    // Results of frames that are not in flight from the device's thread, shutters of others
    // from this one, while frame 1 completes on the device's thread.
    const camera_metadata_t* metadata = mb;
    const RecordedRequest frame1 = recorded;
    hal().runOnDeviceThread([&] {
        for (uint32_t i = 0; i < kFaults; ++i) {
            camera3_capture_result_t stray = {};
            stray.frame_number = 1000 + i;
            stray.result = metadata;
            stray.partial_result = 1;
            EXPECT_TRUE(hal().sendResult(stray));
            if (i == kFaults / 2) {
                EXPECT_TRUE(hal().completeRequest(frame1, metadata, 1));
            }
        }
    });
    for (uint32_t i = 0; i < kFaults; ++i) {
        EXPECT_TRUE(hal().sendShutter(2000 + i, 1));
    }
    hal().waitDeviceThreadIdle();
    ASSERT_TRUE(recording->waitFor(2 * kFaults, 30s));

    std::vector<Reported> reported = recording->reported();
    ASSERT_EQ(reported.size(), 2 * kFaults);
    std::vector<uint32_t> resultFrames;
    std::vector<uint32_t> shutterFrames;
    for (const Reported& r : reported) {
        EXPECT_EQ(r.reason, Reason::kFrameNotInFlight);
        EXPECT_EQ(r.streamId, -1);
        (r.what == "result" ? resultFrames : shutterFrames).push_back(r.frameNumber);
    }
    std::sort(shutterFrames.begin(), shutterFrames.end());
    ASSERT_EQ(resultFrames.size(), kFaults);
    ASSERT_EQ(shutterFrames.size(), kFaults);
    for (uint32_t i = 0; i < kFaults; ++i) {
        // The device's thread sends in order; this thread's shutters may interleave anywhere.
        EXPECT_EQ(resultFrames[i], 1000 + i);
        EXPECT_EQ(shutterFrames[i], 2000 + i);
    }
    // Frame 1 went out as usual.
    EXPECT_EQ(callback().results().size(), 1u);
}

}  // namespace
}  // namespace camdev34::test
