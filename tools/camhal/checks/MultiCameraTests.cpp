// SPDX-License-Identifier: Apache-2.0
// The MultiCamera family of the conformance suite: a logical multi-camera's streams on its
// physical cameras, and the metadata of those cameras in its results.
#include <map>
#include <mutex>
#include <set>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using PhysicalMetadata = std::vector<std::pair<std::string, const camera_metadata_t*>>;

// Rounds of requests: each round uses every physical stream together, then each alone.
constexpr uint32_t kRounds = 3;

// What the final result of a frame said of the physical cameras.
struct FinalResult {
    // Set even when the final result names no physical camera, which keeps "no final result" apart
    // from "a final result without physical metadata".
    bool seen = false;
    // Ids alone are kept, not the metadata pointers, so the checks after the capture don't depend
    // on how long the buffers live.
    std::set<std::string> readable;
    std::set<std::string> unreadable;
};

// Runs in three stages: configure one YUV stream per physical camera, send requests that fill
// varying sets of those streams, then compare each frame's final result with the streams its
// request used. The position of a stream in streams, of a request in uses and of a frame after
// first are what tie the stages together, so none of these lists may be reordered on its own.
void physicalMetadataPerStream(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    const std::vector<std::string> physicalIds = physicalCameraIds(characteristics);
    // The capability alone is not enough: without physical ids there would be no stream to
    // configure and nothing to compare.
    if (!hasCapability(characteristics,
                       ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA) ||
        physicalIds.empty()) {
        test.skip(
            "the camera is not a logical multi-camera (no LOGICAL_MULTI_CAMERA capability "
            "with physical camera ids)");
        return;
    }
    // A stream on each physical camera, at that camera's own preview size.
    std::vector<StreamOption> streams;
    for (const std::string& id : physicalIds) {
        StreamOption stream;
        if (!previewStream(test.provider().physicalCharacteristics(id), &stream)) {
            test.fail("physical camera " + id + " has no characteristics listing a YUV output " +
                      "to stream from");
            return;
        }
        // Has to follow previewStream, which replaces the whole StreamOption and would wipe an id
        // set earlier.
        stream.physicalCameraId = id;
        streams.push_back(stream);
    }
    // What the session's threads record, kept until the session is closed.
    FrameLog log;
    // Guards finals, which the metadata inspector fills while this function sends and waits.
    // FrameLog has a lock of its own.
    std::mutex lock;
    std::map<uint32_t, FinalResult> finals;
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [&](const CaptureEvent& event) { log.add(event); });
    // The null test comes first because watched->client() needs a session; both steps have already
    // failed the test when they give up.
    if (watched == nullptr || !configureOrFail(test, watched->client(), streams)) {
        return;
    }
    CameraClient& client = watched->client();
    CameraMetadata settings;
    if (!templateSettings(test, client, kTemplatePreview, &settings)) {
        return;
    }
    const uint32_t finalPartial = client.partialResultCount();
    client.setMetadataInspector([&, finalPartial](uint32_t frameNumber, uint32_t partialResult,
                                                  const camera_metadata_t*,
                                                  const PhysicalMetadata& physical) {
        // Earlier partials are ignored, so physical metadata that arrives only in one of them does
        // not count.
        if (partialResult != finalPartial) {
            return;
        }
        std::lock_guard<std::mutex> guard(lock);
        FinalResult& result = finals[frameNumber];
        result.seen = true;
        for (const auto& [id, metadata] : physical) {
            (metadata != nullptr ? result.readable : result.unreadable).insert(id);
        }
    });
    // Which streams each request fills: all of them, then each physical camera's alone.
    std::vector<std::vector<size_t>> uses;
    // With two physical cameras a round adds {0, 1}, {0} and {1}, so three rounds make nine
    // requests and uses[4] is {0}, the first single-stream request of the second round.
    for (uint32_t round = 0; round < kRounds; ++round) {
        std::vector<size_t> all;
        for (size_t s = 0; s < streams.size(); ++s) {
            all.push_back(s);
        }
        uses.push_back(all);
        for (size_t s = 0; s < streams.size(); ++s) {
            uses.push_back({s});
        }
    }
    std::vector<CameraClient::Request> requests;
    for (const std::vector<size_t>& used : uses) {
        // Made one at a time because each request fills its own streams and carries physical
        // settings just for the cameras of those streams.
        std::vector<CameraClient::Request> one = makeRequests(client, settings, 1, used);
        requests.push_back(std::move(one.front()));
    }
    uint32_t first = 0;
    if (!captureAll(test, client, std::move(requests), &first)) {
        return;
    }
    // The session is still open here, so the inspector could still write to finals.
    std::lock_guard<std::mutex> guard(lock);
    for (size_t r = 0; r < uses.size(); ++r) {
        // Holds because captureAll numbers the requests consecutively in the order of uses: if
        // first is 10, uses[4] is frame 14.
        const uint32_t frameNumber = first + static_cast<uint32_t>(r);
        // A frame reported with a request or result error owes no metadata, so its absence is no
        // breach.
        if (metadataLost(log.frame(frameNumber))) {
            continue;
        }
        const std::string name = "frame " + std::to_string(frameNumber);
        // A frame that never had a final result gets an empty entry here, whose seen is false.
        const FinalResult& result = finals[frameNumber];
        if (!result.seen) {
            test.fail(name + ": no final result (partial " + std::to_string(finalPartial) +
                      ") to carry the physical cameras' metadata");
            continue;
        }
        // Walks the filled streams only; metadata of a physical camera the request did not use is
        // not judged.
        for (size_t s : uses[r]) {
            const std::string& id = streams[s].physicalCameraId;
            if (result.unreadable.count(id) != 0) {
                test.fail(name + ": the physical metadata of camera " + id +
                          " in its final result is not a readable metadata buffer");
            } else if (result.readable.count(id) == 0) {
                test.fail(name + ": its final result carries no physical metadata of camera " + id +
                          ", whose stream (" + streamText(streams[s]) + ") the request filled");
            }
        }
    }
}

}  // namespace

std::vector<TestCase> multiCameraTests() {
    std::vector<TestCase> tests;
    tests.push_back({"MultiCamera",
                     "PhysicalMetadataPerStream",
                     "a logical multi-camera streams from each of its physical cameras (one YUV "
                     "stream each, at that camera's preview size), and each frame's final result "
                     "carries readable physical metadata of every physical camera whose stream "
                     "the request filled, over requests filling all the streams and each alone",
                     "frame 4: its final result carries no physical metadata of camera 3, whose "
                     "stream (YUV 640x480 of camera 3) the request filled",
                     true,
                     {Rule::kResultsAccepted},
                     physicalMetadataPerStream});
    return tests;
}

}  // namespace camhal
