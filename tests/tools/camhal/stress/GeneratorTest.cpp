// SPDX-License-Identifier: Apache-2.0
// The stress generator: a round depends on the seed and the round alone, asks only for what the
// camera's model advertises (streams within its limits, its templates, key values in their
// advertised domains, the faults asked for), and draws every kind of step.
#include "tools/camhal/stress/Generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"

namespace camhal {
namespace {

// Describes a key that takes one of a list of values. Each inner vector is one complete value, so
// {15, 30} is a single frame rate pair while {0} and {1} are two values of one number. model()
// mixes such keys with those of range() into a made-up camera, and the tests hold the generator's
// rounds against that camera.
KeyDomain choices(uint32_t tag, const char* name, std::vector<std::vector<double>> values) {
    KeyDomain key;
    key.tag = tag;
    key.name = name;
    key.choices = std::move(values);
    return key;
}

// Describes a key that takes a single number between min and max, both ends included. The range
// flag is what later tells the test to compare with the bounds and not with the choices.
KeyDomain range(uint32_t tag, const char* name, double min, double max, bool integer) {
    KeyDomain key;
    key.tag = tag;
    key.name = name;
    key.range = true;
    key.integer = integer;
    key.min = min;
    key.max = max;
    return key;
}

// The one camera the tests share. It is small on purpose of coverage: a second physical camera's
// stream, one high-speed mode, two limits on streams and two faults, so each rule checked below
// has something to act on.
CameraModel model() {
    CameraModel camera;
    camera.cameraId = "0";
    camera.outputs = {streamOf(0x23, 640, 480), streamOf(0x23, 320, 240), streamOf(0x22, 1280, 720),
                      streamOf(0x21, 640, 480), streamOf(0x23, 640, 360, "2")};
    // The test of advertised values relies on these numbers: a high-speed capture has to carry 4
    // requests and a frame rate range of 120 to 120.
    camera.highSpeed = {{640, 480, 120, 120, 4}};
    camera.templates = {1, 2, 3};
    camera.keys = {
        choices(ANDROID_CONTROL_AE_MODE, "android.control.aeMode", {{0}, {1}}),
        choices(ANDROID_CONTROL_AE_TARGET_FPS_RANGE, "android.control.aeTargetFpsRange",
                {{15, 30}, {30, 30}}),
        range(ANDROID_LENS_FOCUS_DISTANCE, "android.lens.focusDistance", 0, 10, false),
        range(ANDROID_SENSOR_EXPOSURE_TIME, "android.sensor.exposureTime", 100000, 100000000, true),
    };
    // The request keys are derived from the domains, so a key added above is allowed in requests
    // without a second list to keep in step.
    for (const KeyDomain& key : camera.keys) {
        camera.requestKeys.push_back(static_cast<int32_t>(key.tag));
    }
    camera.maxProcessed = 2;
    camera.maxStalling = 1;
    camera.faults = {FaultKind::kLoseBuffer, FaultKind::kFailRequest};
    return camera;
}

// Steps are compared through their script text, written here without header comments.
std::string textOf(const std::vector<Step>& steps) {
    return formatScript(steps, {});
}

// The values of an entry, as numbers.
std::vector<double> valuesOf(const SetOption& entry) {
    // The four typed lists are joined into one, each in its own order, so a pair such as 15, 30
    // compares equal to the choice {15, 30}. The whole numbers used here are exact as doubles.
    std::vector<double> values;
    values.insert(values.end(), entry.bytes.begin(), entry.bytes.end());
    values.insert(values.end(), entry.int32s.begin(), entry.int32s.end());
    values.insert(values.end(), entry.int64s.begin(), entry.int64s.end());
    values.insert(values.end(), entry.floats.begin(), entry.floats.end());
    return values;
}

TEST(Generator, ARoundDependsOnTheSeedAndTheRoundAlone) {
    const CameraModel camera = model();
    // Two generators built alike must agree, which shows that no state outside the arguments plays
    // a part; the third differs in its seed alone.
    const Generator first(camera, 42, {{FaultKind::kLoseBuffer, 0.1}});
    const Generator again(camera, 42, {{FaultKind::kLoseBuffer, 0.1}});
    const Generator other(camera, 43, {{FaultKind::kLoseBuffer, 0.1}});
    EXPECT_EQ(textOf(first.round(3, 80)), textOf(again.round(3, 80)));
    // Asking again, or for another round first, changes nothing.
    (void)first.round(0, 80);
    EXPECT_EQ(textOf(first.round(3, 80)), textOf(again.round(3, 80)));
    EXPECT_NE(textOf(first.round(3, 80)), textOf(other.round(3, 80)));
    EXPECT_NE(textOf(first.round(3, 80)), textOf(first.round(4, 80)));
    EXPECT_EQ(first.round(0, 80).size(), 80u);
    // The length asked for is met exactly, even when it leaves room for a single step.
    EXPECT_EQ(first.round(0, 1).size(), 1u);
}

TEST(Generator, AsksOnlyForWhatTheModelAdvertisesAndDrawsEveryKindOfStep) {
    const CameraModel camera = model();
    const Generator generator(camera, 7,
                              {{FaultKind::kLoseBuffer, 0.05}, {FaultKind::kFailRequest, 0}});
    // Long enough for each kind of step to turn up, and repeatable because the seed is fixed.
    const std::vector<Step> steps = generator.round(0, 2000);
    // The checks on captures need a configuration before them, so the round has to start with one.
    ASSERT_EQ(steps.front().kind, StepKind::kConfigure);
    std::set<StepKind> kinds;
    std::set<FaultKind> faults;
    // These two carry the latest configuration forward, since a capture can be judged only against
    // the streams and mode in force when it is reached.
    bool highSpeed = false;
    size_t configured = 0;
    bool someStreams = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(std::to_string(i) + ": " + formatStep(step));
        kinds.insert(step.kind);
        std::string error;
        EXPECT_TRUE(modelAdvertises(camera, step, &error)) << error;
        // The text form reads back to the same step.
        Step read;
        ASSERT_TRUE(parseStep(formatStep(step), &read, &error)) << error;
        EXPECT_EQ(formatStep(read), formatStep(step));
        // A reopen that ends the round has no step after it to look at.
        if (step.kind == StepKind::kReopen && i + 1 < steps.size()) {
            EXPECT_EQ(steps[i + 1].kind, StepKind::kConfigure) << "a reopened session unconfigured";
        }
        if (step.kind == StepKind::kConfigure) {
            highSpeed = step.highSpeed;
            configured = step.streams.size();
            ASSERT_FALSE(step.streams.empty());
            size_t processed = 0;
            size_t stalling = 0;
            for (const StreamOption& stream : step.streams) {
                processed += isPictureFormat(stream.format) ? 1 : 0;
                stalling += stream.format == 0x21 ? 1 : 0;
            }
            // The model takes two processed streams, and so does a high-speed session.
            EXPECT_LE(processed, 2u);
            EXPECT_LE(stalling, 1u);
        }
        if (step.kind != StepKind::kCapture) {
            continue;
        }
        EXPECT_GE(step.requests, 1u);
        if (highSpeed) {
            EXPECT_EQ(step.requests, 4u);
            EXPECT_TRUE(step.batch);
            EXPECT_TRUE(step.streamsUsed.empty());
        }
        // Some of the configured streams, never none nor all of them by name.
        if (!step.streamsUsed.empty()) {
            someStreams = true;
            // Places are written in increasing order, so the last one bounds the others.
            EXPECT_LT(step.streamsUsed.back(), configured);
            // Using the full set is expressed by an empty list. With one stream configured, a list
            // of one would already fail here.
            EXPECT_LT(step.streamsUsed.size(), configured);
        }
        for (const FaultOption& fault : step.faults) {
            faults.insert(fault.kind);
            // Faults count requests from 0 within their own step, so a capture of 4 takes 0 to 3.
            EXPECT_LT(fault.frameNumber, step.requests);
        }
        for (const SetOption& entry : step.settings) {
            auto key = std::find_if(camera.keys.begin(), camera.keys.end(),
                                    [&](const KeyDomain& k) { return k.tag == entry.tag; });
            // In a high-speed session this range comes from the high-speed mode, not from the
            // key's choices: 120, 120 is not among {15, 30} and {30, 30}.
            if (highSpeed && entry.tag == ANDROID_CONTROL_AE_TARGET_FPS_RANGE) {
                EXPECT_EQ(valuesOf(entry), (std::vector<double>{120, 120}));
                continue;
            }
            // Stops the test before key is dereferenced below.
            ASSERT_NE(key, camera.keys.end()) << entry.tagName;
            const std::vector<double> values = valuesOf(entry);
            if (key->range) {
                ASSERT_EQ(values.size(), 1u);
                EXPECT_GE(values[0], key->min);
                EXPECT_LE(values[0], key->max);
            } else {
                // The whole value has to match one choice, so 15, 15 would fail although 15 occurs
                // in a pair.
                EXPECT_NE(std::find(key->choices.begin(), key->choices.end(), values),
                          key->choices.end())
                    << formatSetOption(entry);
            }
        }
    }
    // Comparing whole sets fails both for a kind that was not drawn and for one that is not
    // expected.
    EXPECT_EQ(kinds, (std::set<StepKind>{StepKind::kConfigure, StepKind::kCapture, StepKind::kWait,
                                         StepKind::kFlush, StepKind::kReopen}));
    EXPECT_TRUE(someStreams);
    // Only the fault given a chance is drawn.
    EXPECT_EQ(faults, std::set<FaultKind>{FaultKind::kLoseBuffer});
}

// A chance of 1 leaves nothing to the draw, so the outcome can be checked capture by capture. Both
// faults are asked for with certainty, but the camera lists only the failing request, and that one
// must fill each request's place.
TEST(Generator, ACertainFaultIsOnEveryRequestAndAFaultTheModuleLacksOnNone) {
    CameraModel camera = model();
    camera.faults = {FaultKind::kFailRequest};
    const Generator generator(camera, 9,
                              {{FaultKind::kLoseBuffer, 1}, {FaultKind::kFailRequest, 1}});
    for (const Step& step : generator.round(0, 300)) {
        if (step.kind != StepKind::kCapture) {
            continue;
        }
        // A capture with requests=3 must carry three faults; more would mean that the other fault
        // got in as well.
        ASSERT_EQ(step.faults.size(), step.requests) << formatStep(step);
        for (const FaultOption& fault : step.faults) {
            EXPECT_EQ(fault.kind, FaultKind::kFailRequest) << formatStep(step);
        }
    }
}

}  // namespace
}  // namespace camhal
