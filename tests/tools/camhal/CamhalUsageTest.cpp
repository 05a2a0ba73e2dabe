// SPDX-License-Identifier: Apache-2.0
// Mistakes of the user's are usage errors: one line, the usage line, exit status 2, and no
// verdict; never a FAIL of the HAL.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/tools/camhal/ToolRun.h"

namespace camhal {
namespace {

using test::captureArgs;
using test::runTool;
using test::ToolRun;

// Feeds the tool command lines it must refuse and checks how it refuses them. Each mistake is a
// UsageCase row in a table, and expectUsageError runs it and checks the status and output. The
// tables are split by what the tool needs in order to notice the mistake: the arguments alone, the
// module or the file system, or a stress script. Two further tests cover the other side, a run
// that must be accepted and the help that must succeed. A new mistake needs only a new row.
struct UsageCase {
    // The arguments after the program's name; an empty list runs the tool with no subcommand.
    std::vector<std::string> args;
    // Settings of the form NAME=value for this run, such as the one that makes the faulty module
    // offer no vendor tags.
    std::vector<std::string> environment;
    /** On standard error, beside the usage line; empty: only the usage line is checked. */
    std::string reason;
};

// Uses expectations that do not stop at the first failure, so one run reports a wrong status, a
// missing reason and an unwanted verdict together.
void expectUsageError(const UsageCase& c) {
    std::string joined;
    for (const std::string& arg : c.args) {
        joined += arg + " ";
    }
    // The cases share these lines, so the joined command line is what tells a reader which row
    // failed.
    SCOPED_TRACE(joined);
    ToolRun run = runTool(c.args, c.environment);
    EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("usage: camhal"), std::string::npos) << run.err;
    // An empty reason is found at position 0 of any text, so rows without one pass this check
    // without a special case.
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("verdict"), std::string::npos) << run.out;
}

TEST(CamhalUsage, WhatTheCommandLineShowsIsAUsageError) {
    // Several rows sit just outside a limit. Frames count from 0, so with --frames 4 the last is
    // frame 3 and a fault at 4 is past it; likewise --output-stream 1 names a second stream when
    // there is one. Zero frames is a valid request to run until interrupted, so -1 is the bad
    // value there, while a batch or a timeout of 0 is refused. The words nan and inf are tried
    // because the usual number parsers accept them.
    const UsageCase kCases[] = {
        {{}, {}, ""},
        {{"bogus"}, {}, ""},
        {{"capture", "--frames", "-1"}, {}, ""},
        {{"capture", "--frames", "many"}, {}, ""},
        {{"capture", "--batch", "0"}, {}, ""},
        {{"capture", "--stream", "640x480"}, {}, ""},
        {{"capture", "--stream", "640x480:jpeg"}, {}, ""},
        {{"capture", "--template", "portrait"}, {}, ""},
        {{"capture", "--frame-rate", "-1"}, {}, ""},
        {{"capture", "--inject", "explode@1"}, {}, ""},
        {{"capture", "--frames", "4", "--inject", "drop-buffer@4"}, {}, "past the last"},
        {{"capture", "--timeout", "0"}, {}, ""},
        {{"capture", "--timeout", "nan"}, {}, ""},
        {{"capture", "--timeout", "inf"}, {}, ""},
        {{"capture", "--unknown"}, {}, ""},
        {{"list", "--camera", "0"}, {}, ""},
        {{"--module", "", "list"}, {}, "--module '' names no module"},
        {{"capture", "--inject", "fail-request@2", "--inject", "lose-buffer@2"},
         {},
         "are both at frame 2: one fault a frame"},
        {{"capture", "--snapshot", "same", "--trace", "same"}, {}, "both write same"},
        {{"check", "--repeat", "0"}, {}, ""},
        {{"capture", "--output-stream", "0"}, {}, "give --output DIR"},
        {{"capture", "--stream", "640x480:yuv", "--output", "/tmp", "--output-stream", "1"},
         {},
         "there are only 1 stream(s)"},
        {{"help", "bogus"}, {}, ""},
    };
    for (const UsageCase& c : kCases) {
        expectUsageError(c);
    }
}

