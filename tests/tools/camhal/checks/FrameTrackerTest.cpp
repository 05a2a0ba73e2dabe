// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/FrameTracker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/camhal/CaptureEvents.h"

namespace camhal {
namespace {

using namespace camhal::test;

constexpr uint32_t kPartials = 2;

struct RuleCase {
    const char* name;
    std::vector<CaptureEvent> events;
    std::vector<FaultOption> faults;
    // The rules the sequence breaks (none for a good one); the first names breachFragment.
    std::vector<Rule> broken;
    const char* breachFragment;
};

FaultOption fault(FaultKind kind, uint32_t frame) {
    FaultOption wanted;
    wanted.kind = kind;
    wanted.frameNumber = frame;
    return wanted;
}

// Columns: name, events, faults, broken, breachFragment.
std::vector<RuleCase> ruleCases() {
    return {
        {"well-behaved frame", goodFrame(0), {}, {}, ""},
        {"partials in reverse order",
         {request(0), shutter(0), metadata(0, 2), metadata(0, 1), buffers(0)},
         {},
         {},
         ""},
        {"buffers before metadata",
         {request(0), shutter(0), buffers(0), metadata(0, 1), metadata(0, 2)},
         {},
         {},
         ""},
        {"no shutter",
         {request(0), metadata(0, 1), metadata(0, 2), buffers(0)},
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "final result before any shutter"},
        {"shutter after final result",
         {request(0), metadata(0, 1), metadata(0, 2), buffers(0), shutter(0)},
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "shutter after its final result"},
        {"two shutters",
         {request(0), shutter(0), shutter(0), metadata(0, 1), metadata(0, 2), buffers(0)},
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "a second shutter"},
        {"shutter of an unknown frame",
         {shutter(9)},
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "never requested"},
        {"buffer returned twice",
         {request(0), shutter(0), metadata(0, 1), buffers(0), buffers(0), metadata(0, 2)},
         {},
         {Rule::kEveryBufferReturnedOnce},
         "returned twice"},
        {"buffer of a stream not sent",
         {request(0, {0}), shutter(0), metadata(0, 1), metadata(0, 2), buffers(0, {0, 1})},
         {},
         {Rule::kEveryBufferReturnedOnce},
         "stream 1: buffer that was not sent"},
        {"buffers of an unknown frame",
         {buffers(4)},
         {},
         {Rule::kEveryBufferReturnedOnce},
         "never requested"},
        {"partial index 0 with metadata",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 0), metadata(0, 2), buffers(0)},
         {},
         {Rule::kPartialResultsWithinCount},
         "partial index 0 outside 1 to 2"},
        {"partial index past the count",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 3), metadata(0, 2), buffers(0)},
         {},
         {Rule::kPartialResultsWithinCount},
         "partial index 3 outside 1 to 2"},
        {"partial index twice",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 1), metadata(0, 2), buffers(0)},
         {},
         {Rule::kPartialResultsWithinCount},
         "partial index 1 twice"},
        {"buffer never returned",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 2)},
         {},
         {Rule::kEveryBufferReturnedOnce, Rule::kNothingLeftInFlight},
         "frame 0: buffer of stream 0 never returned"},
        {"partial never delivered",
         {request(0), shutter(0), metadata(0, 1), buffers(0)},
         {},
         {Rule::kPartialResultsWithinCount, Rule::kNothingLeftInFlight},
         "frame 0: partial result 2 never came"},
        {"shutter never came to a frame still in flight",
         {request(0), metadata(0, 1), buffers(0)},
         {},
         {Rule::kOneShutterBeforeFinalResult, Rule::kPartialResultsWithinCount,
          Rule::kNothingLeftInFlight},
         "frame 0: shutter never came"},
        {"a request the session did not take", {request(0), withdrawn(0)}, {}, {}, ""},
        {"a buffer the library dropped",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             events.push_back(diagnostic(0, 0, "buffer listed twice", "buffer"));
             return events;
         }(),
         {},
         {Rule::kEveryBufferReturnedOnce},
         "frame 0 stream 0: buffer dropped by the library (buffer listed twice)"},
        {"a shutter the library dropped",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             events.push_back(diagnostic(0, -1, "frame not in flight", "shutter"));
             return events;
         }(),
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "frame 0: shutter dropped by the library (frame not in flight)"},
        {"physical metadata the library refused",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             events.push_back(diagnostic(0, -1, "unknown physical camera", "result"));
             return events;
         }(),
         {},
         {Rule::kResultsAccepted},
         "unknown physical camera"},
        {"injected request failure",
         {request(0), error(0, kErrorRequest), buffers(0, {0}, true)},
         {fault(FaultKind::kFailRequest, 0)},
         {},
         ""},
        {"request failure nobody asked for",
         {request(0), error(0, kErrorRequest), buffers(0, {0}, true)},
         {},
         {Rule::kErrorsMatchInjectedFaults},
         "request error that no fault asked for"},
        {"injected result failure",
         {request(0), shutter(0), error(0, kErrorResult), buffers(0)},
         {fault(FaultKind::kFailResult, 0)},
         {},
         ""},
        {"injected buffer loss",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 2), error(0, kErrorBuffer, 0),
          buffers(0, {0}, true)},
         {fault(FaultKind::kDropBuffer, 0)},
         {},
         ""},
        {"buffer in error without a notification",
         {request(0), shutter(0), metadata(0, 1), metadata(0, 2), buffers(0, {0}, true)},
         {},
         {Rule::kErrorsMatchInjectedFaults},
         "without an error notification"},
        {"injected fault that never came",
         goodFrame(0),
         {fault(FaultKind::kFailResult, 0)},
         {Rule::kErrorsMatchInjectedFaults},
         "injected result error never notified"},
        {"injected error on the wrong frame",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             std::vector<CaptureEvent> second = {request(1), shutter(1), metadata(1, 1),
                                                 error(1, kErrorResult), buffers(1)};
             events.insert(events.end(), second.begin(), second.end());
             return events;
         }(),
         {fault(FaultKind::kFailResult, 0)},
         {Rule::kErrorsMatchInjectedFaults},
         "frame 1: result error that no fault asked for"},
    };
}

