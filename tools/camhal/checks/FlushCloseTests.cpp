// SPDX-License-Identifier: Apache-2.0
// The FlushClose family of the conformance suite: flush and close with requests in flight, the
// sessions that follow them, and a second open while a session is live.
#include <memory>
#include <mutex>

#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/session/SessionCallback.h"

namespace camhal {
namespace {

using android::sp;
using android::hardware::camera::common::helper::CameraMetadata;

constexpr uint32_t kFramesBefore = 3;
constexpr uint32_t kFramesAfter = 5;

// The frame rate the virtual camera is asked for while a test keeps it busy: slow enough that
// the requests are still in flight when the test flushes or closes; flush and close cut the wait.
constexpr int32_t kBusyFrameRate = 1;

// Follows a session's frames beside the watcher, to name what is missing at a given moment.
class MissingFrames {
public:
    void start(uint32_t partialResultCount) {
        std::lock_guard<std::mutex> guard(lock);
        tracker = std::make_unique<FrameTracker>(partialResultCount);
    }
    void add(const CaptureEvent& event) {
        std::lock_guard<std::mutex> guard(lock);
        if (tracker != nullptr) {
            // Only what is still missing matters here, not which event completed a frame.
            (void)tracker->add(event);
        }
    }
    /** The first frame still waited for, what it waits for, and how many frames are. */
    std::string describe() const {
        std::lock_guard<std::mutex> guard(lock);
        return tracker != nullptr ? tracker->describeMissing() : std::string();
    }

private:
    mutable std::mutex lock;
    std::unique_ptr<FrameTracker> tracker;
};

// Where a session that the tool does not mean to keep sends its results: nowhere.
class IgnoredResults : public CaptureResultTarget {
public:
    void onResults(const android::hardware::hidl_vec<V3_4::CaptureResult>&) override {}
    void onNotify(const android::hardware::hidl_vec<V3_2::NotifyMsg>&) override {}
};

std::string msText(int ms) {
    return std::to_string(ms) + " ms";
}

// Keeps the camera busy: as many requests as it holds buffers of stream 0, one per call, at the
// busy frame rate. False after a failure (nothing is left in flight then).
bool sendBusyRequests(TestContext& test, CameraClient& client,
                      const V3_4::HalStreamConfiguration& answer, const CameraMetadata& settings,
                      uint32_t* count) {
    CameraMetadata slow = settings;
    // A module without the virtual camera's tag runs at its own rate: the requests are in
    // flight all the same, for as long as it takes.
    (void)setVendorFrameRate(&slow, kBusyFrameRate);
    *count = buffersHeld(answer, client.streamId(0));
    bool accepted = false;
    sendRequests(test, client, makeRequests(client, slow, *count), 1, &accepted);
    if (!accepted) {
        // The refusal failed the test; this only lets what was taken drain before the session
        // closes (what does not is the frame rules' to name).
        (void)client.waitForInFlight(test.waitMs());
    }
    return accepted;
}

// Flushes within the deadline. False, after fail(), when the call did not return: it is stuck in
// the session, which the caller must then leave alone.
bool flushWithin(TestContext& test, CameraClient& client, const std::string& when) {
    auto status = std::make_shared<Status>(Status::INTERNAL_ERROR);
    sp<V3_4::ICameraDeviceSession> session = client.session();
    if (!callWithin(test.waitMs(), [session, status] { *status = session->flush(); })) {
        test.fail("flush " + when + " did not return within " + msText(test.waitMs()));
        return false;
    }
    if (*status != Status::OK) {
        test.fail("flush " + when + " answered " + statusText(*status));
    }
    return true;
}

std::string inFlightText(size_t inFlight, uint32_t sent) {
    return "with " + std::to_string(inFlight) + " of " + std::to_string(sent) +
           " requests in flight";
}

void flushReturnsEverything(TestContext& test) {
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    // Shared with the session's tap, which a stuck flush leaves behind.
    auto missing = std::make_shared<MissingFrames>();
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [missing](const CaptureEvent& event) { missing->add(event); });
    if (watched == nullptr) {
        return;
    }
    CameraClient& client = watched->client();
    missing->start(client.partialResultCount());
    V3_4::HalStreamConfiguration answer;
    CameraMetadata settings;
    uint32_t sent = 0;
    if (!configureOrFail(test, client, {preview}, kNormalMode, nullptr, 1, &answer) ||
        !templateSettings(test, client, kTemplatePreview, &settings) ||
        !sendBusyRequests(test, client, answer, settings, &sent)) {
        return;
    }
    const std::string when = inFlightText(client.inFlight(), sent);
    if (!flushWithin(test, client, when)) {
        (void)watched.release();
        return;
    }
    if (!client.waitForInFlight(test.waitMs())) {
        test.fail("flush " + when + " returned, and " + msText(test.waitMs()) + " later " +
                  missing->describe());
    }
}

void captureAfterFlush(TestContext& test) {
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    auto log = std::make_shared<FrameLog>();
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [log](const CaptureEvent& event) { log->add(event); });
    if (watched == nullptr) {
        return;
    }
    CameraClient& client = watched->client();
    V3_4::HalStreamConfiguration answer;
    CameraMetadata settings;
    if (!configureOrFail(test, client, {preview}, kNormalMode, nullptr, 1, &answer) ||
        !templateSettings(test, client, kTemplatePreview, &settings)) {
        return;
    }
    // A flush of an idle session, then one of a busy session, each followed by frames.
    if (!flushWithin(test, client, "with nothing in flight")) {
        (void)watched.release();
        return;
    }
    uint32_t sent = 0;
    if (!captureAll(test, client, makeRequests(client, settings, kFramesBefore), nullptr, 1,
                    "after a flush with nothing in flight") ||
        !sendBusyRequests(test, client, answer, settings, &sent)) {
        return;
    }
    const std::string when = inFlightText(client.inFlight(), sent);
    if (!flushWithin(test, client, when)) {
        (void)watched.release();
        return;
    }
    if (!client.waitForInFlight(test.waitMs())) {
        test.fail("flush " + when + " returned, but frames were still missing " +
                  msText(test.waitMs()) + " later: " + client.describeMissing());
        return;
    }
    uint32_t first = 0;
    if (!captureAll(test, client, makeRequests(client, settings, kFramesAfter), &first, 1,
                    "after a flush " + when)) {
        return;
    }
    // Frames sent after the flush are frames, not leftovers of it.
    for (uint32_t frameNumber = first; frameNumber < first + kFramesAfter; ++frameNumber) {
        const FrameLog::Frame frame = log->frame(frameNumber);
        const std::string name = "frame " + std::to_string(frameNumber) + ", sent after the flush";
        for (int32_t code : frame.errors) {
            test.fail(name + ": " + errorKindName(code) + " error notified");
        }
        for (int32_t streamId : frame.buffersInError) {
            test.fail(name + ": the buffer of stream " + std::to_string(streamId) +
                      " came back in error");
        }
        if (frame.shutters.empty()) {
            test.fail(name + ": no shutter");
        }
    }
}