// These command lines are well formed, so the tool can refuse them only after loading the module,
// asking its cameras or trying a path. They must still end as the user's mistakes and not as a
// failed verdict.
TEST(CamhalUsage, WhatOnlyTheModuleShowsIsAUsageErrorToo) {
    // A row checks one reason, so the run with camera 7 appears twice to check both halves of its
    // message. The stream 320x240:yuv:physical=2 is refused although camera 0 lists that size,
    // because a physical stream is held against the physical camera's own list. The two --set rows
    // differ in what is unknown: the value of a known key, then the key itself.
    const UsageCase kCases[] = {
        {{"--module", "/nonexistent/libcamera.so", "list"},
         {},
         "/nonexistent/libcamera.so: cannot be loaded: "},
        {{"--module", CAMHAL_NOT_A_MODULE, "vendor-tags"}, {}, "has no symbol HMI"},
        {captureArgs({"--module", "/nonexistent/libcamera.so"}), {}, "cannot be loaded"},
        {captureArgs({"--camera", "7"}), {}, "camera '7' is not a camera of "},
        {captureArgs({"--camera", "7"}), {}, "which lists 0, 1"},
        {captureArgs({"--stream", "1000x1000:yuv"}),
         {},
         "stream 1000x1000:yuv is not advertised by camera 0: for yuv it lists 1280x720, "
         "640x480, 320x240"},
        {captureArgs({"--stream", "320x240:yuv:physical=2"}),
         {},
         "is not advertised by camera 2: for yuv it lists 1280x720, 640x360"},
        {{"--module", CAMHAL_FAULTY_MODULE, "capture", "--frame-rate", "10"},
         {"CAMHAL_FAULTY_AT=no-vendor-tags"},
         "--frame-rate needs the vendor tag com.camdev34.virtual.sensor.frameRate"},
        {{"--module", CAMHAL_FAULTY_MODULE, "capture", "--inject", "lose-buffer@1"},
         {"CAMHAL_FAULTY_AT=no-vendor-tags"},
         "--inject lose-buffer@1 needs the vendor tag com.camdev34.virtual.fault.loseBuffer"},
        {{"check", "--camera", "7"}, {}, "camera '7' is not a camera of the module"},
        {{"check", "--filter", "NoSuchFamily.*"}, {}, "selects no test"},
        {{"check", "--junit", "/nonexistent/dir/report.xml"}, {}, "cannot be written"},
        // Outputs are tried before the session starts, not found unwritable after it.
        {captureArgs({"--snapshot", "/nonexistent/dir/shot.png"}),
         {},
         "--snapshot /nonexistent/dir/shot.png: cannot be written"},
        {captureArgs({"--trace", "/nonexistent/dir/trace.json"}),
         {},
         "--trace /nonexistent/dir/trace.json: cannot be written"},
        {captureArgs({"--output", "/nonexistent/dir"}), {}, "--output /nonexistent/dir"},
        {captureArgs({"--stream", "640x480:blob", "--snapshot", "/tmp/camhal-never.png"}),
         {},
         "--snapshot writes the first yuv or impl stream, and none is asked for"},
        {captureArgs({"--set", "android.control.aeMode=SIDEWAYS"}), {}, "SIDEWAYS"},
        {captureArgs({"--set", "android.control.noSuchKey=1"}), {}, "android.control.noSuchKey"},
    };
    for (const UsageCase& c : kCases) {
        expectUsageError(c);
    }
}

