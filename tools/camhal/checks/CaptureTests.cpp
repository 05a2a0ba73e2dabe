// SPDX-License-Identifier: Apache-2.0
// The Capture family of the conformance suite: frames captured with each template, settings that
// change from request to request, what results carry, and the protocol rules every frame keeps.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/ResultKeyRule.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/checks/ShutterOrder.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using PhysicalMetadata = std::vector<std::pair<std::string, const camera_metadata_t*>>;

// Frames captured with each template, and by the tests of one session's frames.
constexpr uint32_t kFramesPerTemplate = 5;
// The descriptions in captureTests and kProtocolTests spell this out as "10 frames", and the
// EveryTemplate text says 5 for the constant above. Changing either number means changing those
// texts too.
constexpr uint32_t kFramesPerRun = 10;

// The smallest of the sizes (by area).
StreamSize smallestOf(const std::vector<StreamSize>& sizes) {
    // The list must not be empty: min_element would then return end(), which may not be
    // dereferenced. Every caller tests for that first. Of sizes with equal area the first listed
    // is taken.
    return *std::min_element(sizes.begin(), sizes.end(),
                             [](const StreamSize& a, const StreamSize& b) {
                                 // One factor is widened so that the product is computed in 64
                                 // bits. In 32 bits an area such as 70000 x 70000 = 4900000000
                                 // would wrap to 605032704 and could pass for a small one.
                                 return uint64_t{a.width} * a.height < uint64_t{b.width} * b.height;
                             });
}

// The camera's smallest YUV stream and, for a logical multi-camera, the smallest YUV stream of
// its first physical camera: the protocol does not depend on sizes, and small frames keep slow
// builds quick. False after skip() when the camera lists no YUV output.
bool smallCaptureStreams(TestContext& test, std::vector<StreamOption>* streams) {
    const camera_metadata_t* characteristics = test.characteristics();
    const std::vector<StreamSize> yuv = advertisedOutputSizes(characteristics, kFormatYuv);
    if (yuv.empty()) {
        test.skip("the camera lists no YUV output");
        return false;
    }
    const StreamSize logical = smallestOf(yuv);
    // Replaces whatever the caller's list held, so the logical camera's stream is at index 0. The
    // physical camera's stream, and the JPEG stream of ruleStreams, are appended behind it.
    streams->assign({streamOf(kFormatYuv, logical.width, logical.height)});
    const std::vector<std::string> physical = physicalCameraIds(characteristics);
    if (!physical.empty()) {
        // Sizes are looked up in the physical camera's own characteristics, since the logical
        // camera's list need not hold for it.
        const std::vector<StreamSize> sizes = advertisedOutputSizes(
            test.provider().physicalCharacteristics(physical.front()), kFormatYuv);
        // A physical camera without a YUV output is passed over without a skip; the logical stream
        // alone is enough for the test to run.
        if (!sizes.empty()) {
            const StreamSize size = smallestOf(sizes);
            streams->push_back(streamOf(kFormatYuv, size.width, size.height, physical.front()));
        }
    }
    return true;
}

// The templates the camera's capabilities require.
std::vector<uint32_t> requiredTemplates(const camera_metadata_t* characteristics) {
    // Stays empty when none of the capabilities below is listed, which everyTemplate turns into a
    // skip.
    std::vector<uint32_t> templates;
    if (hasCapability(characteristics,
                      ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE)) {
        // This is an assignment, which replaces the list, so it has to come before the push_back
        // calls below.
        templates = {kTemplatePreview, kTemplateStillCapture, kTemplateVideoRecord,
                     kTemplateVideoSnapshot};
    }
    // Either kind of reprocessing asks for the same template, so one condition covers both and a
    // camera listing both gets it once.
    if (hasCapability(characteristics,
                      ANDROID_REQUEST_AVAILABLE_CAPABILITIES_PRIVATE_REPROCESSING) ||
        hasCapability(characteristics, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_YUV_REPROCESSING)) {
        templates.push_back(kTemplateZeroShutterLag);
    }
    if (hasCapability(characteristics, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MANUAL_SENSOR)) {
        templates.push_back(kTemplateManual);
    }
    return templates;
}

