// SPDX-License-Identifier: Apache-2.0
// The Configure family of the conformance suite: the stream configurations a camera must take,
// those it must refuse, and a session that works after either.
#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;

// Frames a configuration that must work captures to show it does.
constexpr uint32_t kFramesPerConfiguration = 3;

// The usage the tool asks for on every output stream it configures (CPU_READ_OFTEN, and
// VIDEO_ENCODER on a video stream); what the camera answers beyond it is its own.
constexpr uint64_t kToolUsage = static_cast<uint64_t>(V3_2::BufferUsage::CPU_READ_OFTEN) |
                                static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);

// The braces widen the width to 64 bits before the multiplication. In 32 bits, 65536x65536 would
// wrap to 0 and sort as the smallest size.
uint64_t area(const StreamSize& size) {
    return uint64_t{size.width} * size.height;
}

// Every advertised output format, at each listed size, or at its largest and smallest sizes
// when it lists more than two.
std::vector<StreamOption> outputsToTry(const camera_metadata_t* characteristics) {
    // The result is empty when no format has a listed size, which both callers turn into a skip.
    // Formats keep the order in which they are advertised. Within a trimmed format the largest
    // size comes first: 640x480, 1280x720 and 1920x1080 become 1920x1080, then 640x480.
    std::vector<StreamOption> streams;
    for (int32_t format : advertisedOutputFormats(characteristics)) {
        std::vector<StreamSize> sizes = advertisedOutputSizes(characteristics, format);
        if (sizes.size() > 2) {
            auto byArea = [](const StreamSize& a, const StreamSize& b) {
                return area(a) < area(b);
            };
            // Compared by area, not by width, so 1000x100 counts as smaller than 400x400. With
            // more than two sizes the range cannot be empty, so both iterators can be
            // dereferenced.
            auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end(), byArea);
            // The braced list copies both sizes before the assignment replaces the elements that
            // the iterators point at. After this line smallest and largest are invalid.
            sizes = {*largest, *smallest};
        }
        for (const StreamSize& size : sizes) {
            streams.push_back(streamOf(format, size.width, size.height));
        }
    }
    return streams;
}

// A size the list does not hold, just above its smallest one, so that only the list makes it
// wrong (a HAL that scales could make it, and must refuse it all the same).
StreamSize unlistedSize(const std::vector<StreamSize>& sizes) {
    // min_element on an empty list returns end(), which must not be dereferenced, so an empty list
    // gets a fixed size instead.
    if (sizes.empty()) {
        return {2, 2};
    }
    StreamSize size = *std::min_element(
        sizes.begin(), sizes.end(),
        [](const StreamSize& a, const StreamSize& b) { return area(a) < area(b); });
    // The first step is taken before any lookup, since the smallest size is itself listed. From a
    // smallest of 176x144 the result is 178x146; if that is listed too, the loop goes on to
    // 180x148. Steps of 2 keep an even size even, so a YUV size is not made odd on the way.
    do {
        size.width += 2;
        size.height += 2;
    } while (std::find(sizes.begin(), sizes.end(), size) != sizes.end());
    return size;
}

// Captures a few frames with the preview template on every configured stream; false after a
// failure.
bool capturePreview(TestContext& test, CameraClient& client) {
    CameraMetadata settings;
    // The template is read again on each call, so a test that reconfigures several times captures
    // each time with settings fetched after that configuration.
    if (!templateSettings(test, client, kTemplatePreview, &settings)) {
        return false;
    }
    return captureAll(test, client, makeRequests(client, settings, kFramesPerConfiguration));
}

// Configures the given streams in normal mode, then captures on them. The && means nothing is
// captured after a failed configuration. Session parameters go into the configuration only; the
// capture requests use the plain preview template.
bool configureAndCapture(TestContext& test, CameraClient& client,
                         const std::vector<StreamOption>& streams,
                         const CameraMetadata* sessionParams = nullptr) {
    return configureOrFail(test, client, streams, kNormalMode, sessionParams) &&
           capturePreview(test, client);
}

// Tries each stream from outputsToTry alone and checks only that the configuration is accepted; no
// frame is captured here. A refused stream fails the test but the loop goes on, so one run names
// all the refused outputs. A session that does not open ends the test.
void everyAdvertisedOutput(TestContext& test) {
    const std::vector<StreamOption> outputs = outputsToTry(test.characteristics());
    if (outputs.empty()) {
        test.skip("the camera lists no output in android.scaler.availableStreamConfigurations");
        return;
    }
    // A session each: a stream id once configured keeps its size for the session's life.
    for (const StreamOption& stream : outputs) {
        std::unique_ptr<TestSession> session = test.open();
        if (session == nullptr) {
            return;
        }
        std::string error;
        if (session->client->configure({stream}, kNormalMode, nullptr, 1, &error) != Status::OK) {
            test.fail(streamText(stream) + " alone, which the camera advertises: " + error);
        }
    }
}

