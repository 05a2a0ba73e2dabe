// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/device/RecordingObserver.h"
#include "tests/device/SessionTestBase.h"

// What the tests of the session diagnostics share: a session opened over a device that carries
// an observer, on either result path.

namespace camdev34::test {

/** Which result path the session takes: its own, or the inherited one that a framework
 * callback of version 3.2 keeps (requests then go through the inherited call too). */
enum class Path { kVersion3_4, kVersion3_2 };

inline const char* pathName(Path path) {
    return path == Path::kVersion3_4 ? "version 3.4 path" : "inherited path";
}

/**
 * A fixture holding one version 3.4 session whose device carries an observer (or none), on the
 * version 3.4 result path or on the inherited one.
 */
class ObservedSessionTest : public SessionTest {
public:
    ~ObservedSessionTest() override { metadata.unlock(mb); }

    /** Opens a session on path over a device that carries installed (none when null). */
    void startObserved(SessionHarnessOptions options, Path onPath,
                       std::shared_ptr<SessionObserver> installed) {
        path = onPath;
        lastBufferId = 0;
        if (path == Path::kVersion3_4) {
            harness = std::make_unique<Harness>(std::move(options));
            harness->device()->setSessionObserver(std::move(installed));
            ASSERT_NO_FATAL_FAILURE(publish(*harness));
        } else {
            legacyHarness = std::make_unique<LegacyHarness>(std::move(options));
            legacyHarness->device()->setSessionObserver(std::move(installed));
            ASSERT_NO_FATAL_FAILURE(publish(*legacyHarness));
        }
    }

    /** The same, then configures the streams and sends frame 1 with a buffer of each. */
    void startWithRequest(SessionHarnessOptions options, Path onPath,
                          const std::vector<int32_t>& streams,
                          std::shared_ptr<SessionObserver> installed) {
        ASSERT_NO_FATAL_FAILURE(startObserved(std::move(options), onPath, std::move(installed)));
        std::vector<V3_4::Stream> configured;
        for (int32_t id : streams) {
            configured.push_back(makeStream(id));
        }
        ASSERT_EQ(configure(configured).first, Status::OK);
        ASSERT_EQ(send({request(1, streams)}), Status::OK);
        ASSERT_EQ(hal().requests().size(), 1u);
        recorded = hal().requests()[0];
    }

    /** Sends requests in one call through the request path of the session's path. */
    Status send(const std::vector<V3_4::CaptureRequest>& requests) {
        if (path == Path::kVersion3_4) {
            return process(requests).first;
        }
        std::vector<V3_2::CaptureRequest> inherited;
        for (const V3_4::CaptureRequest& r : requests) {
            inherited.push_back(r.v3_2);
        }
        Status status = Status::INTERNAL_ERROR;
        session->processCaptureRequest(inherited, {}, [&](Status s, uint32_t) { status = s; });
        return status;
    }

    /** The record of stream 1 the device was given. */
    camera3_stream_t* streamRecord() const { return recorded.outputs[0].stream; }

    Path path = Path::kVersion3_4;
    RecordedRequest recorded;
    // Lent out for the whole test: results point at it.
    CameraMetadata metadata = makeSettings({{ANDROID_REQUEST_ID, 1}});
    const camera_metadata_t* mb = metadata.getAndLock();
    // A stream record the session never configured.
    camera3_stream_t stranger = {};
};

}  // namespace camdev34::test