// Runs the templates one after another in a single session with one preview stream. The conditions
// for a skip are settled before the session is opened, so a camera with nothing to test is not
// opened for it.
void everyTemplate(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    const std::vector<uint32_t> templates = requiredTemplates(characteristics);
    if (templates.empty()) {
        test.skip("the camera lists no capability that requires a request template");
        return;
    }
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr || !configureOrFail(test, *session->client, {preview})) {
        return;
    }
    CameraClient& client = *session->client;
    for (uint32_t templateType : templates) {
        CameraMetadata settings;
        // A template whose settings cannot be had is passed over and the loop goes on. The null
        // pointer declines the number of the first frame, which nothing here needs, 1 is the batch
        // size, and the text names the template in failures.
        if (templateSettings(test, client, templateType, &settings)) {
            // A template whose frames fall short fails the test; the others are still tried.
            (void)captureAll(test, client, makeRequests(client, settings, kFramesPerTemplate),
                             nullptr, 1, "the " + templateText(templateType) + " template");
        }
    }
}

// A setting that requests may change and results report: its tag, its type, and the value the
// request of a frame asks for.
struct Alternation {
    // Used three ways: to set the value in the request, to find it in the results, and to name it
    // in failures.
    uint32_t tag;
    // Either TYPE_INT32 or TYPE_BYTE. setValue writes anything but TYPE_INT32 as a byte, so
    // another type needs a branch there and in readValue.
    uint8_t type;
    // Takes the request's place in the run, counted from 0, not its frame number. It must return
    // the same value for the same index, because settingsPerRequest calls it once to fill the
    // request and again to judge the result.
    int64_t (*value)(uint32_t index);
};

// Gives 0 for even and 1 for odd requests: 0, 1, 0, 1 and so on. Neighbouring requests always
// differ, so a setting applied one frame late shows up as a mismatch.
int64_t alternateOffOn(uint32_t index) {
    return index % 2;
}

// Over a run of 10 requests the values are 7000 to 7009. If the results of request 3 say 7002
// instead of 7003, they carry the settings of the request before. All of them fit the int32 that
// setValue writes.
int64_t requestIdOf(uint32_t index) {
    // A value of its own for every request, so that a result carrying another request's is told.
    return 7000 + index;
}

// Only a value of exactly 1 counts as available; when findByte does not succeed the answer is
// false, so the lock is left out of the test.
bool lockAvailable(const camera_metadata_t* characteristics, uint32_t tag) {
    uint8_t available = 0;
    return findByte(characteristics, tag, &available) && available == 1;
}

// Picks the settings this camera can be tested with. An empty result makes settingsPerRequest
// skip.
std::vector<Alternation> alternations(const camera_metadata_t* characteristics) {
    const std::set<int32_t> requestKeys =
        int32List(characteristics, ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS);
    const std::set<int32_t> resultKeys =
        int32List(characteristics, ANDROID_REQUEST_AVAILABLE_RESULT_KEYS);
    // A tag must be in both lists: as a request key so that it may be sent, and as a result key so
    // that its absence from the results can be called a failure. The casts are there because the
    // lists hold tags as int32 while the constants are unsigned.
    auto listed = [&](uint32_t tag) {
        return requestKeys.count(static_cast<int32_t>(tag)) != 0 &&
               resultKeys.count(static_cast<int32_t>(tag)) != 0;
    };
    std::vector<Alternation> chosen;
    if (listed(ANDROID_REQUEST_ID)) {
        chosen.push_back({ANDROID_REQUEST_ID, TYPE_INT32, requestIdOf});
    }
    // Being listed is not enough for a lock: a camera may know the key and still not support
    // locking, and then it could not be held to the value 1 that every second request asks for.
    if (listed(ANDROID_CONTROL_AE_LOCK) &&
        lockAvailable(characteristics, ANDROID_CONTROL_AE_LOCK_AVAILABLE)) {
        chosen.push_back({ANDROID_CONTROL_AE_LOCK, TYPE_BYTE, alternateOffOn});
    }
    if (listed(ANDROID_CONTROL_AWB_LOCK) &&
        lockAvailable(characteristics, ANDROID_CONTROL_AWB_LOCK_AVAILABLE)) {
        chosen.push_back({ANDROID_CONTROL_AWB_LOCK, TYPE_BYTE, alternateOffOn});
    }
    return chosen;
}

