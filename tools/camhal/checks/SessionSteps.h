// SPDX-License-Identifier: Apache-2.0
#pragma once

// Steps the suite's session tests share: sessions whose events a test watches too, the streams
// and settings they capture with, bounded calls into the session, and readers of the camera's
// key lists and of result metadata.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tools/camhal/checks/Suite.h"

namespace camhal {

/** Pixel formats the tests ask for by name. */
constexpr int32_t kFormatRaw16 = 0x20;
constexpr int32_t kFormatBlob = 0x21;
constexpr int32_t kFormatImplementationDefined = 0x22;
constexpr int32_t kFormatYuv = 0x23;

/** Request templates, as the camera interface numbers them. */
constexpr uint32_t kTemplatePreview = 1;
constexpr uint32_t kTemplateStillCapture = 2;
constexpr uint32_t kTemplateVideoRecord = 3;
constexpr uint32_t kTemplateVideoSnapshot = 4;
constexpr uint32_t kTemplateZeroShutterLag = 5;
constexpr uint32_t kTemplateManual = 6;

/** Operation modes of a stream configuration. */
constexpr uint32_t kNormalMode = 0;
constexpr uint32_t kConstrainedHighSpeedMode = 1;

/**
 * A reporter that passes everything on to another and shows each capture event to a listener
 * first, so that a test sees the shutters and errors of its session while the watcher still
 * judges them. The listener runs on whatever thread reports the event.
 */
class EventTap : public Reporter {
public:
    using Listener = std::function<void(const CaptureEvent& event)>;

    EventTap(Reporter& next, Listener listener) : next(next), listener(std::move(listener)) {}

    void stage(const std::string& name) override { next.stage(name); }
    void progress(size_t done, size_t total, uint32_t lastFrame) override {
        next.progress(done, total, lastFrame);
    }
    void info(const SessionInfo& info) override { next.info(info); }
    void event(const CaptureEvent& event) override;
    void check(const Check& check) override { next.check(check); }
    void usage(const std::string& message) override { next.usage(message); }
    void output(const std::string& line) override { next.output(line); }
    void log(const std::string& line) override { next.log(line); }

private:
    Reporter& next;
    Listener listener;
};

/**
 * What a test saw of each frame of its sessions, from their capture events: shutters with their
 * timestamps, error notifications and buffers returned in error. Thread-safe: events arrive on
 * the session's threads.
 */
class FrameLog {
public:
    struct Frame {
        std::vector<uint64_t> shutters;
        /** Error codes notified. */
        std::set<int32_t> errors;
        /** Streams whose buffer came back in error. */
        std::set<int32_t> buffersInError;
    };

    /** Follows one capture event. */
    void add(const CaptureEvent& event);

    /** A copy of what was seen of the frame (empty when nothing was). */
    Frame frame(uint32_t frameNumber) const;

private:
    mutable std::mutex lock;
    std::map<uint32_t, Frame> frames;
};

/** True when the frame's metadata is known lost: a request or a result error was notified. */
[[nodiscard]] bool metadataLost(const FrameLog::Frame& frame);

/** A device of the camera and the relay its sessions report the library's diagnostics to. */
struct DeviceHandle {
    android::sp<V3_2::ICameraDevice> device;
    std::shared_ptr<DiagnosticRelay> relay;
};

/**
 * A session of the test on its camera that keeps the device it was opened from and may show
 * its events to the test (an EventTap in front of the test's reporter). Destroying it closes the
 * session before the tap goes.
 */
struct WatchedSession {
    std::unique_ptr<EventTap> tap;
    DeviceHandle device;
    std::unique_ptr<TestSession> session;

