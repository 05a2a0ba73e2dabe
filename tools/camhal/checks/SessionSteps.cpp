// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/SessionSteps.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {

using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

namespace {

// The first value of an entry of the type asked for (entry data need not be aligned for T).
template <typename T>
bool findFirst(const camera_metadata_t* metadata, uint32_t tag, uint8_t type, T* value) {
    camera_metadata_ro_entry_t entry{};
    // The type must match before the copy below, since sizeof(T) bytes are read: an entry of
    // another type could hold fewer. On false the caller's value is left as it was.
    if (metadata == nullptr || find_camera_metadata_ro_entry(metadata, tag, &entry) != 0 ||
        entry.type != type || entry.count == 0) {
        return false;
    }
    std::memcpy(value, entry.data.u8, sizeof(T));
    return true;
}

// The buffers CameraClient gives a stream whose camera names no maximum, and the most it gives.
constexpr uint32_t kDefaultBuffersHeld = 4;
// Upper bound applied by buffersHeld, however many buffers a camera asks for.
constexpr uint32_t kMostBuffersHeld = 16;

}  // namespace

// The listener runs before the event is passed on, in the thread that delivers it, so it must do
// its own locking if other threads read what it records.
void EventTap::event(const CaptureEvent& event) {
    listener(event);
    next.event(event);
}

// Sorts events by frame number, creating a frame's record on its first shutter, error or failed
// buffer. The lock lets a test read frames while the session still delivers events.
void FrameLog::add(const CaptureEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    switch (event.kind) {
        case EventKind::kShutter:
            // Kept as a list, so a repeated shutter stays visible; error codes below go into a
            // set, where repeats merge.
            frames[event.frameNumber].shutters.push_back(event.shutterTimestamp);
            break;
        case EventKind::kError:
            frames[event.frameNumber].errors.insert(event.errorCode);
            break;
        case EventKind::kResult:
            for (const ReturnedBuffer& buffer : event.buffers) {
                // Buffers returned without error leave no trace, so a frame missing from the log
                // may still have had results.
                if (buffer.error) {
                    frames[event.frameNumber].buffersInError.insert(buffer.streamId);
                }
            }
            break;
        default:
            break;
    }
}

// Returns a copy, which stays valid after the lock is released and no longer changes. A frame with
// nothing recorded gives an empty Frame.
FrameLog::Frame FrameLog::frame(uint32_t frameNumber) const {
    std::lock_guard<std::mutex> guard(lock);
    auto it = frames.find(frameNumber);
    return it != frames.end() ? it->second : Frame();
}

// Errors of single buffers do not count here, since the frame's metadata is still due after them.
bool metadataLost(const FrameLog::Frame& frame) {
    return frame.errors.count(kErrorRequest) != 0 || frame.errors.count(kErrorResult) != 0;
}

// Builds the session in dependency order: the tap if there is a listener, the device, the client
// that reports to it, then the opening itself. On failure the test has been failed and null is
// returned, so callers just leave.
std::unique_ptr<WatchedSession> openWatched(TestContext& test, EventTap::Listener listener,
                                            const DeviceHandle* device,
                                            const std::string& context) {
    auto watched = std::make_unique<WatchedSession>();
    Reporter* reporter = &test.reporter();
    if (listener) {
        // The client is given this tap as its reporter, so the tap must live as long as the client
        // does; WatchedSession owns both.
        watched->tap = std::make_unique<EventTap>(test.reporter(), std::move(listener));
        reporter = watched->tap.get();
    }
    std::string error;
    // A caller's device handle is used as it is, along with its relay; otherwise a new device is
    // opened for the test's camera.
    if (device != nullptr) {
        watched->device = *device;
    } else {
        // The relay has to exist before the device, because it is handed to the call that opens
        // it.
        watched->device.relay = std::make_shared<DiagnosticRelay>();
        watched->device.device =
            test.provider().device(test.cameraId(), &error, watched->device.relay);
        if (watched->device.device == nullptr) {
            test.fail(error);
            return nullptr;
        }
    }
    watched->session = std::make_unique<TestSession>();
    TestSession& session = *watched->session;
    session.relay = watched->device.relay;
    session.client =
        std::make_unique<CameraClient>(watched->device.device, *reporter, test.waitMs());
    // A handle passed in may have no relay. Attaching comes before open, so the relay already
    // knows the client while the session is being opened.
    if (session.relay != nullptr) {
        session.relay->attach(session.client.get());
    }
    if (!session.client->open(&error)) {
        test.fail("camera " + test.cameraId() + (context.empty() ? "" : ", " + context) + ": " +
                  error);
        return nullptr;
    }
    // Filled in after open, so the partial result count reported is that of an open session.
    SessionInfo info;
    info.cameraId = test.cameraId();
    info.partialResultCount = session.client->partialResultCount();
    test.reporter().info(info);
    return watched;
}