// False means that the metadata refused the value; the caller then fails the test before anything
// is sent.
bool setValue(CameraMetadata* settings, const Alternation& alternation, int64_t value) {
    if (alternation.type == TYPE_INT32) {
        // The overload of update, and with it the type of the entry written, follows from the
        // pointer's type. The 64-bit value therefore has to be narrowed to the tag's own type
        // first.
        const int32_t v = static_cast<int32_t>(value);
        return settings->update(alternation.tag, &v, 1) == android::OK;
    }
    const uint8_t v = static_cast<uint8_t>(value);
    return settings->update(alternation.tag, &v, 1) == android::OK;
}

// The value of a result entry as the alternation reads it; false when absent. A value of
// another type or count is reported as such.
bool readValue(const camera_metadata_t* metadata, const Alternation& alternation,
               std::string* found) {
    camera_metadata_ro_entry_t entry{};
    // Null metadata is treated like metadata without the tag, and found is left untouched in both
    // cases.
    if (metadata == nullptr ||
        find_camera_metadata_ro_entry(metadata, alternation.tag, &entry) != 0) {
        return false;
    }
    // A malformed entry still counts as found. Its text, such as "2 value(s) of type int32",
    // cannot equal the plain number asked for, so the test fails showing what came instead of
    // saying that nothing did. The bound on the type keeps the lookup inside the table of names.
    if (entry.type != alternation.type || entry.count != 1) {
        *found = std::to_string(entry.count) + " value(s) of type " +
                 (entry.type < NUM_TYPES ? camera_metadata_type_names[entry.type] : "unknown");
    } else if (entry.type == TYPE_INT32) {
        *found = std::to_string(entry.data.i32[0]);
    } else {
        *found = std::to_string(entry.data.u8[0]);
    }
    return true;
}

// Gives every request its own values, records what the results say while the frames are captured,
// and compares the two once all frames are in. Request i and its results are matched through the
// frame number first + i.
void settingsPerRequest(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    const std::vector<Alternation> changing = alternations(characteristics);
    if (changing.empty()) {
        test.skip(
            "the camera lists none of android.request.id, android.control.aeLock and "
            "android.control.awbLock (with its lock available) as both a request and a "
            "result key");
        return;
    }
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    // What the session's threads record (what each frame's results said of each setting, the
    // last partial that had it winning), kept until the session is closed.
    FrameLog log;
    // Guards seen, which the metadata inspector fills while the session is running and the
    // comparison at the end reads.
    std::mutex lock;
    // Frame number, then tag, then the value as text. Text lets numbers and the descriptions of
    // malformed entries be stored and compared alike.
    std::map<uint32_t, std::map<uint32_t, std::string>> seen;
    // Declared after the log, the lock and the map because locals are destroyed in reverse order:
    // the session goes first, while everything its callbacks refer to still exists.
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [&](const CaptureEvent& event) { log.add(event); });
    if (watched == nullptr || !configureOrFail(test, watched->client(), {preview})) {
        return;
    }
    CameraClient& client = watched->client();
    CameraMetadata base;
    if (!templateSettings(test, client, kTemplatePreview, &base)) {
        return;
    }
    // Set before the requests are sent, so that the results of the first frame are seen too.
    client.setMetadataInspector([&](uint32_t frameNumber, uint32_t,
                                    const camera_metadata_t* metadata, const PhysicalMetadata&) {
        std::lock_guard<std::mutex> guard(lock);
        for (const Alternation& alternation : changing) {
            std::string found;
            // A partial without the tag leaves the earlier value in place. If partial 1 says
            // aeLock = 1 and partial 2 does not mention it, 1 stands.
            if (readValue(metadata, alternation, &found)) {
                seen[frameNumber][alternation.tag] = found;
            }
        }
    });
    // All requests start from the same template settings; the loop below then changes each one's
    // own copy.
    std::vector<CameraClient::Request> requests = makeRequests(client, base, kFramesPerRun);
    for (uint32_t i = 0; i < kFramesPerRun; ++i) {
        for (const Alternation& alternation : changing) {
            if (!setValue(&requests[i].settings, alternation, alternation.value(i))) {
                test.fail("the settings of request " + std::to_string(i) + " cannot take " +
                          tagText(alternation.tag));
                return;
            }
        }
    }
    uint32_t first = 0;
    // When frames fall short there is no comparison, since missing results would only add failures
    // that follow from the first.
    if (!captureAll(test, client, std::move(requests), &first)) {
        return;
    }
    // The session is still open here, so its threads may yet call the inspector. The guard is
    // declared after the session and is therefore released before the session is destroyed, so
    // closing does not happen with the lock held.
    std::lock_guard<std::mutex> guard(lock);
    for (uint32_t i = 0; i < kFramesPerRun; ++i) {
        const uint32_t frameNumber = first + i;
        // With its metadata lost, a frame has nothing to compare, and its missing values are not
        // counted against it here.
        if (metadataLost(log.frame(frameNumber))) {
            continue;
        }
        for (const Alternation& alternation : changing) {
            // For i = 3 this is "7003" for the request id and "1" for a lock.
            const std::string asked = std::to_string(alternation.value(i));
            auto frame = seen.find(frameNumber);
            // Absence is ruled out here first, so the lookups with [] in the next branch find an
            // existing entry and do not insert an empty one.
            if (frame == seen.end() || frame->second.count(alternation.tag) == 0) {
                test.fail("frame " + std::to_string(frameNumber) + ": its results carry no " +
                          tagText(alternation.tag) + "; its request asked for " + asked);
            } else if (frame->second[alternation.tag] != asked) {
                test.fail("frame " + std::to_string(frameNumber) + ": its results carry " +
                          tagText(alternation.tag) + " = " + frame->second[alternation.tag] +
                          "; its request asked for " + asked);
            }
        }
    }
}