void closeWhileBusy(TestContext& test) {
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    std::unique_ptr<WatchedSession> watched = openWatched(test);
    if (watched == nullptr) {
        return;
    }
    CameraClient& client = watched->client();
    V3_4::HalStreamConfiguration answer;
    CameraMetadata settings;
    uint32_t sent = 0;
    if (!configureOrFail(test, client, {preview}, kNormalMode, nullptr, 1, &answer) ||
        !templateSettings(test, client, kTemplatePreview, &settings) ||
        !sendBusyRequests(test, client, answer, settings, &sent)) {
        return;
    }
    const std::string when = inFlightText(client.inFlight(), sent);
    sp<V3_4::ICameraDeviceSession> session = client.session();
    if (!callWithin(test.waitMs(), [session] { session->close(); })) {
        test.fail("close " + when + " did not return within " + msText(test.waitMs()));
        (void)watched.release();
        return;
    }
    // The same device opens again, as a framework reopens a camera it closed.
    const DeviceHandle device = watched->device;
    watched.reset();
    std::unique_ptr<WatchedSession> again =
        openWatched(test, {}, &device, "opened again after a close " + when);
    if (again == nullptr || !configureOrFail(test, again->client(), {preview}) ||
        !templateSettings(test, again->client(), kTemplatePreview, &settings)) {
        return;
    }
    // Frames that fall short fail the test; nothing follows either way.
    (void)captureAll(test, again->client(), makeRequests(again->client(), settings, kFramesAfter),
                     nullptr, 1, "opened again after a close " + when);
}