// Fields not set here, such as video, keep the defaults of StreamOption.
StreamOption streamOf(int32_t format, uint32_t width, uint32_t height,
                      const std::string& physicalCameraId) {
    StreamOption stream;
    stream.format = format;
    stream.width = width;
    stream.height = height;
    stream.physicalCameraId = physicalCameraId;
    return stream;
}

// On success the whole of *stream is replaced, so anything else a caller wants in it must be set
// afterwards. On failure it is untouched.
bool previewStream(const camera_metadata_t* characteristics, StreamOption* stream) {
    uint32_t width = 0;
    uint32_t height = 0;
    if (!previewSize(characteristics, &width, &height)) {
        return false;
    }
    *stream = streamOf(kFormatYuv, width, height);
    return true;
}

// Turns a missing YUV output into a skip rather than a failure; a false answer means the test has
// its verdict and should return.
bool previewOrSkip(TestContext& test, StreamOption* stream) {
    if (!previewStream(test.characteristics(), stream)) {
        test.skip("the camera lists no YUV output");
        return false;
    }
    return true;
}

std::string formatText(int32_t format) {
    switch (format) {
        case kFormatRaw16:
            return "RAW16";
        case kFormatBlob:
            return "BLOB";
        case kFormatImplementationDefined:
            return "IMPLEMENTATION_DEFINED";
        case kFormatYuv:
            return "YUV";
        default:
            break;
    }
    // Room enough for the longest text: "0x", eight hex digits and the closing zero take 11
    // characters.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(format));
    return text;
}

// The parts are added in a fixed order, for example "YUV 640x480 of camera 3 for video"; the
// camera and video parts appear only when set.
std::string streamText(const StreamOption& stream) {
    std::string text = formatText(stream.format) + " " + std::to_string(stream.width) + "x" +
                       std::to_string(stream.height);
    if (!stream.physicalCameraId.empty()) {
        text += " of camera " + stream.physicalCameraId;
    }
    if (stream.video) {
        text += " for video";
    }
    return text;
}

// A type without a name here is still told apart by its number, as in "template 42".
std::string templateText(uint32_t templateType) {
    switch (templateType) {
        case kTemplatePreview:
            return "preview";
        case kTemplateStillCapture:
            return "still capture";
        case kTemplateVideoRecord:
            return "video record";
        case kTemplateVideoSnapshot:
            return "video snapshot";
        case kTemplateZeroShutterLag:
            return "zero shutter lag";
        case kTemplateManual:
            return "manual";
        default:
            return "template " + std::to_string(templateType);
    }
}

