// SPDX-License-Identifier: Apache-2.0
// What the tool makes of a HAL that breaks the protocol, crashes, hangs or is broken: each
// failure names the rule, the frame and the evidence, a run that dies keeps what it reached, and
// a broken module is the HAL's failure (exit 1), never a crash of the tool.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/tools/camhal/ToolRun.h"

namespace camhal {
namespace {

using nlohmann::json;
using test::captureArgs;
using test::checkNamed;
using test::failedChecks;
using test::reportOf;
using test::runTool;
using test::ToolRun;

std::string detailOf(const json& report, const std::string& name) {
    const json* check = checkNamed(report, name);
    return check != nullptr ? check->at("detail").get<std::string>() : "(no such check)";
}

TEST(CamhalProtocolFaults, EachFailsItsRulesNamingTheFrameAndTheEvidence) {
    struct Case {
        const char* fault;
        std::vector<std::string> failed;  // the checks that fail, in report order
        const char* evidence;             // in the first failed check's detail
    };
    // Columns: fault, checks that fail, evidence. A frame that never completes is asked back
    // with a flush after the (1 s) deadline of silence; what is still missing fails its rule.
    const Case kCases[] = {
        {"lose-buffer@3",
         {"Capture.EveryBufferReturnedOnce", "Capture.NothingLeftInFlight", "Process.NoHang"},
         "frame 3: buffer of stream 0 never returned"},
        {"duplicate-buffer@3",
         {"Capture.EveryBufferReturnedOnce"},
         "frame 3 stream 0: buffer dropped by the library"},
        {"late-shutter@3",
         {"Capture.OneShutterBeforeFinalResult"},
         "frame 3: final result before any shutter"},
        {"bad-partial@3",
         {"Capture.PartialResultsWithinCount", "Capture.NothingLeftInFlight", "Process.NoHang"},
         "frame 3: partial index 3 outside 1 to 2"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        ToolRun run = runTool(captureArgs({"--inject", c.fault, "--json"}, 1));
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        json report = reportOf(run);
        ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
        EXPECT_EQ(failedChecks(report), c.failed) << run.out;
        EXPECT_NE(detailOf(report, c.failed.front()).find(c.evidence), std::string::npos)
            << detailOf(report, c.failed.front());
    }
}

TEST(CamhalProtocolFaults, ASilentFrameIsFlushedThenReportedByTheSession) {
    ToolRun run = runTool(captureArgs({"--inject", "lose-buffer@3"}, 1));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(
        run.out.find("[FAIL] Process.NoHang: no progress for " + camdev34::test::scaledSeconds(1) +
                     " s at stage capturing after frame 5, and flush did not bring back "
                     "what was missing"),
        std::string::npos)
        << run.out;
    // The session finished on its own: it was not killed.
    EXPECT_EQ(run.out.find("killed"), std::string::npos) << run.out;
}

TEST(CamhalProtocolFaults, AFaultThatNeverComesFailsItsNamedCheck) {
    // The wrapping module takes the fault tag out of the request: the error asked for never
    // comes.
    ToolRun run = runTool(
        captureArgs({"--module", CAMHAL_FAULTY_MODULE, "--inject", "drop-buffer@2", "--json"}),
        {"CAMHAL_FAULTY_AT=strip-faults"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    json report = reportOf(run);
    EXPECT_EQ(failedChecks(report), std::vector<std::string>{"Capture.ErrorsMatchInjectedFaults"});
    EXPECT_NE(detailOf(report, "Capture.ErrorsMatchInjectedFaults")
                  .find("frame 2: injected buffer error never notified"),
              std::string::npos);
}

TEST(CamhalProtocolFaults, AConfigurationTheCameraRefusesFailsItsNamedCheck) {
    // A stream the camera advertises, refused all the same.
    ToolRun run = runTool(captureArgs({"--module", CAMHAL_FAULTY_MODULE, "--camera", "1"}),
                          {"CAMHAL_FAULTY_AT=refuse-config"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("[FAIL] Session.ConfigureStreams: configureStreams_3_4 answered "
                           "ILLEGAL_ARGUMENT"),
              std::string::npos)
        << run.out;
    // Nothing was captured, so no frame rule speaks.
    EXPECT_EQ(run.out.find("Capture."), std::string::npos) << run.out;
}

TEST(CamhalModule, ACrashKeepsEveryCountAndCheckReachedWithTheSignalAndLastWords) {
    ToolRun run =
        runTool(captureArgs({"--module", CAMHAL_FAULTY_MODULE, "--camera", "1", "--json"}),
                {"CAMHAL_FAULTY_AT=abort@3"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    const std::string crash = detailOf(report, "Process.NoCrash");
    EXPECT_NE(crash.find("killed by signal 6"), std::string::npos) << crash;
    EXPECT_NE(crash.find("faulty module: aborting at frame 3"), std::string::npos) << crash;
    // The session's set-up and what it did before it died are all there, and agree: frames 0
    // to 3 went out (3 in the call that died), and whatever came back of 0 to 2 is counted.
    EXPECT_EQ(report.at("streams").size(), 1u);
    EXPECT_EQ(checkNamed(report, "Session.ConfigureStreams")->at("outcome"), "passed");
    EXPECT_EQ(report.at("frames").at("requested"), 4);
    EXPECT_EQ(report.at("buffers").at("sent"), 4);
    const int completed = report.at("frames").at("completed").get<int>();
    EXPECT_LE(completed, report.at("shutters").get<int>());
    EXPECT_LE(report.at("shutters").get<int>(), 3);
    EXPECT_LE(completed, report.at("buffers").at("returned").get<int>());
    // What the crash kept from being checked says so.
    EXPECT_EQ(checkNamed(report, "Capture.NothingLeftInFlight")->at("outcome"), "not checked");
    EXPECT_EQ(report.at("verdict"), "fail");
}

TEST(CamhalModule, AHangingHalIsKilledAtThreeDeadlines) {
    ToolRun run = runTool(captureArgs({"--module", CAMHAL_FAULTY_MODULE, "--camera", "1"}, 1),
                          {"CAMHAL_FAULTY_AT=hang@3"});
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(
        run.out.find("[FAIL] Process.NoHang: no progress for " + camdev34::test::scaledSeconds(3) +
                     " s, the session process was killed at stage capturing after frame 2"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("faulty module: hanging at frame 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("[ OK ] Session.ConfigureStreams"), std::string::npos) << run.out;
}

TEST(CamhalModule, ACameraWhoseInformationFailsIsTheHalsFailureNotTheUsers) {
    // The camera exists, so what it cannot tell is no stream the user asked for wrongly.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--json"},
          std::vector<std::string>{"--stream", "640x480:yuv", "--json"}}) {
        SCOPED_TRACE(extra.size() == 1 ? "default streams" : "a stream given");
        std::vector<std::string> args = {"--module", CAMHAL_FAULTY_MODULE};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolRun run = runTool(captureArgs(args), {"CAMHAL_FAULTY_AT=fail-info"});
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        json report = reportOf(run);
        ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
        EXPECT_EQ(failedChecks(report), std::vector<std::string>{"Module.CameraInfo"}) << run.out;
        EXPECT_EQ(detailOf(report, "Module.CameraInfo"), "camera 0: get_camera_info answered -5");
        EXPECT_EQ(report.at("verdict"), "fail");
    }
}

TEST(CamhalModule, ABrokenModuleIsTheHalsFailureForEveryCommand) {
    struct Case {
        const char* misbehaviour;
        std::vector<std::string> command;
        const char* named;  // on standard error
    };
    // Columns: misbehaviour, command, what standard error names.
    const Case kCases[] = {
        {"null=get_number_of_cameras", {"list"}, "the module has no get_number_of_cameras"},
        {"null=get_camera_info", {"vendor-tags"}, "the module has no get_camera_info"},
        {"null=open", captureArgs({}), "the module has no open"},
        {"abort-in-info",
         {"list"},
         "the module failed while listing its cameras: killed by signal 6"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.misbehaviour);
        std::vector<std::string> args = {"--module", CAMHAL_FAULTY_MODULE};
        args.insert(args.end(), c.command.begin(), c.command.end());
        ToolRun run = runTool(args, {std::string("CAMHAL_FAULTY_AT=") + c.misbehaviour});
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace camhal