// Walks the same streams as everyAdvertisedOutput, but judges what the camera answers for each
// one. A stream with no usable answer is reported and passed over, while the usage and buffer
// count checks are independent, so one stream can fail both.
void streamsGetUsageAndBuffers(TestContext& test) {
    const std::vector<StreamOption> outputs = outputsToTry(test.characteristics());
    if (outputs.empty()) {
        test.skip("the camera lists no output in android.scaler.availableStreamConfigurations");
        return;
    }
    for (const StreamOption& stream : outputs) {
        std::unique_ptr<TestSession> session = test.open();
        if (session == nullptr) {
            return;
        }
        std::string error;
        V3_4::HalStreamConfiguration answer;
        const Status status =
            session->client->configure({stream}, kNormalMode, nullptr, 1, &error, &answer);
        // Both conditions are needed to stop here. A failed status that still came with streams
        // goes on to the checks below, and an OK with an empty answer is caught by the search for
        // the stream's id.
        if (status != Status::OK && answer.streams.size() == 0) {
            test.fail(streamText(stream) + " alone: " + error + ", so there is no answer to check");
            continue;
        }
        // Points into answer, so it is valid only within this pass of the loop. Matching by id
        // instead of taking the first element keeps an answer for some other stream from passing
        // as this one's.
        const V3_2::HalStream* hal = nullptr;
        for (const V3_4::HalStream& candidate : answer.streams) {
            if (candidate.v3_3.v3_2.id == session->client->streamId(0)) {
                hal = &candidate.v3_3.v3_2;
            }
        }
        if (hal == nullptr) {
            test.fail(streamText(stream) +
                      " alone: the answer has no stream 0, the one configured");
            continue;
        }
        // Clears the bits the tool asked for and looks at what is left. The tool's mask is
        // 0x10003: an answer of 0x3 leaves 0 and fails, while 0x20003 leaves 0x20000 and passes.
        // The mask is the same for all streams, so VIDEO_ENCODER alone does not count as the
        // camera's own addition even where the tool did not ask for it.
        if ((hal->producerUsage & ~kToolUsage) == 0) {
            char text[160];
            // The fixed text is about 90 characters and the two values add at most 32 hex digits,
            // so 160 bytes hold the message. The casts match %llx on platforms where uint64_t is
            // unsigned long.
            std::snprintf(text, sizeof(text),
                          ": the answer's producerUsage 0x%llx adds nothing to the consumer usage "
                          "the tool asked for (0x%llx)",
                          static_cast<unsigned long long>(hal->producerUsage),
                          static_cast<unsigned long long>(kToolUsage));
            test.fail(streamText(stream) + text +
                      "; the camera must add the usage it fills the buffers with");
        }
        if (hal->maxBuffers == 0) {
            test.fail(streamText(stream) +
                      ": the answer's maxBuffers is 0; the camera must say how many buffers of the "
                      "stream it may hold at once");
        }
    }
}

// Sends the unlisted size in two sessions, first alone and then next to a working preview stream.
// The second session captures before and after the refusal, so a capture that fails at the end can
// be told from a camera that did not work to begin with.
void unadvertisedSizeRefused(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    const StreamSize size = unlistedSize(advertisedOutputSizes(characteristics, kFormatYuv));
    const StreamOption unlisted = streamOf(kFormatYuv, size.width, size.height);
    auto expectRefusal = [&](CameraClient& client, const std::vector<StreamOption>& streams,
                             const std::string& how) {
        // Preset for the case where the camera wrongly accepts the stream: the failure message
        // then has a reason to print even if configure reports no error text.
        std::string error = "configureStreams_3_4 answered OK";
        const Status status = client.configure(streams, kNormalMode, nullptr, 1, &error);
        // Only ILLEGAL_ARGUMENT passes. A refusal with another status, such as INTERNAL_ERROR,
        // fails just as an OK does.
        if (status != Status::ILLEGAL_ARGUMENT) {
            test.fail(streamText(unlisted) + ", which the camera does not advertise, " + how +
                      ": " + error +
                      "; a stream the camera does not advertise must be refused with "
                      "ILLEGAL_ARGUMENT");
        }
    };

    // Alone, in a session of its own: the refused stream keeps its id for the session's life.
    {
        std::unique_ptr<TestSession> session = test.open();
        if (session == nullptr) {
            return;
        }
        expectRefusal(*session->client, {unlisted}, "alone");
    }
    // Beside a working stream, then that stream again: the refusal leaves the session usable.
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr || !configureAndCapture(test, *session->client, {preview})) {
        return;
    }
    expectRefusal(*session->client, {preview, unlisted}, "beside " + streamText(preview));
    // This runs even if the refusal check above failed, and the result is ignored because no step
    // depends on it.
    configureAndCapture(test, *session->client, {preview});
}