// Failure text is put together only when configure refuses, and lists the streams as streamText
// words them, separated by commas. An empty list is worded "no stream".
bool configureOrFail(TestContext& test, CameraClient& client,
                     const std::vector<StreamOption>& streams, uint32_t mode,
                     const CameraMetadata* sessionParams, uint32_t minBuffers,
                     V3_4::HalStreamConfiguration* answer) {
    std::string error;
    if (client.configure(streams, mode, sessionParams, minBuffers, &error, answer) == Status::OK) {
        return true;
    }
    std::string what;
    for (const StreamOption& stream : streams) {
        what += (what.empty() ? "" : ", ") + streamText(stream);
    }
    test.fail("configuring " + (what.empty() ? std::string("no stream") : what) +
              (mode == kConstrainedHighSpeedMode ? " in constrained high-speed mode" : "") + ": " +
              error);
    return false;
}

// Trusts the camera's maximum when it is above zero: 3 stays 3 and 20 becomes 16, while 0 or a
// stream id missing from the answer gives the default of 4.
uint32_t buffersHeld(const V3_4::HalStreamConfiguration& answer, int32_t streamId) {
    for (const V3_4::HalStream& stream : answer.streams) {
        if (stream.v3_3.v3_2.id == streamId && stream.v3_3.v3_2.maxBuffers > 0) {
            return std::min(stream.v3_3.v3_2.maxBuffers, kMostBuffersHeld);
        }
    }
    return kDefaultBuffersHeld;
}

bool setVendorFrameRate(CameraMetadata* settings, int32_t framesPerSecond) {
    android::sp<VendorTagDescriptor> descriptor =
        VendorTagDescriptor::getGlobalVendorTagDescriptor();
    uint32_t tag = 0;
    // With no global vendor tag descriptor there is nothing to look the name up in, so that is
    // tested first. False leaves the settings unchanged.
    if (descriptor == nullptr ||
        CameraMetadata::getTagFromName(kFrameRateTagName, descriptor.get(), &tag) != android::OK) {
        return false;
    }
    return settings->update(tag, &framesPerSecond, 1) == android::OK;
}

// Fetches the template, then sets the vendor frame rate to 0 where that tag exists. Failing to set
// it is accepted; failing to get the template fails the test.
bool templateSettings(TestContext& test, CameraClient& client, uint32_t templateType,
                      CameraMetadata* settings) {
    const Status status = client.defaultSettings(templateType, settings);
    if (status != Status::OK) {
        test.fail("constructDefaultRequestSettings(" + templateText(templateType) + ") answered " +
                  statusText(status));
        return false;
    }
    // A module without the virtual camera's tag makes frames at its own rate.
    (void)setVendorFrameRate(settings, 0);
    return true;
}

// Makes count equal requests. Naming no stream means all the configured ones, and the list is then
// written out only to find the physical cameras involved.
std::vector<CameraClient::Request> makeRequests(const CameraClient& client,
                                                const CameraMetadata& settings, uint32_t count,
                                                const std::vector<size_t>& streams) {
    const std::vector<StreamOption>& configured = client.configuredStreams();
    std::vector<size_t> used = streams;
    if (used.empty()) {
        for (size_t s = 0; s < configured.size(); ++s) {
            used.push_back(s);
        }
    }
    std::vector<std::string> physicalIds;
    for (size_t s : used) {
        // Each physical camera is taken once: streams on cameras 2, 3 and 2 give the ids 2 and 3.
        // An index beyond the configured streams adds no id.
        if (s < configured.size() && !configured[s].physicalCameraId.empty() &&
            std::find(physicalIds.begin(), physicalIds.end(), configured[s].physicalCameraId) ==
                physicalIds.end()) {
            physicalIds.push_back(configured[s].physicalCameraId);
        }
    }
    std::vector<CameraClient::Request> requests(count);
    for (CameraClient::Request& request : requests) {
        request.settings = settings;
        // Passes on the caller's list, not the expanded one, so an empty list stays empty in the
        // request.
        request.streams = streams;
        for (const std::string& id : physicalIds) {
            // Every physical camera involved gets the same settings as the request itself.
            request.physicalSettings.emplace_back(id, settings);
        }
    }
    return requests;
}

