// SPDX-License-Identifier: Apache-2.0
// The Batching family of the conformance suite: constrained high-speed sessions, whose requests
// go to the camera in batches.
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;

// Batches sent for each high-speed configuration.
constexpr uint32_t kBatches = 3;

// One entry of android.control.availableHighSpeedVideoConfigurations.
struct HighSpeedConfiguration {
    int32_t width;
    int32_t height;
    int32_t fpsMin;
    int32_t fpsMax;
    int32_t batchSizeMax;
};

std::vector<HighSpeedConfiguration> highSpeedConfigurations(
    const camera_metadata_t* characteristics) {
    std::vector<HighSpeedConfiguration> configurations;
    camera_metadata_ro_entry_t entry{};
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics,
                                      ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS,
                                      &entry) != 0 ||
        entry.type != TYPE_INT32) {
        return configurations;
    }
    // Entries come in fives: width, height, fps min, fps max, batch size max.
    for (size_t i = 0; i + 4 < entry.count; i += 5) {
        const int32_t* values = entry.data.i32 + i;
        configurations.push_back({values[0], values[1], values[2], values[3], values[4]});
    }
    return configurations;
}

std::string configurationText(const HighSpeedConfiguration& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
           std::to_string(c.fpsMin) + "-" + std::to_string(c.fpsMax) + " fps in batches of " +
           std::to_string(c.batchSizeMax);
}

// Captures kBatches batches in one high-speed session of the configuration.
void captureHighSpeed(TestContext& test, const HighSpeedConfiguration& configuration) {
    const std::string name = "high-speed " + configurationText(configuration);
    if (configuration.width <= 0 || configuration.height <= 0 || configuration.fpsMin <= 0 ||
        configuration.fpsMin > configuration.fpsMax || configuration.batchSizeMax <= 0) {
        test.fail(name +
                  ": not a configuration a session can be made of (sizes, frame rates "
                  "and batch size must be positive, fps min at most fps max)");
        return;
    }
    // Both streams in the format a framework records with, when the camera lists it at the
    // size; YUV otherwise.
    const uint32_t width = static_cast<uint32_t>(configuration.width);
    const uint32_t height = static_cast<uint32_t>(configuration.height);
    int32_t format = kFormatYuv;
    for (const StreamSize& size :
         advertisedOutputSizes(test.characteristics(), kFormatImplementationDefined)) {
        if (size.width == width && size.height == height) {
            format = kFormatImplementationDefined;
        }
    }
    StreamOption preview = streamOf(format, width, height);
    StreamOption video = preview;
    video.video = true;
    const uint32_t batch = static_cast<uint32_t>(configuration.batchSizeMax);

    FrameLog log;
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [&](const CaptureEvent& event) { log.add(event); });
    if (watched == nullptr) {
        return;
    }
    CameraClient& client = watched->client();
    CameraMetadata settings;
    if (!configureOrFail(test, client, {preview, video}, kConstrainedHighSpeedMode, nullptr,
                         batch) ||
        !templateSettings(test, client, kTemplateVideoRecord, &settings)) {
        return;
    }
    const int32_t range[2] = {configuration.fpsMin, configuration.fpsMax};
    if (settings.update(ANDROID_CONTROL_AE_TARGET_FPS_RANGE, range, 2) != android::OK) {
        test.fail(name +
                  ": the video record template cannot take android.control.aeTargetFpsRange");
        return;
    }
    // As a framework records at high speed: the first request of each batch fills both streams,
    // the others the video stream only.
    std::vector<CameraClient::Request> requests;
    for (uint32_t b = 0; b < kBatches; ++b) {
        for (uint32_t i = 0; i < batch; ++i) {
            std::vector<CameraClient::Request> one = makeRequests(
                client, settings, 1, i == 0 ? std::vector<size_t>{0, 1} : std::vector<size_t>{1});
            requests.push_back(std::move(one.front()));
        }
    }
    uint32_t first = 0;
    if (!captureAll(test, client, std::move(requests), &first, batch, name)) {
        return;
    }
    // Delivered means filled: no frame of a batch may come back as an error.
    for (uint32_t f = 0; f < kBatches * batch; ++f) {
        const FrameLog::Frame frame = log.frame(first + f);
        const std::string frameName = name + ": frame " + std::to_string(first + f) + " (batch " +
                                      std::to_string(f / batch + 1) + ")";
        for (int32_t code : frame.errors) {
            test.fail(frameName + ": " + errorKindName(code) + " error notified");
        }
        for (int32_t streamId : frame.buffersInError) {
            test.fail(frameName + ": the buffer of stream " + std::to_string(streamId) +
                      " came back in error");
        }
    }
}

void highSpeedBatches(TestContext& test) {
    const std::vector<HighSpeedConfiguration> configurations =
        highSpeedConfigurations(test.characteristics());
    if (configurations.empty()) {
        test.skip(
            "the camera lists no high-speed video configuration "
            "(android.control.availableHighSpeedVideoConfigurations)");
        return;
    }
    // A session each: the streams of one configuration keep their sizes for its life.
    for (const HighSpeedConfiguration& configuration : configurations) {
        captureHighSpeed(test, configuration);
    }
}

}  // namespace

std::vector<TestCase> batchingTests() {
    std::vector<TestCase> tests;
    tests.push_back(
        {"Batching",
         "HighSpeedBatches",
         "each advertised high-speed video configuration runs in a constrained "
         "high-speed session of two streams of its size (one for video), with 3 batches of "
         "requests sent in calls of its largest batch size, each request asking for its fps "
         "range (the first of a batch filling both streams, the others the video stream, as "
         "a framework records), and every frame comes back whole, every buffer filled, no "
         "error",
         "Capture.EveryBufferReturnedOnce: frame 5: buffer of stream 1 never returned",
         true,
         {Rule::kEveryBufferReturnedOnce, Rule::kNothingLeftInFlight},
         highSpeedBatches});
    return tests;
}

}  // namespace camhal
