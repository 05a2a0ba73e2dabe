// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/report/CaptureCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "tests/tools/camhal/CaptureEvents.h"

namespace camhal {
namespace {

using namespace camhal::test;

// Checks how a capture run is boiled down to a report. The first half feeds latencies to a
// histogram and compares its median, 99th percentile and maximum with exact figures, within the
// promised relative error. The second half plays a session into a CaptureCollector in the order a
// run reports it: checks, session info, stamped events, then the closing stage. finish then turns
// what was gathered into counts, latencies and rule checks; it takes a ChildOutcome when the
// process died and null otherwise.
LatencyStats statsOf(const std::vector<int64_t>& latenciesNs) {
    LatencyHistogram histogram;
    for (int64_t latency : latenciesNs) {
        histogram.add(latency);
    }
    return histogram.stats();
}

// Times under 2048 ns are counted one by one, so their figures are exact.
TEST(LatencyHistogram, MedianNearestRankPercentileAndMaximum) {
    struct Case {
        std::vector<int64_t> latenciesNs;
        double medianNs;
        double p99Ns;
        double maxNs;
    };
    // Holds 10 to 1000 in steps of 10. The median is the mean of the 50th and 51st, (500 + 510) /
    // 2 = 505, and the percentile is the 99th value, 990.
    std::vector<int64_t> hundred;
    for (int64_t i = 1; i <= 100; ++i) {
        hundred.push_back(i * 10);
    }
    // Ends at 2000, just inside the range that is counted exactly. The percentile is value 198 of
    // 200, so 1980.
    std::vector<int64_t> twoHundred = hundred;
    for (int64_t i = 101; i <= 200; ++i) {
        twoHundred.push_back(i * 10);
    }
    // Columns: latenciesNs, medianNs, p99Ns, maxNs.
    const Case kCases[] = {
        {{}, 0, 0, 0},
        {{7}, 7, 7, 7},
        {{30, 10, 20}, 20, 30, 30},
        {{40, 10, 30, 20}, 25, 40, 40},
        {hundred, 505, 990, 1000},
        {twoHundred, 1005, 1980, 2000},
    };
    for (const Case& c : kCases) {
        LatencyStats stats = statsOf(c.latenciesNs);
        // The cases are in nanoseconds and the figures in milliseconds, hence the division by 1e6.
        EXPECT_DOUBLE_EQ(stats.medianMs, c.medianNs / 1e6);
        EXPECT_DOUBLE_EQ(stats.p99Ms, c.p99Ns / 1e6);
        EXPECT_DOUBLE_EQ(stats.maxMs, c.maxNs / 1e6);
    }
}

// The exact figures, from every time sorted.
LatencyStats exactStats(std::vector<int64_t> ns) {
    // Sorts its own copy, so the caller's times keep their order. The list must not be empty: the
    // indexing and back() below rely on at least one time.
    std::sort(ns.begin(), ns.end());
    const size_t n = ns.size();
    auto ms = [](int64_t value) { return static_cast<double>(value) / 1e6; };
    LatencyStats stats;
    // An odd count has a middle value, such as index 5000 of 10001; an even one takes the mean of
    // the two around the middle.
    stats.medianMs = n % 2 == 1 ? ms(ns[n / 2]) : (ms(ns[n / 2 - 1]) + ms(ns[n / 2])) / 2;
    // Nearest rank counts from 1, hence the final - 1: with 1000 times the rank is 990 and the
    // index 989.
    stats.p99Ms = ms(ns[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1]);
    stats.maxMs = ms(ns.back());
    return stats;
}

TEST(LatencyHistogram, QuantilesStayWithinTheRelativeErrorAndTheMaximumIsExact) {
    // A fixed seed gives the same times on each run, so a failure can be repeated.
    std::mt19937_64 random(34);
    auto uniform = [&](int64_t low, int64_t high, size_t count) {
        std::uniform_int_distribution<int64_t> pick(low, high);
        std::vector<int64_t> ns(count);
        for (int64_t& value : ns) {
            value = pick(random);
        }
        return ns;
    };
    auto spread = [&](double lowNs, double highNs, size_t count) {
        // Draws the logarithm evenly, so each power of ten between the limits gets about as many
        // times. An even draw of the times themselves would put nearly all of them in the top
        // decade and hardly test the short ones.
        std::uniform_real_distribution<double> exponent(std::log(lowNs), std::log(highNs));
        std::vector<int64_t> ns(count);
        for (int64_t& value : ns) {
            value = static_cast<int64_t>(std::exp(exponent(random)));
        }
        return ns;
    };
    // 9900 fast times and 100 slow ones put rank 9900, the 99th percentile, on the very last fast
    // time. Being off by a single rank would jump from about 2 ms to 480 ms or more.
    std::vector<int64_t> bimodal = uniform(1900000, 2100000, 9900);
    for (int64_t value : uniform(480000000, 520000000, 100)) {
        bimodal.push_back(value);
    }
    struct Case {
        const char* name;
        std::vector<int64_t> latenciesNs;
    };
    // Columns: name, latenciesNs.
    const Case kCases[] = {
        {"1 to 40 ms", uniform(1000000, 40000000, 10001)},
        {"3 us to 10 s", spread(3000, 1e10, 20000)},
        {"a frame time", std::vector<int64_t>(5000, 16666667)},
        {"1% slow frames", bimodal},
        {"one slow frame",
         [&] {
             std::vector<int64_t> ns = uniform(2000000, 3000000, 999);
             // One time of 900 s among 1000: rank 990 still falls among the fast ones, while the
             // maximum has to show it exactly.
             ns.push_back(900000000000);
             return ns;
         }()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const LatencyStats approximate = statsOf(c.latenciesNs);
        const LatencyStats exact = exactStats(c.latenciesNs);
        // The allowance grows with the exact value, as the histogram promises a relative error and
        // not a fixed one.
        EXPECT_NEAR(approximate.medianMs, exact.medianMs,
                    exact.medianMs * LatencyHistogram::kRelativeError);
        EXPECT_NEAR(approximate.p99Ms, exact.p99Ms, exact.p99Ms * LatencyHistogram::kRelativeError);
        EXPECT_DOUBLE_EQ(approximate.maxMs, exact.maxMs);
    }
}

// A run reported as it happened: the session's set-up, its checks, the events, and "closing"
// once everything was waited for.
class ReportFromEvents : public ::testing::Test {
protected:
    void feed(CaptureCollector& collector, const std::vector<CaptureEvent>& events,
              const std::vector<std::string>& faults = {}, bool captured = true) {
        SessionInfo info;
        info.cameraId = "0";
        info.streams = {"640x480:yuv"};
        // A frame needs partial results 1 and 2 to be complete; the rules read this count from the
        // info, so it is reported before the events.
        info.partialResultCount = 2;
        info.faults = faults;
        collector.check({"Session.Open", Outcome::kPassed, ""});
        collector.check({"Session.ConfigureStreams", Outcome::kPassed, ""});
        collector.info(info);
        for (const CaptureEvent& event : stamped(events)) {
            collector.event(event);
        }
        // Left out for a run that died: without the closing stage, what is still missing cannot be
        // held against the frames.
        if (captured) {
            collector.check({"Session.RequestsAccepted", Outcome::kPassed, ""});
            collector.stage("capturing");
            collector.stage("closing");
        }
    }
    Report reportOf(const std::vector<CaptureEvent>& events,
                    const std::vector<std::string>& faults = {}) {
        CaptureCollector collector;
        feed(collector, events, faults);
        // Null says that no child process ended badly, so the rules are judged to the end.
        return collector.finish(nullptr);
    }
};

TEST_F(ReportFromEvents, CountsWhatCameBack) {
    std::vector<CaptureEvent> events = goodFrame(0);
    // Frame 1 fails as a whole: no shutter and no metadata, just the request error and its buffer
    // handed back in error.
    std::vector<CaptureEvent> failed = {request(1), error(1, kErrorRequest), buffers(1, {0}, true)};
    events.insert(events.end(), failed.begin(), failed.end());
    // Changes one event in place, so the index depends on the order in which goodFrame lists its
    // events.
    events[3].physicalEntries = 2;
    events[3].inlineBytes = 40;
    // Naming the fault makes the request error an expected one, so the report can still pass.
    Report report = reportOf(events, {"fail-request@1"});
    EXPECT_EQ(report.framesRequested, 2u);
    // The failed frame counts as completed too, since nothing more is owed for it after the error
    // and the returned buffer.
    EXPECT_EQ(report.framesCompleted, 2u);
    EXPECT_EQ(report.shutters, 1u);
    EXPECT_EQ(report.partialResults, 2u);
    EXPECT_EQ(report.physicalMetadataEntries, 2u);
    EXPECT_EQ(report.resultBytesThroughQueue, 200u);
    EXPECT_EQ(report.resultBytesInline, 40u);
    EXPECT_EQ(report.buffersSent, 2u);
    EXPECT_EQ(report.buffersReturned, 2u);
    EXPECT_EQ(report.buffersInError, 1u);
    EXPECT_EQ(report.errors, (std::map<std::string, size_t>{{"request", 1}}));
    EXPECT_TRUE(report.passed()) << report.summaryText();
}

TEST_F(ReportFromEvents, FramesPerSecondSpanFirstRequestToLastCompletion) {
    // Two frames, requests at 1 ms and 2 ms, the last completion at 10 ms: 2 frames in 9 ms.
    std::vector<CaptureEvent> events = {request(0), request(1)};
    // Four events for each frame follow the two requests, ten in all and 1 ms apart, so the last
    // buffer comes back at 10 ms.
    for (uint32_t frame : {0u, 1u}) {
        for (const CaptureEvent& event :
             {shutter(frame), metadata(frame, 1), metadata(frame, 2), buffers(frame)}) {
            events.push_back(event);
        }
    }
    Report report = reportOf(events);
    EXPECT_NEAR(report.framesPerSecond, 2 / 0.009, 1e-6);
    // Frame 1 takes 10 - 2 = 8 ms and frame 0 takes 6 - 1 = 5 ms.
    EXPECT_DOUBLE_EQ(report.latency.maxMs, 8);
}

TEST_F(ReportFromEvents, WhatIsStillMissingFailsTheRuleItBreaksFrameByFrame) {
    // Frame 0 gets nothing back and frame 1 lacks its second partial result. That is why the
    // partial result and in-flight rules add "(and 1 more)" while the shutter and buffer rules
    // name frame 0 alone.
    Report report = reportOf({request(0), request(1), shutter(1), metadata(1, 1), buffers(1)});
    EXPECT_FALSE(report.passed());
    const std::string text = report.summaryText();
    for (const char* line :
         {"[FAIL] Capture.EveryBufferReturnedOnce: frame 0: buffer of stream 0 never returned",
          "[FAIL] Capture.PartialResultsWithinCount: frame 0: partial result 1, 2 never came (and "
          "1 more)",
          "[FAIL] Capture.OneShutterBeforeFinalResult: frame 0: shutter never came",
          "[FAIL] Capture.NothingLeftInFlight: frame 0: still waiting for 1 buffer(s) and 2 "
          "partial result(s) (and 1 more)",
          "[ OK ] Capture.ErrorsMatchInjectedFaults"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST_F(ReportFromEvents, WhatTheLibraryDroppedFailsTheRuleItBreaks) {
    std::vector<CaptureEvent> events = goodFrame(0);
    // The frame itself is complete; this diagnostic about a buffer the library refused is all that
    // breaks the rule.
    CaptureEvent twice;
    twice.kind = EventKind::kDiagnostic;
    twice.frameNumber = 0;
    twice.errorStreamId = 0;
    twice.reason = "buffer not in flight";
    twice.what = "buffer";
    events.push_back(twice);
    Report report = reportOf(events);
    const Check* check = report.findCheck("Capture.EveryBufferReturnedOnce");
    // Stops the test here when the check is absent, as the lines below dereference it.
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->outcome, Outcome::kFailed);
    EXPECT_EQ(check->detail,
              "frame 0 stream 0: buffer dropped by the library (buffer not in flight)");
    // Dropped items are counted by reason, not by frame or stream.
    EXPECT_EQ(report.dropped, (std::map<std::string, size_t>{{"buffer not in flight", 1}}));
}

TEST_F(ReportFromEvents, ADeadRunKeepsWhatItReachedAndChecksNothingElse) {
    CaptureCollector collector;
    // Frame 0 went well; frame 1 got a second shutter; then the process died.
    std::vector<CaptureEvent> events = goodFrame(0);
    // The second shutter breaks a rule before the end, while the buffer and partial result 2 are
    // still outstanding.
    for (const CaptureEvent& event : {request(1), shutter(1), shutter(1), metadata(1, 1)}) {
        events.push_back(event);
    }
    feed(collector, events, {}, /*captured=*/false);
    ChildOutcome outcome;
    outcome.end = ChildOutcome::End::kCrashed;
    outcome.what = "killed by signal 11 (Segmentation fault)";
    outcome.framesDone = 1;
    outcome.framesTotal = 6;
    outcome.lastFrame = 0;
    outcome.lastLogLines = {"E/hal: about to fail"};
    Report report = collector.finish(&outcome);
    EXPECT_EQ(report.framesRequested, 2u);
    EXPECT_EQ(report.shutters, 3u);
    EXPECT_EQ(report.buffersSent, 2u);
    EXPECT_EQ(report.streams, std::vector<std::string>{"640x480:yuv"});
    auto outcomeOf = [&](const char* name) {
        // An absent check is recorded as a failure here; the value returned for it merely avoids a
        // null dereference, as ASSERT cannot be used in a lambda that returns a value.
        const Check* check = report.findCheck(name);
        EXPECT_NE(check, nullptr) << name;
        return check != nullptr ? check->outcome : Outcome::kPassed;
    };
    EXPECT_EQ(outcomeOf("Session.Open"), Outcome::kPassed);
    EXPECT_EQ(outcomeOf("Session.RequestsAccepted"), Outcome::kNotChecked);
    // A rule already seen broken stays failed even though the run was cut short.
    EXPECT_EQ(outcomeOf("Capture.OneShutterBeforeFinalResult"), Outcome::kFailed);
    // Frame 1's buffer never came back, but the process died before it had to, so the rule is left
    // open.
    EXPECT_EQ(outcomeOf("Capture.EveryBufferReturnedOnce"), Outcome::kNotChecked);
    EXPECT_EQ(outcomeOf("Process.NoCrash"), Outcome::kFailed);
    // A crash says nothing about whether the run would have hung.
    EXPECT_EQ(outcomeOf("Process.NoHang"), Outcome::kNotChecked);
    const std::string detail = report.findCheck("Process.NoCrash")->detail;
    // The position is made from the outcome's own fields: last frame 0, 1 done of 6. No stage was
    // set, so none is named.
    EXPECT_NE(detail.find("killed by signal 11 (Segmentation fault) after frame 0 (1 of 6 frames "
                          "complete)"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("E/hal: about to fail"), std::string::npos) << detail;
    EXPECT_FALSE(report.passed());
}

TEST(Report, WithoutChecksItDoesNotPass) {
    // Having nothing that failed is not enough: a report with no checks proves nothing.
    EXPECT_FALSE(Report().passed());
}

TEST(Report, UncheckedRulesKeepAPassAway) {
    Report report;
    report.addCheck("Session.Open", Outcome::kPassed);
    // One passed check and none failed, yet the unchecked rule alone keeps the report from
    // passing, and the summary marks it with dashes instead of a failure.
    report.addCheck("Capture.EveryBufferReturnedOnce", Outcome::kNotChecked, "died");
    EXPECT_FALSE(report.passed());
    EXPECT_NE(report.summaryText().find("[ -- ] Capture.EveryBufferReturnedOnce"),
              std::string::npos);
}

}  // namespace
}  // namespace camhal
