// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/tools/camhal/PngReader.h"
#include "tests/tools/camhal/ToolRun.h"

namespace camhal {
namespace {

using nlohmann::json;
using test::runTool;
using test::ToolRun;

using test::captureArgs;
using test::checkNamed;
using test::failedChecks;
using test::reportOf;

// Runs the camhal tool once or more per test and judges each run by its exit status, its output
// and the files it leaves. Text output is searched for fragments, while runs given --json are
// parsed by reportOf so that counts can be compared exactly. Files land in a TempDir and are read
// back by small readers. The expected counts follow from the arguments: captureArgs asks for six
// frames, captureOf puts another number in its place, and buffers are frames times streams. No
// test depends on another's run, so they may go in any order.
TEST(CamhalList, ShowsBothVirtualCamerasAndTheirPhysicalCameras) {
    ToolRun run = runTool({"list"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("camera 0: facing back, orientation 90, device 3.5, resource cost 100, "
                           "logical multi-camera of physical cameras 2, 3"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("camera 1: facing front, orientation 270, device 3.2, resource cost 50"),
              std::string::npos)
        << run.out;
    // The line for camera 1 was just found, so this looks for the same text carried on by ",
    // logical" and wants it absent. Together the two checks show that camera 1 is listed without
    // physical cameras.
    EXPECT_EQ(run.out.find("camera 1: facing front, orientation 270, device 3.2, resource cost 50, "
                           "logical"),
              std::string::npos);
}

// Works by position in the text: camera 0 and its physical cameras are printed before the "camera
// 1:" heading, so offsets tell which camera a key belongs to.
TEST(CamhalList, CharacteristicsIncludeTheKeysTheModuleWrapperDerives) {
    ToolRun run = runTool({"list", "--characteristics"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("android.request.partialResultCount"), std::string::npos);
    // Camera 1 is a device 3.2, whose characteristics the wrapper completes.
    size_t camera1 = run.out.find("camera 1:");
    // This has to stop the test, because npos is the largest size_t: with the heading missing, the
    // "less than camera1" comparisons below would accept nearly anything.
    ASSERT_NE(camera1, std::string::npos);
    // The search starts at camera 1's heading, so the same key printed for camera 0 cannot satisfy
    // it.
    EXPECT_NE(run.out.find("android.request.availableCharacteristicsKeys", camera1),
              std::string::npos);
    // Enumerated values by name; the logical camera 0's physical cameras with their own.
    EXPECT_NE(run.out.find("\n    android.info.supportedHardwareLevel: LIMITED\n"),
              std::string::npos)
        << run.out;
    for (const char* physical : {"2", "3"}) {
        const size_t at =
            run.out.find(std::string("\n    physical camera ") + physical + " of camera 0:\n");
        ASSERT_NE(at, std::string::npos) << physical << "\n" << run.out;
        EXPECT_LT(at, camera1);
        // One comparison covers two failures: a facing line that is missing gives npos, and one
        // that is found only under camera 1 gives a larger offset. The eight spaces are the deeper
        // indent of a physical camera's own entries.
        EXPECT_LT(run.out.find("\n        android.lens.facing: BACK\n", at), camera1);
    }
}

// The total is pinned along with a sample of names, so registering a further vendor tag in the
// virtual camera means changing the 12 here.
TEST(CamhalVendorTags, DumpsTheRegisteredTags) {
    ToolRun run = runTool({"vendor-tags"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    for (const char* fragment : {"12 vendor tag(s)", "(frameRate) with type 1 (int32)",
                                 "com.camdev34.virtual.fault", "(dropBuffer)"}) {
        EXPECT_NE(run.out.find(fragment), std::string::npos) << fragment << "\n" << run.out;
    }
}

TEST(CamhalCapture, DefaultsOnTheLogicalCameraIncludeAPhysicalStream) {
    ToolRun run = runTool(captureArgs({"--json"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    json report = reportOf(run);
    // The size is asserted first because the next check indexes the second stream directly.
    ASSERT_EQ(report.at("streams").size(), 2u);
    EXPECT_NE(report.at("streams")[1].get<std::string>().find(":physical=2"), std::string::npos);
    EXPECT_EQ(report.at("frames").at("completed"), 6);
    EXPECT_EQ(report.at("shutters"), 6);
    EXPECT_EQ(report.at("partialResults"), 12);  // two partial results a frame
    EXPECT_GT(report.at("physicalMetadataEntries").get<int>(), 0);
    EXPECT_GT(report.at("metadataBytes").at("resultsThroughQueue").get<int>(), 0);
    EXPECT_GT(report.at("metadataBytes").at("settingsThroughQueue").get<int>(), 0);
    // Six frames on two streams give 6 x 2 = 12 buffers.
    EXPECT_EQ(report.at("buffers").at("returned"), 12);
    EXPECT_EQ(report.at("verdict"), "pass");
    // The verdict says that no check failed, but not which checks ran, so these are looked up by
    // name.
    for (const char* name : {"Process.NoCrash", "Process.NoHang", "Capture.NothingLeftInFlight"}) {
        EXPECT_NE(checkNamed(report, name), nullptr) << name;
    }
}

// Camera 1 has no physical cameras, which is why the summary must count 0 physical metadata
// entries. The latency line is matched only up to its label, since the figures differ from run to
// run.
TEST(CamhalCapture, SummaryIsReadableText) {
    ToolRun run = runTool(captureArgs({"--camera", "1"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    for (const char* fragment :
         {"camhal capture: camera 1, streams ", "6 requested, 6 completed, 6 shutters",
          "0 physical metadata entries", "errors     none", "latency    median ", "verdict: PASS",
          "[ OK ] Capture.OneShutterBeforeFinalResult"}) {
        EXPECT_NE(run.out.find(fragment), std::string::npos) << fragment << "\n" << run.out;
    }
    // Output that is not a terminal shows nothing of the progress bar.
    EXPECT_EQ(run.err.find("frames"), std::string::npos) << run.err;
}

TEST(CamhalCapture, StreamsOnBothPhysicalCamerasAndBatchesWithAVideoStream) {
    struct Case {
        std::vector<std::string> args;
        // Six frames times the number of streams: 12 for two streams, 18 for three. Batching
        // groups requests into fewer calls but leaves this number alone, so a batch of 3 over two
        // streams still returns 12.
        int buffersReturned;
    };
    const Case kCases[] = {
        {{"--stream", "640x480:yuv", "--stream", "320x240:yuv:physical=3"}, 12},
        {{"--stream", "640x480:yuv", "--stream", "640x360:yuv:physical=2", "--stream",
          "320x240:yuv:physical=3"},
         18},
        {{"--batch", "3", "--stream", "640x480:yuv", "--stream", "640x480:impl:video"}, 12},
        {{"--batch", "2", "--stream", "640x480:yuv", "--stream", "640x360:impl:video:physical=2"},
         12},
        {{"--camera", "1", "--batch", "2", "--stream", "320x240:impl:video", "--stream",
          "640x480:blob"},
         12},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        ToolRun run = runTool(captureArgs(args));
        // The whole report is attached to each expectation in this round, so a failure shows which
        // streams were run without repeating the output by hand.
        SCOPED_TRACE(run.out);
        json report = reportOf(run);
        // Shutters a camera sends before the call's batch is registered go out alone; the rest
        // of the batch's shutters still follow, so every check holds.
        EXPECT_TRUE(failedChecks(report).empty());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(report.at("frames").at("completed"), 6);
        EXPECT_EQ(report.at("buffers").at("returned"), c.buffersReturned);
    }
}

// The faulted run must still exit with 0, because a fault that the camera reports as the protocol
// asks is correct behaviour. Each row changes only the counts its fault touches, measured against
// a clean run of 12 buffers and 12 partial results.
TEST(CamhalCapture, EachInjectedFaultBringsItsNotificationAndTheVerdictHolds) {
    struct Case {
        const char* fault;
        const char* errorKind;  // nullptr: none
        // A dropped buffer marks one buffer. A failed request marks both buffers of frame 2, one
        // for each default stream, and a failed result marks none.
        int buffersInError;
        // A frame brings two partial results, so a failed request or a failed result leaves 12 - 2
        // = 10. Reversing or delaying them loses none.
        int partialResults;
    };
    // Columns: fault, errorKind, buffersInError, partialResults.
    const Case kCases[] = {
        {"drop-buffer@2", "buffer", 1, 12}, {"fail-request@2", "request", 2, 10},
        {"fail-result@2", "result", 0, 10}, {"reverse-partials@2", nullptr, 0, 12},
        {"delay=50@2", nullptr, 0, 12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        ToolRun run = runTool(captureArgs({"--inject", c.fault, "--json"}));
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        json report = reportOf(run);
        // It starts as an empty object because a default json value is null, which would not equal
        // the empty object reported when there are no errors.
        json expectedErrors = json::object();
        if (c.errorKind != nullptr) {
            expectedErrors[c.errorKind] = 1;
        }
        // The whole object is compared, so an error of a kind the fault should not cause fails the
        // test as well as a wrong count.
        EXPECT_EQ(report.at("errors"), expectedErrors);
        EXPECT_EQ(report.at("buffers").at("inError"), c.buffersInError);
        EXPECT_EQ(report.at("partialResults"), c.partialResults);
        // The faulted frame counts as completed too, once its errors have accounted for it.
        EXPECT_EQ(report.at("frames").at("completed"), 6);
    }
}

TEST(CamhalCapture, SnapshotDecodesAndShowsTheColourBars) {
    test::TempDir dir;
    std::string path = dir.file("shot.png");
    ToolRun run = runTool(captureArgs({"--stream", "640x480:yuv", "--snapshot", path}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // Frames are numbered from 0, so frame 5 is the last of the six.
    EXPECT_NE(run.out.find("wrote      snapshot " + path + ": frame 5 of stream 640x480:yuv"),
              std::string::npos)
        << run.out;
    test::RgbImage image;
    ASSERT_TRUE(test::readRgbPng(path, &image));
    // The pixel offsets below are worked out for 640x480, so another size must end the test before
    // the image is indexed.
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    // Eight vertical bars: white, yellow, cyan, green, magenta, red, blue, black. The bottom
    // row is clear of the moving square and of the frame counter.
    const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    for (int bar = 0; bar < 8; ++bar) {
        SCOPED_TRACE(bar);
        // Takes the middle of each bar on the last row. A bar is 640 / 8 = 80 pixels wide, so bar
        // 2 is read at column 40 + 160 = 200, and its byte offset is (479 x 640 + 200) x 3 =
        // 920280 with three bytes a pixel.
        const uint8_t* pixel = &image.pixels[(static_cast<size_t>(479) * 640 + 40 + 80 * bar) * 3];
        for (int channel = 0; channel < 3; ++channel) {
            // The stream is YUV and the PNG is RGB, so the conversion rounds and the channels are
            // compared with a small tolerance.
            EXPECT_NEAR(pixel[channel], kBars[bar][channel], 3);
        }
    }
}

TEST(CamhalCapture, TraceParsesAsJsonWithRequestsAndLibrarySections) {
    test::TempDir dir;
    std::string path = dir.file("trace.json");
    ToolRun run = runTool(captureArgs({"--trace", path}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    std::ifstream in(path);
    // With exceptions turned off, malformed text gives a discarded value, which the next line
    // turns into an ordinary test failure.
    json trace = json::parse(in, nullptr, false);
    ASSERT_FALSE(trace.is_discarded());
    int begins = 0;
    int ends = 0;
    int shutters = 0;
    bool moduleOpen = false;
    // In the trace event format "b" and "e" open and close an asynchronous span, while "B" opens a
    // section on a thread. The lower-case pairs are therefore counted for the requests, and the
    // upper-case one is matched for the library call.
    for (const json& event : trace.at("traceEvents")) {
        std::string phase = event.at("ph");
        begins += phase == "b" ? 1 : 0;
        ends += phase == "e" ? 1 : 0;
        // The category and name are read with a default because an event may lack them; the phase
        // is read with at(), so an event without one throws.
        shutters += event.value("cat", "") == "shutter" ? 1 : 0;
        moduleOpen =
            moduleOpen || (phase == "B" && event.value("name", "") == "camera_module->open");
    }
    // One span for each of the six requests; equal begins and ends show that none was left open.
    EXPECT_EQ(begins, 6);
    EXPECT_EQ(ends, 6);
    EXPECT_EQ(shutters, 6);
    EXPECT_TRUE(moduleOpen);
}

// captureArgs with another number of frames.
std::vector<std::string> captureOf(const char* frames, std::vector<std::string> extra) {
    // The argument after "--frames" is overwritten in place, so captureArgs must supply that
    // option with a value; without it the position found would lie past the end of the list.
    std::vector<std::string> args = captureArgs(std::move(extra));
    *(std::find(args.begin(), args.end(), "--frames") + 1) = frames;
    return args;
}

// Opened in binary mode so that the bytes come back unchanged. A file that cannot be opened gives
// an empty string, which callers have to catch by its size.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CamhalCapture, OutputWritesEveryFrameOfTheChosenStreamsInItsFormat) {
    test::TempDir dir;
    const std::string folder = dir.file("frames");
    // The folder is made here because --output expects one that exists; a missing folder is a
    // usage error.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ToolRun run = runTool(captureOf("2", {"--stream", "320x240:yuv", "--stream", "640x480:blob",
                                          "--stream", "1280x720:raw16", "--output", folder}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("wrote      frames " + folder + ": 6 files\n"), std::string::npos)
        << run.out;
    // The sets must be equal, so a stray file fails as well as a missing one. Three streams times
    // two frames give the six names, with blob streams written as .jpg and the others as .png.
    EXPECT_EQ(
        test::filesIn(folder),
        (std::set<std::string>{"stream0-frame0.png", "stream0-frame1.png", "stream1-frame0.jpg",
                               "stream1-frame1.jpg", "stream2-frame0.png", "stream2-frame1.png"}));
    for (const char* name : {"stream0-frame0.png", "stream0-frame1.png"}) {
        test::RgbImage image;
        ASSERT_TRUE(test::readRgbPng(folder + "/" + name, &image)) << name;
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, 240u);
    }
    for (const char* name : {"stream1-frame0.jpg", "stream1-frame1.jpg"}) {
        // The JPEG alone: from its start of image to its end of image, nothing after.
        const std::string bytes = fileBytes(folder + "/" + name);
        // Checked before the last two bytes are cut out: on an empty file size() - 2 would wrap
        // round and substr would throw.
        ASSERT_GT(bytes.size(), 4u) << name;
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << name;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9") << name;
    }
    test::Grey16Image raw;
    ASSERT_TRUE(test::readGrey16Png(folder + "/stream2-frame1.png", &raw));
    EXPECT_EQ(raw.width, 1280u);
    EXPECT_EQ(raw.height, 720u);

    // One stream chosen by its position: only its files.
    const std::string only = dir.file("only");
    ASSERT_EQ(mkdir(only.c_str(), 0700), 0);
    // Streams are counted from 0, so 1 picks the blob stream. Its files keep the number it had on
    // the command line and are not renumbered from stream0.
    run = runTool(captureOf("2", {"--stream", "320x240:yuv", "--stream", "640x480:blob", "--output",
                                  only, "--output-stream", "1"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(test::filesIn(only),
              (std::set<std::string>{"stream1-frame0.jpg", "stream1-frame1.jpg"}));
}

TEST(CamhalCapture, MetadataPrintsEachFrameOnceMergedByNameWithTheEntriesSet) {
    ToolRun run =
        runTool(captureOf("3", {"--camera", "1", "--metadata", "--set",
                                "android.control.aeMode=OFF", "--set", "android.jpeg.quality=80"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const size_t summary = run.out.find("camhal capture: camera 1");
    ASSERT_NE(summary, std::string::npos) << run.out;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string heading = "frame " + std::to_string(frame) + " metadata:\n";
        const size_t at = run.out.find(heading);
        // A heading that is missing gives npos and fails this too, so the comparison checks both
        // that the frame was printed and that it came before the summary.
        ASSERT_LT(at, summary) << run.out;
        EXPECT_EQ(run.out.find(heading, at + 1), std::string::npos) << "printed twice";
        const size_t end = std::min(run.out.find("\nframe ", at + 1) + 1, summary);
        const std::string block = run.out.substr(at, end - at);
        // Entries of both partial results, enumerated values and vendor tags by name, and what
        // --set put in the request as the camera echoed it.
        for (const char* line :
             {"\n  android.control.aeMode: OFF\n", "\n  android.jpeg.quality: 80\n",
              "\n  android.control.awbState: CONVERGED\n", "\n  android.request.frameCount: ",
              "\n  android.sensor.timestamp: ", "\n  com.camdev34.virtual.sensor.frameRate: 0\n"}) {
            EXPECT_NE(block.find(line), std::string::npos) << line << "\n" << block;
        }
        // The count echoed in the metadata must equal the number in the heading, which shows that
        // entries were not merged into another frame's block.
        EXPECT_NE(block.find("\n  android.request.frameCount: " + std::to_string(frame) + "\n"),
                  std::string::npos)
            << block;
    }
}

// A run until interrupted stops at SIGINT or SIGTERM as a counted run ends: flushed, closed,
// every frame it sent accounted for, its summary and verdict printed.
TEST(CamhalCapture, UntilInterruptedEndsWithTheSummaryOfWhatItSent) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // Zero frames means run until interrupted. --metadata is needed here because the text that
        // the signal waits for, "frame 4 metadata:", is printed only with it.
        ToolRun run = test::runToolAndSignal(
            {"capture", "--frames", "0", "--frame-rate", "0", "--camera", "1", "--stream",
             "320x240:yuv", "--metadata", "--timeout", camdev34::test::scaledSeconds(5)},
            "frame 4 metadata:", signalNumber);
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        const size_t at = run.out.find("\n  frames ");
        // The offset is added to a raw pointer below, so a missing line has to end the test here.
        ASSERT_NE(at, std::string::npos) << run.out;
        unsigned long requested = 0;
        unsigned long completed = 0;
        // The leading space in the format skips the newline and the indent. A return of 2 means
        // both numbers were read.
        ASSERT_EQ(std::sscanf(run.out.c_str() + at, " frames %lu requested, %lu completed",
                              &requested, &completed),
                  2)
            << run.out;
        // Frame 4 had been printed before the signal, so frames 0 to 4 had been requested: at
        // least five. The exact number depends on timing.
        EXPECT_GE(requested, 5u);
        EXPECT_EQ(requested, completed);
        EXPECT_NE(run.out.find("verdict: PASS"), std::string::npos) << run.out;
    }
}

// Besides the verdict it asks for one check by name, since an empty list of failures alone would
// not show that the checks had run.
TEST(CamhalCapture, InProcessRunsTheSameChecks) {
    ToolRun run = runTool(captureArgs({"--in-process", "--camera", "1", "--json"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    json report = reportOf(run);
    EXPECT_EQ(report.at("verdict"), "pass");
    EXPECT_TRUE(failedChecks(report).empty());
    EXPECT_NE(checkNamed(report, "Capture.ResultsAccepted"), nullptr);
}

}  // namespace
}  // namespace camhal
