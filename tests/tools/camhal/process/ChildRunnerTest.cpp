// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/process/ChildRunner.h"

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

/** Keeps everything the child reported, as the tool's side receives it. */
class RecordingReporter : public Reporter {
public:
    void stage(const std::string& name) override { stages.push_back(name); }
    // Keeps just the count of frames done, which is enough to show that no report was lost,
    // doubled or reordered.
    void progress(size_t done, size_t, uint32_t) override { progressed.push_back(done); }
    void info(const SessionInfo& got) override { infos.push_back(got); }
    void event(const CaptureEvent& got) override { events.push_back(got); }
    void check(const Check& got) override { checks.push_back(got); }
    void usage(const std::string& message) override { usages.push_back(message); }
    void output(const std::string& line) override { outputs.push_back(line); }
    void log(const std::string& line) override { lines.push_back(line); }

    // These fill up in the test's own process. The child runs in another one, so whatever is found
    // here has crossed between the two.
    std::vector<std::string> stages;
    std::vector<size_t> progressed;
    std::vector<SessionInfo> infos;
    std::vector<CaptureEvent> events;
    std::vector<Check> checks;
    std::vector<std::string> usages;
    std::vector<std::string> outputs;
    std::vector<std::string> lines;
};

// Reports a stage, frames 0 to 3 complete, a log line with a newline in it, a line on stderr
// and one on stdout.
void advanceToFrameThree(Reporter& child) {
    child.stage("capturing");
    for (uint32_t frame = 0; frame < 4; ++frame) {
        // The last call is progress(4, 10, 3), which is where "after frame 3 (4 of 10 frames
        // complete)" comes from in the tests below.
        child.progress(frame + 1, 10, frame);
    }
    // The newline makes this arrive as two log lines, unlike one inside a check's detail, which is
    // kept.
    child.log("E/VirtualCamera: about to\nfail");
    std::fprintf(stderr, "hal: last words\n");
    std::fflush(stderr);
    std::printf("hal: chatter on stdout\n");
    // Needed because stdout is buffered when it is not a terminal, and a child that aborts or is
    // killed would take the unflushed text with it.
    std::fflush(stdout);
}

class ChildRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { fdsBefore = camdev34::test::openFdCount(); }
    // Runs after the test body has destroyed its runner, so the count also covers descriptors left
    // behind when the child crashed or was killed.
    void TearDown() override { EXPECT_EQ(camdev34::test::openFdCount(), fdsBefore); }

    RecordingReporter parent;
    int fdsBefore = 0;
};

TEST_F(ChildRunnerTest, EveryReportCrossesAsItIsMadeAndWhole) {
    ChildRunner runner(kTimeoutSeconds);
    // The first argument is the body that runs in the child, the second receives its reports in
    // the parent. The outcome tells how the child ended, not whether its checks passed.
    ChildOutcome outcome = runner.run(
        [](Reporter& child) {
            advanceToFrameThree(child);
            SessionInfo info;
            info.cameraId = "1";
            info.streams = {"640x480:yuv"};
            info.partialResultCount = 2;
            info.faults = {"lose-buffer@3"};
            child.info(info);
            CaptureEvent event;
            event.kind = EventKind::kDiagnostic;
            event.frameNumber = 7;
            event.errorStreamId = 1;
            event.reason = "buffer listed twice";
            event.what = "buffer";
            child.event(event);
            // The newline in the detail and the empty output line further down would break a
            // transport that simply splits its text into lines; both have to arrive as they were
            // sent.
            child.check({"Session.Open", Outcome::kFailed, "open answered\nINTERNAL_ERROR"});
            child.output("camera 0: facing back");
            child.output("");
            child.usage("camera '9' is not a camera");
        },
        parent);
    EXPECT_EQ(outcome.end, ChildOutcome::End::kFinished);
    EXPECT_EQ(parent.stages, (std::vector<std::string>{"capturing"}));
    EXPECT_EQ(parent.progressed, (std::vector<size_t>{1, 2, 3, 4}));
    ASSERT_EQ(parent.infos.size(), 1u);
    EXPECT_EQ(parent.infos[0].cameraId, "1");
    // Lists inside a report have to survive the crossing as well as its plain fields.
    EXPECT_EQ(parent.infos[0].faults, std::vector<std::string>{"lose-buffer@3"});
    ASSERT_EQ(parent.events.size(), 1u);
    EXPECT_EQ(parent.events[0].kind, EventKind::kDiagnostic);
    EXPECT_EQ(parent.events[0].frameNumber, 7u);
    EXPECT_EQ(parent.events[0].reason, "buffer listed twice");
    ASSERT_EQ(parent.checks.size(), 1u);
    EXPECT_EQ(parent.checks[0].outcome, Outcome::kFailed);
    EXPECT_EQ(parent.checks[0].detail, "open answered\nINTERNAL_ERROR");
    EXPECT_EQ(parent.outputs, (std::vector<std::string>{"camera 0: facing back", ""}));
    EXPECT_EQ(parent.usages, std::vector<std::string>{"camera '9' is not a camera"});
    // The log line split in two, the line on stderr and the one on stdout.
    EXPECT_EQ(parent.lines.size(), 4u);
}