// Feeds each partial result to one CameraResultKeys object during the capture and turns the
// breaches it has gathered into failures afterwards.
void resultKeysListed(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    // What the session's threads record, kept until the session is closed.
    std::mutex lock;
    // Shared by the inspector and the final loop, so it is used under the lock once frames are on
    // their way. It is declared before the session in order to outlive it.
    CameraResultKeys rule(characteristics, test.provider());
    if (!rule.listsKeys()) {
        test.skip("the camera lists no android.request.availableResultKeys to hold results to");
        return;
    }
    std::vector<StreamOption> streams;
    if (!smallCaptureStreams(test, &streams)) {
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr || !configureOrFail(test, *session->client, streams)) {
        return;
    }
    CameraClient& client = *session->client;
    CameraMetadata settings;
    if (!templateSettings(test, client, kTemplatePreview, &settings)) {
        return;
    }
    client.setMetadataInspector([&](uint32_t frameNumber, uint32_t partialResult,
                                    const camera_metadata_t* metadata,
                                    const PhysicalMetadata& physical) {
        // The partial index and the physical cameras' metadata are passed on as well, because
        // those keys are judged too.
        std::lock_guard<std::mutex> guard(lock);
        (void)rule.add(frameNumber, partialResult, metadata, physical);
    });
    // Frames that fall short fail the test; the keys of those that came are judged all the same.
    (void)captureAll(test, client, makeRequests(client, settings, kFramesPerRun));
    // Taken only after captureAll has returned. Holding it during the capture would block the
    // inspector, which needs the same lock to take in the results being waited for.
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& breach : rule.breaches()) {
        test.fail(breach);
    }
}