TEST(FrameTracker, EachSequenceBreaksExactlyTheRuleItShould) {
    for (const RuleCase& c : ruleCases()) {
        SCOPED_TRACE(c.name);
        FrameTracker tracker(kPartials);
        tracker.expectFaults(c.faults);
        for (const CaptureEvent& event : stamped(c.events)) {
            tracker.add(event);
        }
        tracker.finish();
        for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
            Rule rule = static_cast<Rule>(i);
            SCOPED_TRACE(ruleName(rule));
            const std::vector<std::string>& found = tracker.breaches(rule);
            const bool broken = std::find(c.broken.begin(), c.broken.end(), rule) != c.broken.end();
            if (broken) {
                ASSERT_FALSE(found.empty());
                bool named = false;
                for (const std::string& text : found) {
                    named = named || text.find(c.breachFragment) != std::string::npos;
                }
                EXPECT_TRUE(named || rule != c.broken.front()) << found.front();
            } else {
                EXPECT_TRUE(found.empty()) << found.front();
            }
        }
    }
}

TEST(FrameTracker, CompletesAFrameOnTheEventThatFinishesItAndTimesIt) {
    FrameTracker tracker(kPartials);
    std::vector<CaptureEvent> events = stamped(goodFrame(0));
    std::vector<bool> completed;
    for (const CaptureEvent& event : events) {
        completed.push_back(tracker.add(event));
    }
    EXPECT_EQ(completed, (std::vector<bool>{false, false, false, false, true}));
    ASSERT_EQ(tracker.latencies().size(), 1u);
    EXPECT_EQ(tracker.latencies()[0], events.back().timeNs - events.front().timeNs);
    EXPECT_EQ(tracker.inFlight(), 0u);
}

TEST(FrameTracker, CountsFramesInFlightUntilTheirLastPieceArrives) {
    FrameTracker tracker(kPartials);
    tracker.add(request(0));
    tracker.add(request(1));
    EXPECT_EQ(tracker.inFlight(), 2u);
    for (const CaptureEvent& event : {shutter(1), metadata(1, 1), metadata(1, 2), buffers(1)}) {
        tracker.add(event);
    }
    EXPECT_EQ(tracker.inFlight(), 1u);
    EXPECT_EQ(tracker.lastCompletedFrame(), 1u);
}

TEST(FrameTracker, TakesACountOfZeroAsOnePartial) {
    FrameTracker tracker(0);
    for (const CaptureEvent& event : {request(0), shutter(0), metadata(0, 1), buffers(0)}) {
        tracker.add(event);
    }
    tracker.finish();
    EXPECT_EQ(tracker.framesCompleted(), 1u);
    EXPECT_TRUE(tracker.breaches(Rule::kPartialResultsWithinCount).empty());
}

}  // namespace
}  // namespace camhal