// Sends without waiting for results. A refused call fails the test, clears *accepted and ends the
// sending, while requests sent earlier may still be in flight.
uint32_t sendRequests(TestContext& test, CameraClient& client,
                      std::vector<CameraClient::Request> requests, uint32_t batch, bool* accepted,
                      const std::string& context) {
    const uint32_t count = static_cast<uint32_t>(requests.size());
    // Numbers for all the requests are reserved at once, so request i is frame first + i whatever
    // the batch size.
    const uint32_t first = test.nextFrames(count);
    // A batch of 0 would never advance the loop below.
    batch = std::max<uint32_t>(batch, 1);
    *accepted = true;
    // Progress reports (and the stage of a hang) count these frames among those wanted.
    client.setFramesWanted(client.framesCompleted() + client.inFlight() + count);
    for (uint32_t sent = 0; sent < count; sent += batch) {
        // The last call takes what is left: 10 requests in batches of 4 go out as 4, 4 and 2,
        // starting at first, first + 4 and first + 8.
        const uint32_t n = std::min(batch, count - sent);
        std::vector<CameraClient::Request> call(
            std::make_move_iterator(requests.begin() + sent),
            std::make_move_iterator(requests.begin() + sent + n));
        uint32_t processed = 0;
        std::string error;
        if (client.submit(first + sent, std::move(call), &processed, &error) != Status::OK) {
            test.fail(context.empty() ? error : context + ": " + error);
            *accepted = false;
            break;
        }
    }
    return first;
}

// Waits even if a request was refused, because those accepted before it are still to come back.
// *complete tells the outcome of the waiting alone; the refusal has already failed the test.
uint32_t sendAndWait(TestContext& test, CameraClient& client,
                     std::vector<CameraClient::Request> requests, uint32_t batch, bool* complete,
                     const std::string& context) {
    bool accepted = false;
    const uint32_t first =
        sendRequests(test, client, std::move(requests), batch, &accepted, context);
    *complete = client.waitForInFlight(test.waitMs());
    if (!*complete) {
        // A flush asks the camera to return what it still holds, and the second wait follows even
        // if the flush answers an error. *complete is then the answer of that second wait.
        const Status flushed = client.flush();
        if (flushed != Status::OK) {
            test.fail((context.empty() ? std::string() : context + ": ") + "flush after " +
                      std::to_string(test.waitMs()) + " ms of silence answered " +
                      statusText(flushed));
        }
        *complete = client.waitForInFlight(test.waitMs());
    }
    return first;
}

bool captureAll(TestContext& test, CameraClient& client,
                std::vector<CameraClient::Request> requests, uint32_t* firstFrame, uint32_t batch,
                const std::string& context) {
    // Taken before the requests are moved away, since the failure text needs it.
    const size_t count = requests.size();
    bool complete = false;
    const uint32_t first =
        sendAndWait(test, client, std::move(requests), batch, &complete, context);
    // Set even when frames are missing, so a caller can still name the frames it sent.
    if (firstFrame != nullptr) {
        *firstFrame = first;
    }
    if (!complete) {
        // The silence is twice the wait because sendAndWait waited once before the flush and once
        // after: with a wait of 3000 ms the text says 6000.
        test.fail((context.empty() ? std::string() : context + ": ") +
                  std::to_string(client.inFlight()) + " of " + std::to_string(count) +
                  " frames still missing after a flush and " + std::to_string(2 * test.waitMs()) +
                  " ms of silence: " + client.describeMissing());
    }
    return complete;
}

uint32_t captureForRules(TestContext& test, CameraClient& client,
                         std::vector<CameraClient::Request> requests, uint32_t batch) {
    // What flush does not bring back either is for the rules to name, frame by frame.
    bool complete = false;
    return sendAndWait(test, client, std::move(requests), batch, &complete);
}