// Captures on a preview stream, sends a configuration with no streams, then configures and
// captures the preview again in the same session. The first capture makes sure the empty
// configuration reaches a session that has already streamed.
void emptyConfiguration(TestContext& test) {
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr || !configureAndCapture(test, *session->client, {preview})) {
        return;
    }
    std::string error;
    V3_4::HalStreamConfiguration answer;
    const Status status = session->client->configure({}, kNormalMode, nullptr, 1, &error, &answer);
    // There are two ways to pass: OK with no streams in the answer, or ILLEGAL_ARGUMENT, in which
    // case the answer is not looked at. OK with one stream fails here, and INTERNAL_ERROR fails in
    // the branch below.
    if (status == Status::OK && answer.streams.size() != 0) {
        test.fail("the empty configuration was accepted with " +
                  std::to_string(answer.streams.size()) +
                  " stream(s) in the answer; accepted, it leaves no stream configured");
    } else if (status != Status::OK && status != Status::ILLEGAL_ARGUMENT) {
        test.fail("the empty configuration: " + error +
                  "; it is either refused with ILLEGAL_ARGUMENT or accepted");
    }
    configureAndCapture(test, *session->client, {preview});
}

// Picks a second stream that differs from the preview, then runs four configurations in one
// session: preview, both, preview, second alone. Using a single session is the point, since a new
// one for each step would not exercise reconfiguring.
void reconfigure(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    // The second stream: the smallest JPEG, or another YUV size.
    StreamOption second;
    std::vector<StreamSize> jpegSizes = advertisedOutputSizes(characteristics, kFormatBlob);
    std::vector<StreamSize> yuvSizes = advertisedOutputSizes(characteristics, kFormatYuv);
    // Drops the preview's own size from the YUV list, so a second YUV stream cannot have the same
    // size as the preview. The JPEG list is left whole, because a JPEG stream of that size still
    // differs in format.
    yuvSizes.erase(
        std::remove(yuvSizes.begin(), yuvSizes.end(), StreamSize{preview.width, preview.height}),
        yuvSizes.end());
    auto byArea = [](const StreamSize& a, const StreamSize& b) { return area(a) < area(b); };
    if (!jpegSizes.empty()) {
        const StreamSize size = *std::min_element(jpegSizes.begin(), jpegSizes.end(), byArea);
        second = streamOf(kFormatBlob, size.width, size.height);
    } else if (!yuvSizes.empty()) {
        const StreamSize size = *std::min_element(yuvSizes.begin(), yuvSizes.end(), byArea);
        second = streamOf(kFormatYuv, size.width, size.height);
    } else {
        test.skip("the camera lists one output size only, so there is no other stream to add");
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr) {
        return;
    }
    CameraClient& client = *session->client;
    // A stream added, then dropped, then every stream replaced, each configuration capturing on
    // all its streams.
    if (configureAndCapture(test, client, {preview}) &&
        configureAndCapture(test, client, {preview, second}) &&
        configureAndCapture(test, client, {preview})) {
        configureAndCapture(test, client, {second});
    }
}

