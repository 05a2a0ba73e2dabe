// SPDX-License-Identifier: Apache-2.0
// `camhal stress` as a user runs it: a correct camera survives a generated run with every rule
// checked; each protocol fault drawn into the run is found, shrunk to a few steps that name the
// fault's rule, and replayed from the saved script to the same failure; a reported fault is no
// failure; a crash tied to a request is found and shrunk; a seed fixes the script.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/tools/camhal/ToolRun.h"

namespace camhal {
namespace {

using nlohmann::json;
using test::readFile;
using test::reportOf;
using test::runTool;
using test::TempDir;
using test::ToolRun;

// The arguments of a stress run with the deadline of silence (seconds) scaled for slow builds.
// A run that must pass takes a deadline a loaded machine does not reach (5 s); a run that
// waits for a lost piece takes kLostPieceSeconds, which keeps it quick (the virtual camera
// makes frames as fast as it can).
constexpr double kLostPieceSeconds = 0.25;
std::vector<std::string> stressArgs(std::vector<std::string> extra, double timeoutSeconds = 5) {
    std::vector<std::string> args = {"stress", "--timeout",
                                     camdev34::test::scaledSeconds(timeoutSeconds), "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The script's steps (its lines that are not comments).
std::vector<std::string> stepsOf(const std::string& script) {
    std::vector<std::string> steps;
    std::istringstream in(script);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') {
            steps.push_back(line);
        }
    }
    return steps;
}

TEST(CamhalStress, ACorrectCameraSurvivesAGeneratedRunWithEveryRuleChecked) {
    ToolRun run = runTool(stressArgs({"--steps", "60", "--seed", "11"}));
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out;
    EXPECT_EQ(report.at("result"), "pass");
    EXPECT_EQ(report.at("seed"), "11");
    EXPECT_FALSE(report.contains("failure"));
    const json& coverage = report.at("coverage");
    // What was exercised is named, against what the camera advertises.
    EXPECT_FALSE(coverage.at("configurations").at("exercised").empty()) << coverage;
    EXPECT_GE(coverage.at("configurations").at("advertised").get<int>(),
              static_cast<int>(coverage.at("configurations").at("exercised").size()));
    EXPECT_FALSE(coverage.at("templates").at("exercised").empty()) << coverage;
    EXPECT_FALSE(coverage.at("requestKeys").at("exercised").empty()) << coverage;
    EXPECT_GT(coverage.at("requestKeys").at("advertised").get<int>(), 0);
    // Every rule was checked, the frame rules many times over.
    for (const char* rule : {"Capture.OneShutterBeforeFinalResult",
                             "Capture.EveryBufferReturnedOnce", "Capture.PartialResultsWithinCount",
                             "Capture.NothingLeftInFlight", "Capture.ErrorsMatchInjectedFaults",
                             "Capture.ResultsAccepted", "Capture.ShutterTimestamps",
                             "Capture.ResultKeysListed", "Process.NoCrash", "Process.NoHang"}) {
        SCOPED_TRACE(rule);
        ASSERT_TRUE(coverage.at("rulesChecked").contains(rule)) << coverage;
        EXPECT_GT(coverage.at("rulesChecked").at(rule).get<int>(), 0);
    }
    const json& figures = report.at("figures");
    EXPECT_EQ(figures.at("steps"), 60);
    EXPECT_EQ(figures.at("faults"), 0);
    EXPECT_GT(figures.at("frames").get<int>(), 0);
    EXPECT_GT(figures.at("stepsPerSecond").get<double>(), 0);
}

// Columns: the protocol fault drawn, the rule its failure names.
struct ProtocolFault {
    const char* fault;
    const char* rule;
};

class CamhalStressProtocolFault : public testing::TestWithParam<ProtocolFault> {};

TEST_P(CamhalStressProtocolFault, IsFoundShrunkToItsStepAndReplayedToTheSameFailure) {
    const ProtocolFault& c = GetParam();
    TempDir dir;
    const std::string script = dir.file("shrunk.txt");
    ToolRun run = runTool(stressArgs({"--steps", "100", "--seed", "7", "--fault",
                                      std::string(c.fault) + "=0.05", "--save", script},
                                     kLostPieceSeconds));
    ASSERT_EQ(run.exitStatus, 1) << run.out << run.err;
    const json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out;
    EXPECT_EQ(report.at("result"), "fail");
    EXPECT_EQ(report.at("failure").at("rule"), c.rule) << report.at("failure");
    // The shrunk script is a handful of steps, one of them the request that carries the fault,
    // and it still fails the same rule, at the faulted step and frame.
    const json& shrink = report.at("shrink");
    EXPECT_TRUE(shrink.at("reproduced").get<bool>()) << shrink;
    EXPECT_EQ(shrink.at("failure").at("rule"), c.rule);
    const std::vector<std::string> steps = stepsOf(readFile(script));
    EXPECT_LE(steps.size(), 3u) << readFile(script);
    EXPECT_EQ(json(steps), report.at("script"));
    const size_t charged = shrink.at("failure").at("step").get<size_t>();
    ASSERT_LT(charged, steps.size());
    EXPECT_NE(steps[charged].find(std::string("fault=") + c.fault + "@"), std::string::npos)
        << steps[charged];
    EXPECT_TRUE(shrink.at("failure").contains("frame")) << shrink;

    ToolRun replay = runTool(stressArgs({"--replay", script}, kLostPieceSeconds));
    ASSERT_EQ(replay.exitStatus, 1) << replay.out << replay.err;
    const json replayed = reportOf(replay);
    ASSERT_FALSE(replayed.is_discarded()) << replay.out;
    EXPECT_EQ(replayed.at("failure").at("rule"), c.rule) << replayed.at("failure");
    EXPECT_EQ(replayed.at("failure").at("step"), charged);
}

INSTANTIATE_TEST_SUITE_P(
    EachProtocolFault, CamhalStressProtocolFault,
    testing::Values(ProtocolFault{"lose-buffer", "Capture.EveryBufferReturnedOnce"},
                    ProtocolFault{"duplicate-buffer", "Capture.EveryBufferReturnedOnce"},
                    ProtocolFault{"late-shutter", "Capture.OneShutterBeforeFinalResult"},
                    ProtocolFault{"bad-partial", "Capture.PartialResultsWithinCount"}),
    [](const testing::TestParamInfo<ProtocolFault>& info) {
        std::string name;
        for (const char* c = info.param.fault; *c != '\0'; ++c) {
            if (*c != '-') {
                name += *c;
            }
        }
        return name;
    });

TEST(CamhalStress, ReportedFaultsReportedCorrectlyAreNoFailure) {
    ToolRun run = runTool(stressArgs({"--steps", "60", "--seed", "5", "--fault", "fail-request=0.5",
                                      "--fault", "drop-buffer=0.3", "--fault", "fail-result=0.3",
                                      "--fault", "reverse-partials=0.3"}));
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    const json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out;
    EXPECT_EQ(report.at("result"), "pass") << report.value("failure", json());
    // The faults were drawn and sent, and the camera's errors were checked against them.
    EXPECT_GT(report.at("figures").at("faults").get<int>(), 10) << report.at("figures");
    EXPECT_GT(report.at("coverage").at("rulesChecked").at("Capture.ErrorsMatchInjectedFaults"),
              report.at("figures").at("faults"));
}

TEST(CamhalStress, ACrashTiedToATemplateIsFoundAndShrunkToIt) {
    // The module aborts on any request whose capture intent is the still capture template's.
    TempDir dir;
    const std::string script = dir.file("crash.txt");
    ToolRun run = runTool(stressArgs({"--module", CAMHAL_FAULTY_MODULE, "--steps", "100", "--seed",
                                      "3", "--save", script}),
                          {"CAMHAL_FAULTY_AT=abort-intent=2"});
    ASSERT_EQ(run.exitStatus, 1) << run.out << run.err;
    const json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out;
    EXPECT_EQ(report.at("failure").at("rule"), "Process.NoCrash");
    EXPECT_NE(report.at("failure").at("detail").get<std::string>().find("signal 6"),
              std::string::npos)
        << report.at("failure");
    const std::vector<std::string> steps = stepsOf(readFile(script));
    ASSERT_EQ(steps.size(), 2u) << readFile(script);
    EXPECT_EQ(steps[0].rfind("configure ", 0), 0u) << steps[0];
    EXPECT_EQ(steps[1], "capture still");
}

TEST(CamhalStress, TheSeedFixesTheScript) {
    TempDir dir;
    auto scriptOf = [&](const std::string& seed, const std::string& name) {
        const std::string path = dir.file(name);
        ToolRun run = runTool(stressArgs(
            {"--steps", "30", "--seed", seed, "--fault", "fail-request=0.2", "--save", path}));
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        return readFile(path);
    };
    const std::string first = scriptOf("21", "a.txt");
    const std::string again = scriptOf("21", "b.txt");
    const std::string other = scriptOf("22", "c.txt");
    EXPECT_EQ(stepsOf(first).size(), 30u) << first;
    EXPECT_EQ(first, again);
    EXPECT_NE(stepsOf(first), stepsOf(other));
    // What was saved replays as written, and passes as it did.
    ToolRun replay = runTool(stressArgs({"--replay", dir.file("a.txt")}));
    EXPECT_EQ(replay.exitStatus, 0) << replay.out << replay.err;
}

}  // namespace
}  // namespace camhal