// Runs the call in a thread of its own and waits for it at most waitMs. After a false answer the
// call may still be running, so whatever it refers to must outlive this function.
bool callWithin(int waitMs, std::function<void()> call) {
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool returned = false;
    };
    // Shared between both threads: after a timeout this function returns, and the worker's copy of
    // the pointer keeps the lock and flag alive.
    auto state = std::make_shared<State>();
    std::thread worker([state, call = std::move(call)] {
        call();
        // Locked after the call, not around it; otherwise a hanging call would hold the lock and
        // the timed wait could not return.
        std::lock_guard<std::mutex> guard(state->lock);
        state->returned = true;
        state->changed.notify_all();
    });
    bool returned = false;
    {
        std::unique_lock<std::mutex> guard(state->lock);
        // The predicate covers a call that ends before the wait begins, and keeps a spurious
        // wakeup from passing for a return.
        returned = state->changed.wait_for(guard, std::chrono::milliseconds(waitMs),
                                           [&] { return state->returned; });
    }
    if (returned) {
        // Doesn't wait long, as the worker has nothing left to do once the flag is set.
        worker.join();
    } else {
        // Stuck in the camera: it keeps what it owns and ends with the process.
        worker.detach();
    }
    return returned;
}

// Null characteristics, a missing entry and an entry of another type all give an empty set, just
// as an empty entry does, so callers can't tell these apart.
std::set<int32_t> int32List(const camera_metadata_t* characteristics, uint32_t tag) {
    std::set<int32_t> values;
    camera_metadata_ro_entry_t entry{};
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, tag, &entry) != 0 ||
        entry.type != TYPE_INT32) {
        return values;
    }
    values.insert(entry.data.i32, entry.data.i32 + entry.count);
    return values;
}

bool hasCapability(const camera_metadata_t* characteristics, uint8_t capability) {
    camera_metadata_ro_entry_t entry{};
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, ANDROID_REQUEST_AVAILABLE_CAPABILITIES,
                                      &entry) != 0 ||
        entry.type != TYPE_BYTE) {
        return false;
    }
    // Capabilities are stored as a list of bytes, so the value is searched for among them rather
    // than tested as a bit.
    return std::find(entry.data.u8, entry.data.u8 + entry.count, capability) !=
           entry.data.u8 + entry.count;
}

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

std::string tagText(uint32_t tag) {
    const char* section = get_camera_metadata_section_name(tag);
    const char* name = get_camera_metadata_tag_name(tag);
    // Tags unknown to the metadata library have no names, so such a tag is shown by number, as in
    // "tag 0x80010000".
    if (section == nullptr || name == nullptr) {
        return "tag " + hexText(tag);
    }
    return std::string(section) + "." + name + " (" + hexText(tag) + ")";
}

// A null answer means the test has already been failed, here or by get_camera_info, so the caller
// only has to return.
const camera_metadata_t* usableCharacteristics(TestContext& test) {
    const std::string camera = "camera " + test.cameraId();
    const camera_metadata_t* chars = test.characteristics();
    if (chars == nullptr) {
        // A failing get_camera_info failed the test already, saying so.
        if (!test.cameraInfoFailed()) {
            test.fail(camera +
                      ": the module wrapper has no characteristics for it (get_camera_info "
                      "gave none)");
        }
        return nullptr;
    }
    // Checked before callers read any entry, since lookups follow offsets stored in the buffer.
    // The null argument means no expected size is compared.
    if (int res = validate_camera_metadata_structure(chars, nullptr); res != 0) {
        test.fail(camera +
                  ": its characteristics are malformed "
                  "(validate_camera_metadata_structure answers " +
                  std::to_string(res) + ")");
        return nullptr;
    }
    return chars;
}

// Together with findByte this ties the metadata type to the C++ type of the value, which findFirst
// relies on for the size of its copy.
bool findInt64(const camera_metadata_t* metadata, uint32_t tag, int64_t* value) {
    return findFirst(metadata, tag, TYPE_INT64, value);
}

bool findByte(const camera_metadata_t* metadata, uint32_t tag, uint8_t* value) {
    return findFirst(metadata, tag, TYPE_BYTE, value);
}

}  // namespace camhal