// Reads the preview template, keeps the entries whose tags the camera lists as session keys, and
// passes them along with the stream configuration. The template has to be fetched before
// configuring, because the parameters are part of that call.
void sessionParameters(TestContext& test) {
    const camera_metadata_t* characteristics = test.characteristics();
    const std::set<int32_t> keys =
        int32List(characteristics, ANDROID_REQUEST_AVAILABLE_SESSION_KEYS);
    if (keys.empty()) {
        test.skip("the camera lists no session keys (android.request.availableSessionKeys)");
        return;
    }
    StreamOption preview;
    if (!previewOrSkip(test, &preview)) {
        return;
    }
    std::unique_ptr<TestSession> session = test.open();
    if (session == nullptr) {
        return;
    }
    CameraClient& client = *session->client;
    CameraMetadata settings;
    if (!templateSettings(test, client, kTemplatePreview, &settings)) {
        return;
    }
    // The session parameters: the template's values of the session keys, as a framework sends.
    CameraMetadata params;
    // The buffer belongs to settings and stays locked until the unlock below. The loop has no
    // early exit, so the two calls stay paired; a return added in between would have to unlock
    // first.
    const camera_metadata_t* buffer = settings.getAndLock();
    const size_t count = get_camera_metadata_entry_count(buffer);
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t entry{};
        // Entries that cannot be read are passed over. The cast brings the unsigned tag into the
        // signed form the key set holds: a vendor tag such as 0x80000000 becomes -2147483648 on
        // both sides, so it is still found.
        if (get_camera_metadata_ro_entry(buffer, i, &entry) == 0 &&
            keys.count(static_cast<int32_t>(entry.tag)) != 0) {
            params.update(entry);
        }
    }
    settings.unlock(buffer);
    // Without this skip, the test would configure with empty parameters and pass without having
    // tried a session key.
    if (params.isEmpty()) {
        test.skip("the preview template sets none of the camera's " + std::to_string(keys.size()) +
                  " session keys");
        return;
    }
    configureAndCapture(test, client, {preview}, &params);
}

}  // namespace

// Builds the family's list of cases in the order they are added. The test functions have internal
// linkage, so other files reach them through this list. Each entry holds the family and case name,
// the rule being checked, a sample failure message and the function itself. The samples repeat
// wording put together in the functions above, so a changed message needs its sample changed too.
std::vector<TestCase> configureTests() {
    std::vector<TestCase> tests;
    tests.push_back({"Configure",
                     "EveryAdvertisedOutput",
                     "every advertised output format configures alone at each listed size (at "
                     "its largest and smallest when it lists more than two), each in a new "
                     "session",
                     "RAW16 1280x720 alone, which the camera advertises: configureStreams_3_4 "
                     "answered ILLEGAL_ARGUMENT",
                     true,
                     {},
                     everyAdvertisedOutput});
    tests.push_back({"Configure",
                     "StreamsGetUsageAndBuffers",
                     "each stream configured alone (as in EveryAdvertisedOutput) comes back with "
                     "producer usage bits of the camera's own, beyond the consumer usage the "
                     "tool asked for, and a buffer count above zero",
                     "YUV 640x480: the answer's maxBuffers is 0; the camera must say how many "
                     "buffers of the stream it may hold at once",
                     true,
                     {},
                     streamsGetUsageAndBuffers});
    // The sample size is what unlistedSize gives when the smallest listed YUV size is 176x144 and
    // 178x146 is not listed.
    tests.push_back({"Configure",
                     "UnadvertisedSizeRefused",
                     "a YUV size the camera does not list (just above its smallest) is refused "
                     "with ILLEGAL_ARGUMENT, alone and beside a listed stream, and the session "
                     "then configures and captures with the listed stream",
                     "YUV 178x146, which the camera does not advertise, alone: "
                     "configureStreams_3_4 answered OK; a stream the camera does not advertise "
                     "must be refused with ILLEGAL_ARGUMENT",
                     true,
                     {},
                     unadvertisedSizeRefused});
    tests.push_back({"Configure",
                     "EmptyConfiguration",
                     "a configuration without streams, sent to a streaming session, is either "
                     "refused with ILLEGAL_ARGUMENT or accepted with no stream in the answer, "
                     "and the session then configures and captures again",
                     "the empty configuration was accepted with 1 stream(s) in the answer; "
                     "accepted, it leaves no stream configured",
                     true,
                     {},
                     emptyConfiguration});
    tests.push_back({"Configure",
                     "Reconfigure",
                     "a live session reconfigures to other streams (a preview stream, then a "
                     "second stream added, dropped again, then in place of the preview) and "
                     "captures on every stream of each configuration; a stream kept keeps its id, "
                     "a new one gets a new id, as a framework numbers them",
                     "configuring YUV 640x480, BLOB 640x480: configureStreams_3_4 answered "
                     "INTERNAL_ERROR",
                     true,
                     {},
                     reconfigure});
    // This case skips in three situations: the camera lists no session keys, no preview stream is
    // found, or the preview template sets none of the listed keys.
    tests.push_back({"Configure",
                     "SessionParameters",
                     "a configuration carrying session parameters (the preview template's values "
                     "of the camera's session keys) is accepted and captures",
                     "configuring YUV 1280x720: configureStreams_3_4 answered INTERNAL_ERROR",
                     true,
                     {},
                     sessionParameters});
    return tests;
}

}  // namespace camhal
