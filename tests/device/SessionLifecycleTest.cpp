// SPDX-License-Identifier: Apache-2.0
// The life of a version 3.4 session: what open publishes, which result path a framework
// callback gets, release without close, and descriptors over a whole session.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "support/OpenFds.h"
#include "tests/device/SessionTestBase.h"

namespace camdev34::test {
namespace {

using V3_4::implementation::CameraDeviceSession;

// Runs a session against the fake device from opening to its end, and checks both what the
// framework's callback recorded and what the device saw. Tests that open through the fixture
// configure streams before they send a request, then let the device answer and read the recorded
// deliveries. The two release tests construct the session themselves, so that clearing their own
// reference runs the destructor at a chosen moment. Metadata buffers stay locked while the device
// hands them over.
class SessionLifecycleTest : public SessionTest {};

TEST_F(SessionLifecycleTest, OpenPublishesAVersion3_4Session) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(process({request(1)}).first, Status::OK);
    completeAll(makeSettings({{ANDROID_REQUEST_ID, 1}}));
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].fromVersion3_4);
    // A zero count for the older method shows that the result was not also delivered a second
    // time, through the version 3.2 call.
    EXPECT_EQ(callback().processCaptureResultCalls(), 0u);
}

TEST_F(SessionLifecycleTest, InheritedMethodsAreReachedThroughTheVersion3_4Interface) {
    ASSERT_NO_FATAL_FAILURE(start());
    hal().setDefaultSettings(CAMERA3_TEMPLATE_PREVIEW, makeSettings({{ANDROID_REQUEST_ID, 5}}));
    // Starting from an error makes a reply callback that never runs fail the check below; the
    // later resets serve the same purpose.
    Status status = Status::INTERNAL_ERROR;
    std::vector<uint8_t> defaults;
    session->constructDefaultRequestSettings(V3_2::RequestTemplate::PREVIEW,
                                             [&](Status s, const V3_2::CameraMetadata& m) {
                                                 status = s;
                                                 // The reply is only lent for the length of the
                                                 // callback, so its bytes are copied out before they
                                                 // are read.
                                                 defaults.assign(m.data(), m.data() + m.size());
                                             });
    EXPECT_EQ(status, Status::OK);
    EXPECT_EQ(readInt32Entry(defaults, ANDROID_REQUEST_ID), std::vector<int32_t>{5});

    V3_2::StreamConfiguration legacy;
    // A version 3.4 stream wraps the version 3.2 one, and that inner part is all the older
    // configuration calls take.
    legacy.streams = {makeStream(1).v3_2};
    status = Status::INTERNAL_ERROR;
    session->configureStreams_3_3(legacy, [&](Status s, const V3_3::HalStreamConfiguration& c) {
        status = s;
        EXPECT_EQ(c.streams.size(), 1u);
    });
    EXPECT_EQ(status, Status::OK);
    status = Status::INTERNAL_ERROR;
    session->configureStreams(legacy,
                              [&](Status s, const V3_2::HalStreamConfiguration&) { status = s; });
    EXPECT_EQ(status, Status::OK);
    // The version 3.4 configuration sees the streams the earlier ones made.
    EXPECT_EQ(configure({makeStream(1)}).first, Status::OK);
    auto seen = hal().configurations();
    ASSERT_EQ(seen.size(), 3u);
    // Entry 0 comes from configureStreams_3_3 and entry 2 from the version 3.4 call. Equal
    // pointers mean stream 1 kept its record through all three configurations instead of being
    // made anew.
    EXPECT_EQ(seen[2].streams[0].pointer, seen[0].streams[0].pointer);

    EXPECT_EQ(static_cast<Status>(session->flush()), Status::OK);
    EXPECT_EQ(hal().flushCalls(), 1u);
    session->close();
    EXPECT_TRUE(hal().isClosed());
}

TEST_F(SessionLifecycleTest, Version3_2CallbackKeepsTheInheritedResultPath) {
    ASSERT_NO_FATAL_FAILURE(startWithVersion3_2Callback(logicalCamera()));
    ASSERT_EQ(configure({makeStream(1)}).first, Status::OK);
    ASSERT_EQ(process({request(1)}).first, Status::OK);

    // Physical entries of a 3.5 device are not looked at on the inherited path.
    CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* buffer = metadata.getAndLock();
    HalResult result(hal().requests()[0], buffer);
    // The same locked buffer serves as logical and physical metadata. A session that judged the id
    // here would drop the result, and the single delivery expected below would be missing.
    result.setPhysical({"unknown"}, {buffer});
    ASSERT_TRUE(hal().sendShutter(1, 1000));
    ASSERT_TRUE(hal().sendResult(result.result));
    metadata.unlock(buffer);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].fromVersion3_4);
    EXPECT_EQ(callback().processCaptureResult_3_4Calls(), 0u);
    EXPECT_EQ(callback().notifications().size(), 1u);
}