TEST(CamhalUsage, StressMistakesAreUsageErrorsNamingTheOptionOrTheLine) {
    // The scripts lie in this directory, so it has to live until the last case has run.
    test::TempDir dir;
    auto script = [&](const std::string& name, const std::string& text) {
        const std::string path = dir.file(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file.
        std::ofstream(path) << text;
        return path;
    };
    // A script with nothing wrong in it, so the rows that use it can fail only for the options
    // given beside --replay.
    const std::string good = script("good.txt", "configure normal 640x480:yuv\ncapture preview\n");
    const std::string badStep = script("step.txt",
                                       "# a comment\nconfigure normal 640x480:yuv\n"
                                       "explode now\n");
    const std::string badStream =
        script("stream.txt", "configure normal 640x480:yuv\n\nconfigure normal 123x45:yuv\n");
    // A delay only slows a frame, so it is refused in a script as it is by --fault.
    const std::string badFault =
        script("fault.txt", "configure normal 640x480:yuv\ncapture preview fault=delay=5@0\n");
    // The number after @ is the request's position within its capture, counted from 0. This
    // capture has one request, so only 0 would be valid and 1 is refused.
    const std::string badIndex =
        script("index.txt", "configure normal 640x480:yuv\ncapture preview fault=lose-buffer@1\n");
    const std::string badEntry = script(
        "entry.txt", "configure normal 640x480:yuv\ncapture preview android.control.aeMode=UP\n");
    // No configure step comes first here, yet the expected message is about the template: the
    // line's own words are checked before that.
    const std::string badTemplate = script("template.txt", "capture portrait\n");
    // The chance of a fault must lie from 0 to 1, so one row goes above, one below, and one is no
    // number. Saving over the script being replayed is refused, since it would destroy the input.
    const UsageCase kCases[] = {
        {{"stress", "--steps", "5", "--duration", "1"}, {}, "--steps and --duration"},
        {{"stress", "--steps", "0"}, {}, ""},
        {{"stress", "--fault", "lose-buffer=1.5"}, {}, "not a number from 0 to 1"},
        {{"stress", "--fault", "lose-buffer=-0.1"}, {}, "not a number from 0 to 1"},
        {{"stress", "--fault", "lose-buffer=often"}, {}, "not a number from 0 to 1"},
        {{"stress", "--fault", "lose-buffer"}, {}, "--fault lose-buffer: not NAME=P"},
        {{"stress", "--fault", "explode=0.1"}, {}, "'explode' is none of"},
        {{"stress", "--fault", "delay=0.1"}, {}, "delay only slows a frame and is not drawn"},
        {{"stress", "--fault", "lose-buffer=0.1", "--fault", "lose-buffer=0.2"},
         {},
         "lose-buffer has a chance already"},
        {{"stress", "--replay", "/nonexistent/script.txt"}, {}, "cannot be read"},
        {{"stress", "--replay", badStep}, {}, "line 3: 'explode' is no step"},
        {{"stress", "--replay", badStream}, {}, "line 3: stream 123x45:yuv is not advertised"},
        {{"stress", "--replay", badFault}, {}, "line 2: 'fault=delay=5@0': delay only slows"},
        {{"stress", "--replay", badIndex}, {}, "line 2: fault lose-buffer@1 names request 1 of 1"},
        {{"stress", "--replay", badEntry}, {}, "line 2: "},
        {{"stress", "--replay", badTemplate}, {}, "line 1: capture takes a template first"},
        {{"stress", "--replay", good, "--seed", "3"}, {}, "--replay runs its script as written"},
        {{"stress", "--replay", good, "--save", good}, {}, "would overwrite the --replay script"},
        {{"stress", "--save", "/nonexistent/dir/script.txt"}, {}, "cannot be written"},
        {{"stress", "--camera", "7"}, {}, "camera '7' is not a camera of "},
        {{"--module", CAMHAL_FAULTY_MODULE, "stress", "--fault", "lose-buffer=0.1"},
         {"CAMHAL_FAULTY_AT=no-vendor-tags"},
         "--fault lose-buffer needs the vendor tag com.camdev34.virtual.fault.loseBuffer"},
    };
    for (const UsageCase& c : kCases) {
        expectUsageError(c);
    }
}

// The counterpart of the case above where --frame-rate 10 is given to the same module and refused:
// only a rate the user asked for may be an error.
TEST(CamhalUsage, AFrameRateAModuleCannotTakeIsNoMistakeWhenNotAskedFor) {
    // The tool's own default frame rate is left out quietly for a module without the tag.
    ToolRun run = runTool({"--module", CAMHAL_FAULTY_MODULE, "capture", "--frames", "3"},
                          {"CAMHAL_FAULTY_AT=no-vendor-tags"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
}

TEST(CamhalUsage, HelpListsEverySubcommandWithItsOptionsAndBothDeadlines) {
    ToolRun run = runTool({"--help"});
    // Help that was asked for is a success on standard output, whereas the usage line after a
    // mistake goes to standard error with status 2.
    ASSERT_EQ(run.exitStatus, 0);
    for (const char* option : {"--module",
                               "libvirtualcamera.so",
                               "capture",
                               "--camera",
                               "--stream",
                               "--frames",
                               "--batch",
                               "--template",
                               "--frame-rate",
                               "--inject",
                               "--snapshot",
                               "--trace",
                               "--json",
                               "--timeout",
                               "--in-process",
                               "check",
                               "--list",
                               "--filter",
                               "--junit",
                               "--repeat",
                               "lose-buffer",
                               "=30",
                               "--output",
                               "--output-stream",
                               "--metadata",
                               "--set",
                               "until interrupted",
                               "calls flush",
                               "3 times",
                               "stress",
                               "--seed",
                               "--steps",
                               "--duration",
                               "--fault",
                               "--replay",
                               "--save"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    // One subcommand's help is that subcommand's options only.
    ToolRun one = runTool({"help", "check"});
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_NE(one.out.find("--junit"), std::string::npos) << one.out;
    // --snapshot belongs to capture, so finding it here would mean that the help for check had
    // printed another subcommand's options.
    EXPECT_EQ(one.out.find("--snapshot"), std::string::npos) << one.out;
}

}  // namespace
}  // namespace camhal