// Judges two things per frame: that its shutter follows the earlier ones, and that its sensor
// timestamp is the same number. Shutters come from the event log, sensor timestamps from the
// metadata inspector, and they meet by frame number.
void shutterTimestamps(TestContext& test) {
    std::vector<StreamOption> streams;
    if (!smallCaptureStreams(test, &streams)) {
        return;
    }
    // What the session's threads record, kept until the session is closed.
    FrameLog log;
    std::mutex lock;
    std::map<uint32_t, int64_t> sensorTimestamps;
    std::unique_ptr<WatchedSession> watched =
        openWatched(test, [&](const CaptureEvent& event) { log.add(event); });
    if (watched == nullptr || !configureOrFail(test, watched->client(), streams)) {
        return;
    }
    CameraClient& client = watched->client();
    CameraMetadata settings;
    if (!templateSettings(test, client, kTemplatePreview, &settings)) {
        return;
    }
    client.setMetadataInspector([&](uint32_t frameNumber, uint32_t,
                                    const camera_metadata_t* metadata, const PhysicalMetadata&) {
        int64_t timestamp = 0;
        // Partials without the timestamp leave the map alone; should several carry one, the last
        // to arrive is kept.
        if (findInt64(metadata, ANDROID_SENSOR_TIMESTAMP, &timestamp)) {
            std::lock_guard<std::mutex> guard(lock);
            sensorTimestamps[frameNumber] = timestamp;
        }
    });
    uint32_t first = 0;
    if (!captureAll(test, client, makeRequests(client, settings, kFramesPerRun), &first)) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Carries what it has seen from one frame to the next, so there is one for the whole run and
    // the loop goes through the frames in ascending order.
    ShutterOrder order;
    for (uint32_t frameNumber = first; frameNumber < first + kFramesPerRun; ++frameNumber) {
        const FrameLog::Frame frame = log.frame(frameNumber);
        // A frame without exactly one shutter is OneShutterBeforeFinalResult's to report.
        if (frame.shutters.size() != 1) {
            continue;
        }
        const uint64_t shutter = frame.shutters.front();
        const std::string name = "frame " + std::to_string(frameNumber);
        std::string breach;
        // Comes before the check for lost metadata, so a frame whose results were lost still has
        // its shutter held to the order.
        if (!order.follow(frameNumber, shutter, &breach)) {
            test.fail(breach);
        }
        if (metadataLost(frame)) {
            continue;
        }
        // The comparison below casts the signed metadata value to the shutter's unsigned type and
        // asks for exact equality; a difference of 1 ns already fails.
        auto reported = sensorTimestamps.find(frameNumber);
        if (reported == sensorTimestamps.end()) {
            test.fail(name +
                      ": its results carry no android.sensor.timestamp (int64); its "
                      "shutter said " +
                      std::to_string(shutter) + " ns");
        } else if (static_cast<uint64_t>(reported->second) != shutter) {
            test.fail(name + ": android.sensor.timestamp is " + std::to_string(reported->second) +
                      " ns, its shutter said " + std::to_string(shutter) + " ns");
        }
    }
}

// The small streams and the smallest JPEG (when the camera makes JPEGs): the buffers of several
// kinds a frame of the protocol tests returns.
bool ruleStreams(TestContext& test, std::vector<StreamOption>* streams) {
    // Must come first, because smallCaptureStreams overwrites the list. A false return means the
    // test has already been marked as skipped.
    if (!smallCaptureStreams(test, streams)) {
        return false;
    }
    std::vector<StreamSize> jpeg = advertisedOutputSizes(test.characteristics(), kFormatBlob);
    // The JPEG stream goes last. A logical camera with all three kinds gets YUV, physical YUV,
    // JPEG as streams 0, 1 and 2; a plain camera has JPEG at 1, and one without JPEG output runs
    // on YUV alone.
    if (!jpeg.empty()) {
        const StreamSize smallest = smallestOf(jpeg);
        streams->push_back(streamOf(kFormatBlob, smallest.width, smallest.height));
    }
    return true;
}

// The body of a protocol test: frames captured for the rule the test lists to judge.
void captureForRule(TestContext& test) {
    // The same for every row of kProtocolTests: it makes no judgement of its own, and which rule
    // decides is set in the TestCase that captureTests builds.
    std::vector<StreamOption> streams;
    if (!ruleStreams(test, &streams)) {
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr || !configureOrFail(test, *session->client, streams)) {
        return;
    }
    CameraClient& client = *session->client;
    CameraMetadata settings;
    if (templateSettings(test, client, kTemplatePreview, &settings)) {
        captureForRules(test, client, makeRequests(client, settings, kFramesPerRun));
    }
}