TEST_F(SessionLifecycleTest, ReleaseWithoutCloseClosesTheDeviceFirst) {
    harness = std::make_unique<Harness>();
    CameraMetadata characteristics = makeCharacteristics({});
    const camera_metadata_t* info = characteristics.getAndLock();
    sp<CameraDeviceSession> direct =
        new CameraDeviceSession(hal().device(), info, harness->callback());
    characteristics.unlock(info);

    // A device thread keeps notifying while the last reference goes (device errors, which go
    // on whatever their frame).
    std::atomic<bool> stop{false};
    std::thread device([&] {
        // The loop ends on stop or on the first send that returns false.
        while (!stop && hal().sendError(1, nullptr, CAMERA3_MSG_ERROR_DEVICE)) {
        }
    });
    // Without this wait the release could finish before the thread's first notification, and the
    // two would never overlap.
    while (callback().notifications().empty()) {
        std::this_thread::yield();
    }
    // The destructor runs here, on the test's thread. The stop flag is set only afterwards, so
    // notifications can keep coming throughout the release.
    direct.clear();
    stop = true;
    // Joining first makes the counts below final and keeps the captured flag alive for as long as
    // the thread uses it.
    device.join();
    EXPECT_TRUE(hal().isClosed());
    EXPECT_EQ(hal().closeCalls(), 1u);
    EXPECT_EQ(hal().callsAfterClose(), 0u);
}

TEST_F(SessionLifecycleTest, WhatTheDeviceReturnsInsideTheLastReleaseIsDelivered) {
    // The session's destructor closes the device before any member of its own goes: a result
    // the device returns from inside close is judged with the physical camera ids still there.
    harness = std::make_unique<Harness>(logicalCamera());
    CameraMetadata characteristics = makeCharacteristics(logicalCamera().characteristics);
    const camera_metadata_t* info = characteristics.getAndLock();
    sp<CameraDeviceSession> direct =
        new CameraDeviceSession(hal().device(), info, harness->callback());
    characteristics.unlock(info);
    V3_4::StreamConfiguration configuration;
    configuration.streams = {makeStream(1, "2")};
    Status status = Status::INTERNAL_ERROR;
    direct->configureStreams_3_4(
        configuration, [&](Status s, const V3_4::HalStreamConfiguration&) { status = s; });
    ASSERT_EQ(status, Status::OK);
    direct->processCaptureRequest_3_4({request(1)}, {}, [&](Status s, uint32_t) { status = s; });
    ASSERT_EQ(status, Status::OK);
    // Frame 1 is left unanswered, so it is still in flight when the release closes the device.
    const RecordedRequest recorded = hal().requests()[0];
    CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* mb = metadata.getAndLock();
    // The hook captures the recorded request and the metadata buffer by reference, so both must
    // last, and the buffer stay locked, until the release is over.
    hal().onClose([&] {
        HalResult result(recorded, mb);
        result.setPhysical({"2"}, {mb});
        EXPECT_TRUE(hal().sendResult(result.result));
    });
    direct.clear();
    hal().onClose(nullptr);
    metadata.unlock(mb);
    auto results = callback().results();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].physical.size(), 1u);
    EXPECT_EQ(results[0].physical[0].physicalCameraId, "2");
    EXPECT_EQ(results[0].outputBuffers.size(), 1u);
    EXPECT_FALSE(log.containsText(kSessionTag, "Fatal"));
}

TEST_F(SessionLifecycleTest, WholeSessionLeaksNoDescriptor) {
    // Counted before the harness exists, so whatever the harness and session open must be closed
    // again by the end.
    const int fdsBefore = openFdCount();
    {
        // The inner block destroys the requests, and the fence handles they hold, before
        // descriptors are counted again.
        ASSERT_NO_FATAL_FAILURE(start(logicalCamera()));
        ASSERT_EQ(configure({makeStream(1, "", kVideoEncoder), makeStream(2, "2")}).first,
                  Status::OK);
        std::vector<V3_4::CaptureRequest> requests = {request(1, {1, 2}), request(2, {1, 2})};
        for (V3_4::CaptureRequest& r : requests) {
            r.v3_2.outputBuffers[0].acquireFence = harness->createFence();
        }
        ASSERT_EQ(process(requests).first, Status::OK);
        // A refused request with a fence, too.
        hal().setProcessResult(-EINVAL);
        V3_4::CaptureRequest refused = request(3);
        refused.v3_2.outputBuffers[0].acquireFence = harness->createFence();
        // The device's -EINVAL comes back as ILLEGAL_ARGUMENT. No result will return this buffer,
        // so its fence has to be released on the refusal path.
        ASSERT_EQ(process({refused}).first, Status::ILLEGAL_ARGUMENT);
        hal().setProcessResult(0);

        CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
        const camera_metadata_t* buffer = metadata.getAndLock();
        for (const RecordedRequest& r : hal().requests()) {
            // The device records refused requests too. Frame 3 carries a nonzero answer and is
            // skipped, since it is not in flight.
            if (r.answer != 0) {
                continue;
            }
            HalResult result(r, buffer);
            result.setPhysical({"2"}, {buffer});
            for (camera3_stream_buffer_t& b : result.buffers) {
                // A real descriptor on each returned buffer makes the result path part of the leak
                // check, alongside the acquire fences.
                b.release_fence = eventfd(0, EFD_CLOEXEC);
            }
            ASSERT_TRUE(hal().sendShutter(r.frameNumber, 1000));
            ASSERT_TRUE(hal().sendResult(result.result));
        }
        metadata.unlock(buffer);
        size_t returned = 0;
        for (const ReceivedResult& r : callback().results()) {
            returned += r.outputBuffers.size();
        }
        // Two accepted frames with two streams each give 2 * 2 = 4 buffers; the refused frame adds
        // none.
        EXPECT_EQ(returned, 4u);
    }
    // The session has to end before the second count, or descriptors it still holds would look
    // like leaks.
    endSession();
    EXPECT_EQ(openFdCount(), fdsBefore);
}

}  // namespace
}  // namespace camdev34::test
