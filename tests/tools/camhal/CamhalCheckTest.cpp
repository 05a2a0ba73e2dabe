// SPDX-License-Identifier: Apache-2.0
// The conformance suite as a HAL author runs it: the virtual camera passes every test that
// applies to it, each fault of the virtual camera and each mode of the tests' faulty module fails
// exactly the tests it should, naming the frame and the evidence, and a crash or a hang fails
// its test while the run goes on.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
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

// The arguments of a check run with the deadline of silence (seconds) scaled for slow builds.
std::vector<std::string> checkArgs(std::vector<std::string> extra, double timeoutSeconds = 1) {
    std::vector<std::string> args = {"check", "--json", "--timeout",
                                     camdev34::test::scaledSeconds(timeoutSeconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// name -> the test's entry of a JSON report.
std::map<std::string, json> testsOf(const json& report) {
    std::map<std::string, json> tests;
    if (report.is_object()) {
        for (const json& test : report.value("tests", json::array())) {
            tests[test.at("name")] = test;
        }
    }
    return tests;
}

TEST(CamhalCheck, TheVirtualCameraPassesEveryTestThatAppliesToIt) {
    TempDir dir;
    const std::string junit = dir.file("suite.xml");
    ToolRun run = runTool(checkArgs({"--junit", junit}, 5));
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    EXPECT_EQ(report.at("cameras"), json({"0", "1"}));
    EXPECT_EQ(report.at("failed"), 0);
    size_t skipped = 0;
    for (const auto& [name, test] : testsOf(report)) {
        SCOPED_TRACE(name);
        EXPECT_NE(test.at("outcome"), "failed") << test.dump();
        if (test.at("outcome") == "skipped") {
            // A skip always says which capability the camera lacks.
            EXPECT_FALSE(test.at("detail").get<std::string>().empty());
            ++skipped;
        }
    }
    EXPECT_EQ(report.at("skipped"), skipped);
    // Every family ran on both cameras; what the cameras lack is skipped, never passed.
    std::map<std::string, json> tests = testsOf(report);
    EXPECT_EQ(tests.at("Batching.HighSpeedBatches/0").at("outcome"), "passed");
    EXPECT_EQ(tests.at("Batching.HighSpeedBatches/1").at("outcome"), "skipped");
    EXPECT_EQ(tests.at("MultiCamera.PhysicalMetadataPerStream/0").at("outcome"), "passed");
    EXPECT_EQ(tests.at("MultiCamera.PhysicalMetadataPerStream/1").at("outcome"), "skipped");
    EXPECT_EQ(tests.at("Module.VendorTagsConsistent").at("outcome"), "passed");

    const std::string xml = readFile(junit);
    EXPECT_NE(xml.find("<testsuites name=\"camhal check\" tests=\"" + std::to_string(tests.size()) +
                       "\" failures=\"0\" skipped=\"" + std::to_string(skipped) + "\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"Capture\" name=\"EveryTemplate/1\""),
              std::string::npos)
        << xml;

    // Without --json the same run closes with its counts.
    ToolRun text = runTool({"check", "--filter", "Module.*:Batching.*", "--timeout",
                            camdev34::test::scaledSeconds(5)});
    EXPECT_EQ(text.exitStatus, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("[ OK ] Batching.HighSpeedBatches/0"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("[SKIP] Batching.HighSpeedBatches/1: the camera lists no high-speed"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n6 passed, 0 failed, 2 skipped\n"), std::string::npos) << text.out;
}

TEST(CamhalCheck, ListSaysWhatEachTestMakesSureOfAndWhatItCatches) {
    ToolRun run = runTool({"check", "--list"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    size_t names = 0;
    std::string family;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        ++names;
        // A name, then its two lines.
        EXPECT_NE(line.find('.'), std::string::npos);
        std::string ensures, catches;
        ASSERT_TRUE(std::getline(lines, ensures));
        ASSERT_TRUE(std::getline(lines, catches));
        EXPECT_EQ(ensures.rfind("    makes sure: ", 0), 0u) << ensures;
        EXPECT_EQ(catches.rfind("    catches: ", 0), 0u) << catches;
    }
    EXPECT_GE(names, 30u);
    EXPECT_NE(run.out.find("\nCapture.EveryBufferReturnedOnce/CAMERA\n"), std::string::npos);
    EXPECT_NE(run.out.find("\nModule.CameraCount\n"), std::string::npos);

    ToolRun filtered = runTool({"check", "--list", "--filter", "Batching.*:Module.*-*Torch*"});
    EXPECT_EQ(filtered.exitStatus, 0);
    EXPECT_EQ(filtered.out.find("Torch"), std::string::npos) << filtered.out;
    EXPECT_EQ(filtered.out.find("\nCapture."), std::string::npos) << filtered.out;
    EXPECT_NE(filtered.out.find("Batching.HighSpeedBatches/CAMERA"), std::string::npos);
}

TEST(CamhalCheck, CameraFilterAndRepeatNarrowAndCountTheRuns) {
    ToolRun run = runTool(checkArgs({"--camera", "1", "--repeat", "2", "--filter",
                                     "Module.CameraCount:Capture.EveryBufferReturnedOnce/*"}));
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    // Every run counts, in order; the per-camera test runs on camera 1 only.
    std::vector<std::pair<std::string, int>> runs;
    for (const json& test : report.at("tests")) {
        runs.emplace_back(test.at("name"), test.at("run"));
    }
    EXPECT_EQ(runs,
              (std::vector<std::pair<std::string, int>>{{"Module.CameraCount", 1},
                                                        {"Module.CameraCount", 2},
                                                        {"Capture.EveryBufferReturnedOnce/1", 1},
                                                        {"Capture.EveryBufferReturnedOnce/1", 2}}));
    EXPECT_EQ(report.at("passed"), 4);
}

TEST(CamhalCheck, MistakesOfTheUserAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case kCases[] = {
        {{"check", "--filter", "Nope.*"}, "--filter 'Nope.*' selects no test"},
        {{"check", "--filter", "-*"}, "selects no test"},
        {{"check", "--camera", "7"}, "camera '7' is not a camera of the module, which lists 0, 1"},
        {{"check", "--repeat", "0"}, "--repeat"},
        {{"check", "--timeout", "nan"}, "--timeout"},
        {{"check", "--module", ""}, "--module"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args.back());
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.exitStatus, 2) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("[FAIL]"), std::string::npos) << run.out;
    }
}

// One row of the table of faults: the faulty module's mode, the tests it runs, and for each of
// them the outcome it must have (with evidence in the detail of a failure). A null outcome selects
// tests that must not be in the report.
struct Expected {
    const char* test;
    const char* outcome;
    const char* evidence = "";
};

struct FaultRow {
    const char* mode;  // CAMHAL_FAULTY_AT
    std::vector<Expected> tests;
    double timeoutSeconds = 1;
};

// Names the row in test output.
void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.mode;
}

void runRow(const FaultRow& row) {
    SCOPED_TRACE(row.mode);
    std::string filter;
    bool anyFails = false;
    size_t reported = 0;
    for (const Expected& expected : row.tests) {
        filter += (filter.empty() ? "" : ":") + std::string(expected.test);
        if (expected.outcome != nullptr) {
            anyFails = anyFails || std::string(expected.outcome) == "failed";
            ++reported;
        }
    }
    ToolRun run = runTool(
        checkArgs({"--module", CAMHAL_FAULTY_MODULE, "--filter", filter}, row.timeoutSeconds),
        {std::string("CAMHAL_FAULTY_AT=") + row.mode});
    EXPECT_EQ(run.exitStatus, anyFails ? 1 : 0) << run.out << run.err;
    json report = reportOf(run);
    ASSERT_FALSE(report.is_discarded()) << run.out << run.err;
    std::map<std::string, json> tests = testsOf(report);
    EXPECT_EQ(tests.size(), reported) << run.out;
    for (const Expected& expected : row.tests) {
        SCOPED_TRACE(expected.test);
        if (expected.outcome == nullptr) {
            continue;  // selected, but there is nothing it could run on
        }
        auto it = tests.find(expected.test);
        ASSERT_NE(it, tests.end()) << run.out;
        EXPECT_EQ(it->second.at("outcome"), expected.outcome) << it->second.dump();
        const std::string detail = it->second.at("detail");
        EXPECT_NE(detail.find(expected.evidence), std::string::npos) << detail;
    }
}

// Columns: the faulty module's mode, then each test it runs with the outcome it must have.
std::vector<FaultRow> faultTable() {
    const char* kOnce = "Capture.EveryBufferReturnedOnce/0";
    const char* kShutter = "Capture.OneShutterBeforeFinalResult/0";
    const char* kPartials = "Capture.PartialResultsWithinCount/0";
    const char* kInFlight = "Capture.NothingLeftInFlight/0";
    return {
        // The rules of one capture session, each a test of its own: a protocol fault fails the
        // rules it breaks, naming the frame, and no other.
        {"inject=lose-buffer@3",
         {{kOnce, "failed", "frame 3: buffer of stream 0 never returned"},
          {kInFlight, "failed", "frame 3: still waiting for 1 buffer(s)"},
          {kShutter, "passed"},
          {kPartials, "passed"},
          // A test that needs its frames back to go on names what is missing too.
          {"Capture.SettingsPerRequest/0", "failed",
           "ms of silence: frame 3: still waiting for 1 buffer(s)"},
          {"FlushClose.CaptureAfterFlush/0", "failed",
           "later: frame 3: still waiting for 1 buffer(s)"}}},
        {"inject=duplicate-buffer@3",
         {{kOnce, "failed", "frame 3 stream 0: buffer dropped by the library"},
          {kInFlight, "passed"},
          {kShutter, "passed"},
          {kPartials, "passed"}}},
        {"inject=late-shutter@3",
         {{kShutter, "failed", "frame 3: final result before any shutter"},
          {kOnce, "passed"},
          {kInFlight, "passed"},
          {kPartials, "passed"}}},
        {"inject=bad-partial@3",
         {{kPartials, "failed", "frame 3: partial index 3 outside 1 to 2"},
          {kInFlight, "failed", "frame 3: still waiting for 1 partial result(s)"},
          {kShutter, "passed"},
          {kOnce, "passed"}}},
        // A fault the camera reports as the interface asks (an error notification and the
        // buffer in error) breaks no rule.
        {"inject=drop-buffer@3",
         {{kOnce, "passed"}, {kInFlight, "passed"}, {kShutter, "passed"}, {kPartials, "passed"}}},

        // A crash or a hang fails the test it happens in, with the signal or the stage and
        // frame, and the run goes on to the next test.
        {"abort@3",
         {{"Module.CameraCount", "passed"},
          {"Capture.NothingLeftInFlight/0", "failed",
           "Process.NoCrash: killed by signal 6 (Aborted) at stage capturing"},
          {"Capture.NothingLeftInFlight/1", "failed", "faulty module: aborting at frame 3"},
          {"Batching.HighSpeedBatches/1", "skipped"}}},
        {"hang@3",
         {{"Capture.NothingLeftInFlight/0", "failed",
           "the session process was killed at stage capturing after frame 2"},
          {"Batching.HighSpeedBatches/1", "skipped"}}},
        {"abort-in-info",
         {{"Module.CameraCount", "passed"},
          {"Module.CameraInfoValid", "failed", "Process.NoCrash: killed by signal 6"},
          {"Module.MandatoryEntries", "passed"}}},

        // A module that is broken or contradicts itself fails the tests of what it breaks
        // without taking the tool down; what it lacks is skipped.
        // The cameras cannot be listed either: that fails too, and no per-camera test is
        // passed over in silence.
        {"null=get_camera_info",
         {{"Module.MandatoryEntries", "failed", "the module has no get_camera_info"},
          {"Module.CameraCount", "failed", "the module has no get_camera_info"},
          {"Suite.ListCameras", "failed", "; no per-camera test could run"},
          {"Characteristics.KeysListed/*", nullptr}}},
        {"null=open",
         {{"Module.MandatoryEntries", "failed", "the module has no open"},
          {"Suite.ListCameras", "failed", "the module has no open"}}},
        // A camera whose information cannot be read fails the tests that read it, rather than
        // having them skip it as a camera that lists nothing.
        {"fail-info",
         {{"Module.CameraInfoValid", "failed", "get_camera_info answered -5"},
          {"Batching.HighSpeedBatches/1", "failed", "camera 1: get_camera_info answered -5"},
          {"Capture.EveryTemplate/0", "failed", "camera 0: get_camera_info answered -5"},
          {"Module.CameraCount", "passed"}}},
        {"unlisted-key",
         {{"Characteristics.KeysListed/0", "failed",
           "is listed in android.request.availableCharacteristicsKeys (0xc000f) but absent"},
          {"Characteristics.PartialResultCount/0", "passed"},
          {"Templates.OnlyRequestKeys/0", "passed"}}},
        {"refuse-config",
         {{"Configure.EveryAdvertisedOutput/1", "failed",
           "configureStreams_3_4 answered ILLEGAL_ARGUMENT"},
          {"Capture.NothingLeftInFlight/1", "failed", "ILLEGAL_ARGUMENT"},
          {"Characteristics.StreamConfigurationsWellFormed/1", "passed"},
          {"Templates.RequiredTemplatesBuild/1", "passed"}}},
        {"no-vendor-tags",
         {{"Module.VendorTagsConsistent", "skipped", "no get_vendor_tag_ops"},
          {"Module.CameraCount", "passed"}}},
    };
}

class CamhalCheckFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(CamhalCheckFaults, FailExactlyTheTestsTheyBreak) {
    runRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, CamhalCheckFaults, ::testing::ValuesIn(faultTable()),
                         [](const ::testing::TestParamInfo<FaultRow>& info) {
                             std::string name;
                             for (const char* c = info.param.mode; *c != 0; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace camhal
