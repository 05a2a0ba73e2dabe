// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/ChildRunner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/OpenFds.h"
#include "support/TimeScale.h"

namespace camhal {
namespace {

// The deadline for silence of the runs that are not about silence, scaled for slow builds.
const double kTimeoutSeconds = 5 * camdev34::test::timeScale();

class RecordingListener : public ProgressListener {
public:
    void stage(const std::string& name) override { stages.push_back(name); }
    void progress(size_t done, size_t, uint32_t) override { progressed.push_back(done); }
    void log(const std::string& line) override { lines.push_back(line); }

    std::vector<std::string> stages;
    std::vector<size_t> progressed;
    std::vector<std::string> lines;
};

const Check* findCheck(const Report& report, const std::string& name) {
    for (const Check& check : report.checks) {
        if (check.name == name) {
            return &check;
        }
    }
    return nullptr;
}

// Reports frames 0 to 3 complete, a log line with a newline in it, and a line on stderr.
void advanceToFrameThree(ProgressListener& listener) {
    listener.stage("configured");
    for (uint32_t frame = 0; frame < 4; ++frame) {
        listener.progress(frame + 1, 10, frame);
    }
    listener.log("E/VirtualCamera: about to\nfail");
    std::fprintf(stderr, "hal: last words\n");
    std::fflush(stderr);
    std::printf("hal: chatter on stdout\n");
    std::fflush(stdout);
}

class ChildRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { fdsBefore = camdev34::test::openFdCount(); }
    void TearDown() override { EXPECT_EQ(camdev34::test::openFdCount(), fdsBefore); }

    RecordingListener listener;
    int fdsBefore = 0;
};

TEST_F(ChildRunnerTest, HandsBackTheChildsReportWithTheProcessChecks) {
    ChildRunner runner(kTimeoutSeconds);
    Report report = runner.run(
        [](ProgressListener& child) {
            advanceToFrameThree(child);
            Report inside;
            inside.cameraId = "1";
            inside.framesCompleted = 4;
            inside.addCheck("Capture.NothingLeftInFlight", true);
            return inside;
        },
        listener);
    EXPECT_EQ(report.cameraId, "1");
    EXPECT_EQ(report.framesCompleted, 4u);
    EXPECT_TRUE(report.passed()) << report.summaryText();
    ASSERT_NE(findCheck(report, "Process.NoCrash"), nullptr);
    ASSERT_NE(findCheck(report, "Process.NoHang"), nullptr);
    EXPECT_EQ(listener.stages, (std::vector<std::string>{"configured"}));
    EXPECT_EQ(listener.progressed, (std::vector<size_t>{1, 2, 3, 4}));
    // The log line split in two, the line on stderr and the one on stdout.
    EXPECT_EQ(runner.lastLogLines().size(), 4u);
}

TEST_F(ChildRunnerTest, ACrashFailsNoCrashWithTheSignalTheLastFrameAndTheLastLines) {
    ChildRunner runner(kTimeoutSeconds);
    Report report = runner.run(
        [](ProgressListener& child) -> Report {
            advanceToFrameThree(child);
            std::abort();
        },
        listener);
    EXPECT_FALSE(report.passed());
    const Check* crash = findCheck(report, "Process.NoCrash");
    ASSERT_NE(crash, nullptr);
    EXPECT_FALSE(crash->passed);
    EXPECT_NE(crash->detail.find("killed by signal 6"), std::string::npos) << crash->detail;
    EXPECT_NE(crash->detail.find("after frame 3 (4 of 10 frames complete)"), std::string::npos)
        << crash->detail;
    EXPECT_NE(crash->detail.find("E/VirtualCamera: about to"), std::string::npos) << crash->detail;
    EXPECT_NE(crash->detail.find("hal: last words"), std::string::npos) << crash->detail;
    EXPECT_TRUE(findCheck(report, "Process.NoHang")->passed);
    EXPECT_EQ(report.framesCompleted, 4u);
}

TEST_F(ChildRunnerTest, AnExitWithoutAReportIsACrashToo) {
    ChildRunner runner(kTimeoutSeconds);
    Report report = runner.run([](ProgressListener&) -> Report { _exit(3); }, listener);
    const Check* crash = findCheck(report, "Process.NoCrash");
    ASSERT_NE(crash, nullptr);
    EXPECT_FALSE(crash->passed);
    EXPECT_NE(crash->detail.find("exited with status 3 before reporting"), std::string::npos)
        << crash->detail;
    EXPECT_NE(crash->detail.find("before any frame completed"), std::string::npos);
}

TEST_F(ChildRunnerTest, SilenceForTheTimeoutFailsNoHangAndEndsTheChild) {
    ChildRunner runner(0.2);
    Report report = runner.run(
        [](ProgressListener& child) -> Report {
            advanceToFrameThree(child);
            // Stops answering, as a hung HAL does; only the kill ends this.
            while (true) {
                pause();
            }
        },
        listener);
    const Check* hang = findCheck(report, "Process.NoHang");
    ASSERT_NE(hang, nullptr);
    EXPECT_FALSE(hang->passed);
    EXPECT_NE(hang->detail.find("no progress for 0.2 s"), std::string::npos) << hang->detail;
    EXPECT_NE(hang->detail.find("after frame 3"), std::string::npos) << hang->detail;
    EXPECT_TRUE(findCheck(report, "Process.NoCrash")->passed);
}

}  // namespace
}  // namespace camhal