// Opens the camera through device while a session of it is live: the camera must refuse.
void expectOpenRefused(TestContext& test, const sp<V3_2::ICameraDevice>& device,
                       const std::string& how) {
    // Outlives any session the camera wrongly opens, which is closed at once.
    static IgnoredResults ignored;
    sp<SessionCallback> callback = new SessionCallback(&ignored);
    Status status = Status::INTERNAL_ERROR;
    sp<V3_2::ICameraDeviceSession> opened;
    device->open(callback, [&](Status s, const sp<V3_2::ICameraDeviceSession>& session) {
        status = s;
        opened = session;
    });
    if (opened != nullptr) {
        opened->close();
    }
    const std::string what = "a second open of camera " + test.cameraId() + " " + how +
                             ", while a session is live, answered " + statusText(status);
    if (status != Status::CAMERA_IN_USE && status != Status::MAX_CAMERAS_IN_USE) {
        test.fail(what + "; it must be refused with CAMERA_IN_USE or MAX_CAMERAS_IN_USE");
    } else if (opened != nullptr) {
        test.fail(what + " but gave a session all the same");
    }
}

void secondOpenRefused(TestContext& test) {
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    std::unique_ptr<WatchedSession> watched = openWatched(test);
    if (watched == nullptr) {
        return;
    }
    CameraClient& client = watched->client();
    CameraMetadata settings;
    if (!configureOrFail(test, client, {preview}) ||
        !templateSettings(test, client, kTemplatePreview, &settings) ||
        !captureAll(test, client, makeRequests(client, settings, kFramesBefore))) {
        return;
    }
    // Through the device that opened the session, and through another device of the camera, as
    // a second client of the provider would.
    expectOpenRefused(test, watched->device.device, "through the same device");
    DeviceHandle other;
    other.relay = std::make_shared<DiagnosticRelay>();
    std::string error;
    other.device = test.provider().device(test.cameraId(), &error, other.relay);
    if (other.device == nullptr) {
        test.fail(error);
        return;
    }
    expectOpenRefused(test, other.device, "through another device");
    if (!captureAll(test, client, makeRequests(client, settings, kFramesBefore), nullptr, 1,
                    "the live session, after the refused opens")) {
        return;
    }
    // Once the session is closed, the other device opens: the refusals were the live session's.
    watched.reset();
    std::unique_ptr<WatchedSession> second =
        openWatched(test, {}, &other, "opened through another device once the session closed");
    if (second != nullptr && configureOrFail(test, second->client(), {preview}) &&
        templateSettings(test, second->client(), kTemplatePreview, &settings)) {
        // Frames that fall short fail the test; nothing follows either way.
        (void)captureAll(test, second->client(),
                         makeRequests(second->client(), settings, kFramesBefore), nullptr, 1,
                         "opened through another device once the session closed");
    }
}

}  // namespace

std::vector<TestCase> flushCloseTests() {
    std::vector<TestCase> tests;
    tests.push_back({"FlushClose",
                     "FlushReturnsEverything",
                     "flush with requests in flight (as many as the camera holds buffers, asked "
                     "of the virtual camera at one frame a second) returns within the deadline, "
                     "answers OK, and brings back every buffer (filled or in error) and every "
                     "frame's shutter or request error within the deadline after it",
                     "flush with 3 of 4 requests in flight returned, and 5000 ms later frame 2: "
                     "still waiting for 1 buffer(s) (2 frames in all)",
                     true,
                     {Rule::kEveryBufferReturnedOnce, Rule::kOneShutterBeforeFinalResult,
                      Rule::kNothingLeftInFlight},
                     flushReturnsEverything});
    tests.push_back({"FlushClose",
                     "CaptureAfterFlush",
                     "after a flush of an idle session and after a flush with requests in flight, "
                     "new requests capture: every frame comes back with its shutter, no error "
                     "and no buffer in error",
                     "frame 7, sent after the flush: request error notified",
                     true,
                     {},
                     captureAfterFlush});
    tests.push_back({"FlushClose",
                     "CloseWhileBusy",
                     "close with requests in flight returns within the deadline, and the same "
                     "device then opens the camera again, configures and captures",
                     "close with 3 of 4 requests in flight did not return within 5000 ms",
                     true,
                     {},
                     closeWhileBusy});
    tests.push_back({"FlushClose",
                     "SecondOpenRefused",
                     "while a session is live, a second open (through the same device, and "
                     "through another device of the camera) is refused with CAMERA_IN_USE or "
                     "MAX_CAMERAS_IN_USE, the live session keeps capturing, and once it closes "
                     "the other device opens the camera",
                     "a second open of camera 0 through another device, while a session is live, "
                     "answered OK; it must be refused with CAMERA_IN_USE or MAX_CAMERAS_IN_USE",
                     true,
                     {},
                     secondOpenRefused});
    return tests;
}

}  // namespace camhal