TEST_F(ChildRunnerTest, ACrashKeepsWhatCameBeforeWithTheSignalTheLastFrameAndTheLastLines) {
    ChildRunner runner(kTimeoutSeconds);
    ChildOutcome outcome = runner.run(
        [](Reporter& child) {
            advanceToFrameThree(child);
            // Sent immediately before the abort, so it arrives only if reports leave the child at
            // once instead of waiting in a buffer.
            child.check({"Session.Open", Outcome::kPassed, ""});
            // Raises SIGABRT, signal 6, and ends the child without returning from the body or
            // running destructors.
            std::abort();
        },
        parent);
    EXPECT_EQ(outcome.end, ChildOutcome::End::kCrashed);
    EXPECT_NE(outcome.what.find("killed by signal 6"), std::string::npos) << outcome.what;
    // Put together from the last stage and the last progress report, the only traces of where the
    // child was.
    EXPECT_EQ(outcome.where(), " at stage capturing after frame 3 (4 of 10 frames complete)");
    // The last words mix both sources: what was logged through the reporter and what was written
    // straight to stderr.
    const std::string words = outcome.lastWords();
    EXPECT_NE(words.find("E/VirtualCamera: about to"), std::string::npos) << words;
    EXPECT_NE(words.find("hal: last words"), std::string::npos) << words;
    ASSERT_EQ(parent.checks.size(), 1u);
    EXPECT_EQ(parent.checks[0].name, "Session.Open");
}

TEST_F(ChildRunnerTest, AnExitBeforeTheBodyReturnedIsACrashToo) {
    ChildRunner runner(kTimeoutSeconds);
    // Ends the child at once with an ordinary exit status. No signal is involved, so the runner
    // has to notice that the body never returned.
    ChildOutcome outcome = runner.run([](Reporter&) { _exit(3); }, parent);
    EXPECT_EQ(outcome.end, ChildOutcome::End::kCrashed);
    EXPECT_NE(outcome.what.find("exited with status 3 before it finished"), std::string::npos)
        << outcome.what;
    // Nothing said which stage or how many frames: the where is empty.
    EXPECT_EQ(outcome.where(), "");
}

TEST_F(ChildRunnerTest, SilenceForTheDeadlineKillsTheChildLogLinesDoNotCount) {
    // Short, because this test has to sit through the whole deadline.
    ChildRunner runner(0.2);
    ChildOutcome outcome = runner.run(
        [](Reporter& child) {
            advanceToFrameThree(child);
            // Stops making progress but keeps talking, as a HAL stuck in a logging loop does;
            // only the kill ends this.
            while (true) {
                // A line about every 10 ms is far more frequent than the 0.2 s deadline. If log
                // lines counted as progress, the deadline would never pass and the test would
                // hang.
                child.log("still here");
                usleep(10000);
            }
        },
        parent);
    EXPECT_EQ(outcome.end, ChildOutcome::End::kKilled);
    EXPECT_NE(outcome.what.find("no progress for 0.2 s"), std::string::npos) << outcome.what;
    // The frame and stage come from before the silence: the log lines that followed did not
    // disturb them.
    EXPECT_EQ(outcome.lastFrame, 3u);
    EXPECT_EQ(outcome.lastStage, "capturing");
    EXPECT_EQ(outcome.where(), " at stage capturing after frame 3 (4 of 10 frames complete)");
}

}  // namespace
}  // namespace camhal