// The protocol tests, one for each rule: name, rule, what it makes sure of, a failure it catches.
struct ProtocolTest {
    const char* name;
    // Becomes the only entry in the test's list of rules, so a breach of another rule is left to
    // the test that lists that one.
    Rule rule;
    const char* ensures;
    const char* catches;
};

// A new row is enough to add a protocol test, as long as its rule can be judged from the frames
// captureForRule captures.
const ProtocolTest kProtocolTests[] = {
    {"OneShutterBeforeFinalResult", Rule::kOneShutterBeforeFinalResult,
     "each of 10 frames (on the smallest YUV and JPEG outputs and, on a logical camera, the "
     "smallest YUV output of its first physical camera) gets exactly "
     "one shutter, before its final result; a failed request may have none",
     "Capture.OneShutterBeforeFinalResult: frame 3: final result before any shutter"},
    {"PartialResultsWithinCount", Rule::kPartialResultsWithinCount,
     "the metadata of each of 10 frames comes with partial indices 1 to the camera's partial "
     "result count, each once",
     "Capture.PartialResultsWithinCount: frame 3: partial index 3 outside 1 to 2"},
    {"EveryBufferReturnedOnce", Rule::kEveryBufferReturnedOnce,
     "every buffer of 10 frames comes back exactly once, and nothing that was not sent comes "
     "back",
     "Capture.EveryBufferReturnedOnce: frame 3 stream 0: buffer returned twice"},
    {"NothingLeftInFlight", Rule::kNothingLeftInFlight,
     "once 10 frames are sent and waited for (with a flush after the deadline of silence), no "
     "frame is still waiting for a buffer, a partial result or its shutter",
     "Capture.NothingLeftInFlight: frame 3: still waiting for 1 buffer(s)"},
};

}  // namespace

// Returns the four tests with bodies of their own, then one for each row of kProtocolTests, in
// that order.
std::vector<TestCase> captureTests() {
    std::vector<TestCase> tests;
    // The empty braces are the list of rules. This test and the next three report through their
    // own bodies, unlike the protocol tests at the end.
    tests.push_back({"Capture",
                     "EveryTemplate",
                     "every template the camera's capabilities require (preview, still capture, "
                     "video record and video snapshot for BACKWARD_COMPATIBLE, zero shutter lag "
                     "for reprocessing, manual for MANUAL_SENSOR) captures 5 frames on a preview "
                     "stream",
                     "the video snapshot template: 1 of 5 frames still missing after a flush and "
                     "10000 ms of silence: frame 7: still waiting for 1 buffer(s)",
                     true,
                     {},
                     everyTemplate});
    tests.push_back({"Capture",
                     "SettingsPerRequest",
                     "settings change from request to request: over 10 frames android.request.id "
                     "takes a new value each request and android.control.aeLock and awbLock "
                     "alternate (those the camera lists as request and result keys, locks only "
                     "when available), and each frame's results carry its own request's values",
                     "frame 5: its results carry android.control.aeLock (0x10003) = 0; its "
                     "request asked for 1",
                     true,
                     {},
                     settingsPerRequest});
    tests.push_back({"Capture",
                     "ResultKeysListed",
                     "every key in the results of 10 frames, vendor tags included, is one the "
                     "camera lists in android.request.availableResultKeys (a physical camera's "
                     "metadata: in that camera's list)",
                     "frame 0 partial 2: the result carries com.vendor.sensor.gain (0x80000003), "
                     "which is not in android.request.availableResultKeys (in 10 results in all)",
                     true,
                     {},
                     resultKeysListed});
    tests.push_back({"Capture",
                     "ShutterTimestamps",
                     "the shutter timestamps of 10 frames strictly increase, and each frame's "
                     "android.sensor.timestamp equals its shutter's",
                     "frame 4: android.sensor.timestamp is 1843000000 ns, its shutter said "
                     "1876333333 ns",
                     true,
                     {},
                     shutterTimestamps});
    for (const ProtocolTest& protocol : kProtocolTests) {
        tests.push_back({"Capture",
                         protocol.name,
                         protocol.ensures,
                         protocol.catches,
                         true,
                         {protocol.rule},
                         captureForRule});
    }
    return tests;
}

}  // namespace camhal