    CameraClient& client() { return *session->client; }
};

/**
 * Opens a session on the test's camera, with its events shown to listener (when set),
 * through the given device (a new device of the camera when null; a session through a device
 * must be gone before the next one opens through it). Null, after fail() with the reason (after
 * context, when given), when the device or the session does not open.
 */
std::unique_ptr<WatchedSession> openWatched(TestContext& test, EventTap::Listener listener = {},
                                            const DeviceHandle* device = nullptr,
                                            const std::string& context = "");

/** A stream of a format and size, on the logical camera or on physicalCameraId. */
StreamOption streamOf(int32_t format, uint32_t width, uint32_t height,
                      const std::string& physicalCameraId = "");

/** The camera's preview stream (YUV, the largest that fits a screen); false when it lists no
 * YUV output. */
[[nodiscard]] bool previewStream(const camera_metadata_t* characteristics, StreamOption* stream);

/** previewStream() for the test's camera; false after skip() when it lists no YUV output. */
[[nodiscard]] bool previewOrSkip(TestContext& test, StreamOption* stream);

/** The stream as a test's detail names it: "YUV 640x480", "BLOB 1280x720 of camera 2". */
std::string streamText(const StreamOption& stream);

/** The format's name in details: "YUV", "IMPLEMENTATION_DEFINED", "BLOB", "RAW16", "0x24". */
std::string formatText(int32_t format);

/** The template's name in details: "preview", "still capture", ... */
std::string templateText(uint32_t templateType);

/**
 * Configures the streams in mode with session parameters when not null (the camera's answer in
 * *answer when not null); true on OK. Otherwise fail() names what the camera answered for which
 * streams.
 */
[[nodiscard]] bool configureOrFail(
    TestContext& test, CameraClient& client, const std::vector<StreamOption>& streams,
    uint32_t mode = kNormalMode,
    const android::hardware::camera::common::helper::CameraMetadata* sessionParams = nullptr,
    uint32_t minBuffers = 1, V3_4::HalStreamConfiguration* answer = nullptr);

/** The buffers of a configured stream the camera may hold at once, as the client allocates
 * them: its answer's maxBuffers (up to 16), or 4 when it names none. */
uint32_t buffersHeld(const V3_4::HalStreamConfiguration& answer, int32_t streamId);

/**
 * The camera's default settings for the template, asking the virtual camera for frames as fast
 * as it makes them (its frame rate vendor tag, when the module has it). False, after fail(), when
 * the camera builds none.
 */
[[nodiscard]] bool templateSettings(
    TestContext& test, CameraClient& client, uint32_t templateType,
    android::hardware::camera::common::helper::CameraMetadata* settings);

/** Sets the virtual camera's frame rate vendor tag (0: as fast as it can) when the module has
 * it; true when it was set. */
[[nodiscard]] bool setVendorFrameRate(
    android::hardware::camera::common::helper::CameraMetadata* settings, int32_t framesPerSecond);

/**
 * count requests with the settings filling the given streams (every configured stream when
 * empty), each with the settings for the physical cameras those streams come from.
 */
std::vector<CameraClient::Request> makeRequests(
    const CameraClient& client,
    const android::hardware::camera::common::helper::CameraMetadata& settings, uint32_t count,
    const std::vector<size_t>& streams = {});

/**
 * Sends the requests (in calls of batch requests) with fresh frame numbers, without waiting for
 * them. The first frame number; false in *accepted, after fail() (its detail after context, when
 * given), when a call was refused.
 */
uint32_t sendRequests(TestContext& test, CameraClient& client,
                      std::vector<CameraClient::Request> requests, uint32_t batch, bool* accepted,
                      const std::string& context = "");

/**
 * Sends the requests (in calls of batch requests) with fresh frame numbers and waits for them,
 * flushing once when the camera goes silent for the deadline. The first frame number; *complete
 * says whether every frame completed. A refused call fails the test (its detail after context,
 * when given).
 */
uint32_t sendAndWait(TestContext& test, CameraClient& client,
                     std::vector<CameraClient::Request> requests, uint32_t batch, bool* complete,
                     const std::string& context = "");

/**
 * sendAndWait() that also fails the test when frames are still missing at the end, naming
 * context (when given) and how many; true when every frame completed. *firstFrame, when not
 * null, gets the first frame number.
 */
[[nodiscard]] bool captureAll(TestContext& test, CameraClient& client,
                              std::vector<CameraClient::Request> requests,
                              uint32_t* firstFrame = nullptr, uint32_t batch = 1,
                              const std::string& context = "");

/**
 * sendAndWait() that leaves what is missing at the end to the frame rules the test lists, which
 * name it frame by frame.
 */
uint32_t captureForRules(TestContext& test, CameraClient& client,
                         std::vector<CameraClient::Request> requests, uint32_t batch = 1);

/**
 * Runs call on a thread of its own and waits for it at most waitMs; true when it returned. A
 * call that does not return is left running: it must own (by value) what it uses, and the
 * caller must leave alone what the call is stuck in.
 */
[[nodiscard]] bool callWithin(int waitMs, std::function<void()> call);

/** The values of an int32 list of the characteristics (empty when absent). */
std::set<int32_t> int32List(const camera_metadata_t* characteristics, uint32_t tag);

/** The camera's characteristics when they can be read and are well-formed; null after fail()
 * saying why otherwise. */
const camera_metadata_t* usableCharacteristics(TestContext& test);

/** True when the camera lists the capability (ANDROID_REQUEST_AVAILABLE_CAPABILITIES). */
[[nodiscard]] bool hasCapability(const camera_metadata_t* characteristics, uint8_t capability);

/** The value in hexadecimal: "0x10003". */
std::string hexText(uint32_t value);

/** The tag as a detail names it: "android.control.aeLock (0x10003)", vendor tags through the
 * registered descriptor, "tag 0x80000009" when it has no name. */
std::string tagText(uint32_t tag);

/** The first value of an entry of the metadata, when it has the type asked for. */
[[nodiscard]] bool findInt64(const camera_metadata_t* metadata, uint32_t tag, int64_t* value);
[[nodiscard]] bool findByte(const camera_metadata_t* metadata, uint32_t tag, uint8_t* value);

}  // namespace camhal
