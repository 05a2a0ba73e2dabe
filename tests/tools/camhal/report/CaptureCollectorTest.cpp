// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/Report.h"

#include <gtest/gtest.h>

#include "tests/tools/camhal/CaptureEvents.h"

namespace camhal {
namespace {

using namespace camhal::test;

std::vector<int64_t> millis(std::initializer_list<int64_t> values) {
    std::vector<int64_t> ns;
    for (int64_t value : values) {
        ns.push_back(value * 1000000);
    }
    return ns;
}

TEST(LatencyStats, MedianNearestRankPercentileAndMaximum) {
    struct Case {
        std::vector<int64_t> latencies;
        double median;
        double p99;
        double max;
    };
    std::vector<int64_t> hundred;
    for (int64_t i = 1; i <= 100; ++i) {
        hundred.push_back(i * 1000000);
    }
    std::vector<int64_t> twoHundred = hundred;
    for (int64_t i = 101; i <= 200; ++i) {
        twoHundred.push_back(i * 1000000);
    }
    // Columns: latencies, median, p99, max.
    const Case kCases[] = {
        {{}, 0, 0, 0},
        {millis({7}), 7, 7, 7},
        {millis({30, 10, 20}), 20, 30, 30},
        {millis({40, 10, 30, 20}), 25, 40, 40},
        {hundred, 50.5, 99, 100},
        {twoHundred, 100.5, 198, 200},
    };
    for (const Case& c : kCases) {
        LatencyStats stats = latencyStats(c.latencies);
        EXPECT_DOUBLE_EQ(stats.medianMs, c.median);
        EXPECT_DOUBLE_EQ(stats.p99Ms, c.p99);
        EXPECT_DOUBLE_EQ(stats.maxMs, c.max);
    }
}

class ReportFromEvents : public ::testing::Test {
protected:
    Report reportOf(std::vector<CaptureEvent> events, const std::vector<FaultOption>& faults = {}) {
        Report report;
        report.cameraId = "0";
        report.streams = {"640x480:yuv"};
        report.addEvents(stamped(std::move(events)), 2, faults);
        return report;
    }
};

TEST_F(ReportFromEvents, CountsWhatCameBack) {
    std::vector<CaptureEvent> events = goodFrame(0);
    std::vector<CaptureEvent> failed = {request(1), error(1, kErrorRequest), buffers(1, {0}, true)};
    events.insert(events.end(), failed.begin(), failed.end());
    events[3].physicalEntries = 2;
    events[3].inlineBytes = 40;
    FaultOption fault;
    fault.kind = FaultKind::kFailRequest;
    fault.frameNumber = 1;
    Report report = reportOf(events, {fault});
    EXPECT_EQ(report.framesRequested, 2u);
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
    for (uint32_t frame : {0u, 1u}) {
        for (const CaptureEvent& event :
             {shutter(frame), metadata(frame, 1), metadata(frame, 2), buffers(frame)}) {
            events.push_back(event);
        }
    }
    Report report = reportOf(events);
    EXPECT_NEAR(report.framesPerSecond, 2 / 0.009, 1e-6);
    EXPECT_DOUBLE_EQ(report.latency.maxMs, 8);
}

TEST_F(ReportFromEvents, VerdictNamesTheFailedCheckWithItsFirstBreach) {
    std::vector<CaptureEvent> events = {request(0), request(1), request(2)};
    Report report = reportOf(events);
    EXPECT_FALSE(report.passed());
    std::string text = report.summaryText();
    EXPECT_NE(text.find("verdict: FAIL"), std::string::npos) << text;
    EXPECT_NE(text.find("[FAIL] Capture.NothingLeftInFlight: frame 0: still waiting for 1 "
                        "buffer(s) and 2 partial result(s) (and 2 more)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ OK ] Capture.OneShutterBeforeFinalResult"), std::string::npos) << text;
}

TEST(Report, WithoutChecksItDoesNotPass) {
    EXPECT_FALSE(Report().passed());
}

TEST(Report, JsonReadsBackToTheSameReport) {
    Report report;
    report.cameraId = "1";
    report.streams = {"640x480:yuv", "320x240:yuv:physical=2"};
    report.batchSize = 4;
    report.framesRequested = 8;
    report.framesCompleted = 7;
    report.shutters = 7;
    report.partialResults = 14;
    report.physicalMetadataEntries = 14;
    report.resultBytesThroughQueue = 123456789012ULL;
    report.settingsBytesInline = 5;
    report.errors = {{"buffer", 1}};
    report.buffersSent = 16;
    report.buffersReturned = 15;
    report.latency = {33.5, 40.25, 41};
    report.framesPerSecond = 29.5;
    report.addCheck("Capture.NothingLeftInFlight", false, "frame 7: still waiting");
    report.addCheck("Process.NoCrash", true);
    report.outputs = {"trace t.json"};

    Report back;
    ASSERT_TRUE(Report::fromJson(report.toJson(), &back));
    EXPECT_EQ(back.toJson(), report.toJson());
    EXPECT_EQ(back.summaryText(), report.summaryText());
}

TEST(Report, FromJsonRefusesWhatItDidNotWrite) {
    Report report;
    report.cameraId = "untouched";
    std::string whole = Report().toJson();
    for (const std::string& text :
         {std::string(), std::string("{"), std::string("[]"), std::string("{\"camera\": 3}"),
          whole.substr(0, whole.size() / 2)}) {
        EXPECT_FALSE(Report::fromJson(text, &report)) << text;
        EXPECT_EQ(report.cameraId, "untouched");
    }
}

}  // namespace
}  // namespace camhal
