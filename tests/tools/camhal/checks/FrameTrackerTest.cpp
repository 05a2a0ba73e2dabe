// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/FrameTracker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/camhal/CaptureEvents.h"

namespace camhal {
namespace {

using namespace camhal::test;

// Feeds hand-made event sequences to a FrameTracker and checks which rules it reports as broken,
// in what words, and how it counts complete and in-flight frames. A test makes a tracker for a
// number of partial results, gives it the expected faults before the first event, adds the events,
// and calls finish() where it judges what never came. A table of short sequences covers the rules
// one by one; several later tests run more frames than the tracker keeps on record and check how
// it judges what comes after. The count of two matches goodFrame(), whose metadata has partial
// indexes 1 and 2.
constexpr uint32_t kPartials = 2;

// One sequence and its exact outcome: a rule missing from broken must have no breach at all.
// breachFragment is looked for only among the breaches of broken's first rule, so it is not used
// when broken is empty.
struct RuleCase {
    const char* name;
    std::vector<CaptureEvent> events;
    std::vector<FaultOption> faults;
    // The rules the sequence breaks (none for a good one); the first names breachFragment.
    std::vector<Rule> broken;
    const char* breachFragment;
};

// Sets only the kind and the frame; the other fields keep FaultOption's defaults, so a buffer
// fault made here names no stream.
FaultOption fault(FaultKind kind, uint32_t frame) {
    FaultOption wanted;
    wanted.kind = kind;
    wanted.frameNumber = frame;
    return wanted;
}

// Follows the events in order; add() must say an event completed its frame exactly when the
// count of complete frames went up by it.
void addAll(FrameTracker& tracker, const std::vector<CaptureEvent>& events) {
    for (const CaptureEvent& event : events) {
        // Has to be read before add(), which moves the count. A completion reported but not
        // counted, or counted but not reported, fails the check below.
        const size_t before = tracker.framesCompleted();
        const bool completed = tracker.add(event);
        EXPECT_EQ(completed, tracker.framesCompleted() == before + 1)
            << "event of frame " << event.frameNumber;
    }
}

// Columns: name, events, faults, broken, breachFragment.
std::vector<RuleCase> ruleCases() {
    // The rows also show when a frame counts as finished. A missing shutter alone leaves nothing
    // in flight: "no shutter" breaks one rule, while "shutter never came to a frame still in
    // flight" also withholds partial 2 and breaks three. A request error stands in for the shutter
    // and all metadata, and a result error for the metadata still to come, but the buffers must
    // come back in both cases. Where several rules break, the one whose wording is checked has to
    // be listed first.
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
             // Frame 0 is already complete and well-behaved, so the breach comes from the
             // diagnostic alone. The last argument decides which rule it falls under: "buffer"
             // here, "shutter" and "result" in the next two rows.
             events.push_back(diagnostic(0, 0, "buffer listed twice", "buffer"));
             return events;
         }(),
         {},
         {Rule::kEveryBufferReturnedOnce},
         "frame 0 stream 0: buffer dropped by the library (buffer listed twice)"},
        {"a shutter the library dropped",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             // With stream -1 the message names the frame only, "frame 0: shutter dropped", where
             // the buffer row has "frame 0 stream 0: buffer dropped".
             events.push_back(diagnostic(0, -1, "frame not in flight", "shutter"));
             return events;
         }(),
         {},
         {Rule::kOneShutterBeforeFinalResult},
         "frame 0: shutter dropped by the library (frame not in flight)"},
        {"physical metadata the library refused",
         [] {
             std::vector<CaptureEvent> events = goodFrame(0);
             // For a refused result the row asks only that the reason shows up in the breach, not
             // for the whole message.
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
             // Frame 0 was to fail but goes well, and frame 1 fails in its place. An error of the
             // right kind must not use up a fault set for another frame, so the row looks for the
             // breach that names frame 1.
             std::vector<CaptureEvent> events = goodFrame(0);
             std::vector<CaptureEvent> second = {request(1), shutter(1), metadata(1, 1),
                                                 error(1, kErrorResult), buffers(1)};
             // Both frames go into one list before the test stamps it, so the times of frame 1
             // follow those of frame 0.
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
        // The faults go in before any event, so the tracker knows them when the first error
        // arrives.
        tracker.expectFaults(c.faults);
        addAll(tracker, stamped(c.events));
        // Pieces that never came can be told from late ones only once the sequence is over, so
        // rows such as "buffer never returned" depend on this call coming before the breaches are
        // read.
        tracker.finish();
        // Goes through all rules, not just those listed, so a sequence that breaks one rule too
        // many fails as well. This relies on the rules being numbered from 0 with kRuleCount after
        // the last; a rule added before it is covered with no change here.
        for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
            Rule rule = static_cast<Rule>(i);
            SCOPED_TRACE(ruleName(rule));
            const std::vector<std::string>& found = tracker.breaches(rule);
            const bool broken = std::find(c.broken.begin(), c.broken.end(), rule) != c.broken.end();
            if (broken) {
                // An ASSERT, since the message below reads found.front(). It ends the whole test,
                // so the rows after a failing one are not run.
                ASSERT_FALSE(found.empty());
                bool named = false;
                for (const std::string& text : found) {
                    named = named || text.find(c.breachFragment) != std::string::npos;
                }
                // The fragment is required of the first listed rule only; for the others a breach
                // in any words will do. In "buffer never returned" the text is sought under
                // kEveryBufferReturnedOnce, while kNothingLeftInFlight just needs some breach.
                EXPECT_TRUE(named || rule != c.broken.front()) << found.front();
            } else {
                // The message is evaluated only when the check fails, so front() is not called on
                // an empty list.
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
    // The events are request, shutter, partial 1, partial 2 and buffer. The final partial does not
    // complete the frame while its buffer is still out; the buffer does.
    EXPECT_EQ(completed, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(tracker.framesCompleted(), 1u);
    // Latency runs from the request to the completing event: stamps of 1 ms and 5 ms give 4000000
    // ns.
    EXPECT_EQ(tracker.lastLatency(), events.back().timeNs - events.front().timeNs);
    EXPECT_EQ(tracker.inFlight(), 0u);
}

TEST(FrameTracker, CountsFramesInFlightUntilTheirLastPieceArrives) {
    FrameTracker tracker(kPartials);
    // A request completes no frame.
    EXPECT_FALSE(tracker.add(request(0)));
    EXPECT_FALSE(tracker.add(request(1)));
    EXPECT_EQ(tracker.inFlight(), 2u);
    // Frame 1 finishes while the older frame 0 still waits, so frames may complete out of order.
    // The events are not stamped, as nothing here reads a time.
    addAll(tracker, {shutter(1), metadata(1, 1), metadata(1, 2), buffers(1)});
    EXPECT_EQ(tracker.inFlight(), 1u);
    EXPECT_EQ(tracker.lastCompletedFrame(), 1u);
}

// Good frames 0 to count - 1, one after the other.
std::vector<CaptureEvent> goodFrames(uint32_t count) {
    // Left unstamped: callers append their own events first and stamp the whole list once, so that
    // times keep rising through the added ones.
    std::vector<CaptureEvent> events;
    for (uint32_t frame = 0; frame < count; ++frame) {
        for (const CaptureEvent& event : goodFrame(frame)) {
            events.push_back(event);
        }
    }
    return events;
}

// The rule's breaches as one text, for a failure message.
std::string joined(const FrameTracker& tracker, Rule rule) {
    // Holds only the breaches the tracker kept, so the text can name fewer than breachCount()
    // says.
    std::string text;
    for (const std::string& breach : tracker.breaches(rule)) {
        text += breach + "; ";
    }
    return text;
}

// A piece that comes long after its frame completed, when the frame's record has gone.
TEST(FrameTracker, JudgesAPieceOfAFrameLongCompleteAsComingAfterItsFinalResult) {
    // Forty frames more than the tracker keeps. In the long run kKeptCompleteFrames + 36 good
    // frames follow frame 3, enough to push it off the record.
    constexpr uint32_t kFrames = FrameTracker::kKeptCompleteFrames + 40;
    struct Case {
        const char* name;
        CaptureEvent late;
        std::vector<FaultOption> faults;
        // The breaches it brings, by rule, as they are worded for a frame still on record.
        std::vector<std::pair<Rule, std::string>> breaches;
    };
    // Columns: name, late, faults, breaches.
    const Case kCases[] = {
        {"shutter",
         shutter(3),
         {},
         {{Rule::kOneShutterBeforeFinalResult, "frame 3: shutter after its final result"}}},
        {"buffer",
         buffers(3),
         {},
         {{Rule::kEveryBufferReturnedOnce,
           "frame 3 stream 0: buffer "
           "returned twice"}}},
        {"partial result",
         metadata(3, 2),
         {},
         {{Rule::kPartialResultsWithinCount, "frame 3: partial index 2 twice"},
          {Rule::kOneShutterBeforeFinalResult, "frame 3: metadata after its final result"}}},
        {"partial index out of range",
         metadata(3, 7),
         {},
         {{Rule::kPartialResultsWithinCount, "frame 3: partial index 7 outside 1 to 2"},
          {Rule::kOneShutterBeforeFinalResult, "frame 3: metadata after its final result"}}},
        {"error asked for", error(3, kErrorResult), {fault(FaultKind::kFailResult, 3)}, {}},
        {"error nobody asked for",
         error(3, kErrorResult),
         {},
         {{Rule::kErrorsMatchInjectedFaults, "frame 3: result error that no fault asked for"}}},
        {"shutter of a frame never requested",
         shutter(kFrames + 5),
         {},
         {{Rule::kOneShutterBeforeFinalResult,
           "frame " + std::to_string(kFrames + 5) + ": shutter for a frame never requested"}}},
    };
    // Each piece is tried twice and must bring the same breaches both times: right after frame 3
    // completes, and once its record has gone. The last case uses a number that neither run
    // reaches, so the tracker has to tell a frame it has let go from one it never saw.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The same piece right after its frame completed is judged against the frame's record.
        for (uint32_t framesAfter : {0u, kFrames - 4}) {
            SCOPED_TRACE(framesAfter);
            FrameTracker tracker(kPartials);
            // In "error asked for" the fault is met by an error that comes after frame 3
            // completed. It must count as notified, and the error as asked for, so no breach is
            // expected.
            tracker.expectFaults(c.faults);
            // Frames 0 to 3 are in both runs: with framesAfter 0, frame 3 is the latest one when
            // the late piece arrives.
            std::vector<CaptureEvent> events = goodFrames(4 + framesAfter);
            events.push_back(c.late);
            addAll(tracker, stamped(events));
            tracker.finish();
            // A late piece must not complete its frame a second time.
            EXPECT_EQ(tracker.framesCompleted(), 4 + framesAfter);
            for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
                const Rule rule = static_cast<Rule>(i);
                // Picks out this rule's texts in the order they are listed. The lists are compared
                // whole, so an extra, missing, reordered or reworded breach fails; late metadata,
                // for one, has a text under each of two rules.
                std::vector<std::string> expected;
                for (const auto& [broken, text] : c.breaches) {
                    if (broken == rule) {
                        expected.push_back(text);
                    }
                }
                EXPECT_EQ(tracker.breaches(rule), expected) << ruleName(rule);
            }
        }
    }
}

TEST(FrameTracker, NamesBuffersInErrorOfLongCompleteFramesInFrameOrderUnlessExplained) {
    // Twice as many frames as the tracker keeps, so frame numbers from both ends of the run stand
    // for old frames and recent ones.
    constexpr uint32_t kFrames = FrameTracker::kKeptCompleteFrames * 2;
    struct Case {
        const char* name;
        // Frames whose buffer comes back in error without a notification.
        std::vector<uint32_t> inError;
        // Notifications that come once every frame completed, each explaining one of them.
        std::vector<CaptureEvent> late;
        // The frames still reported at the end, in frame order whatever the order of inError:
        // {kFrames - 2, 5, 40} is named as 5, 40, kFrames - 2. A request error explains the buffer
        // of its frame, but a buffer error explains only its own stream, so one for stream 1
        // leaves stream 0 of frame 5 named.
        std::vector<uint32_t> named;
    };
    // Columns: name, inError, late, named.
    const Case kCases[] = {
        {"old and recent", {kFrames - 2, 5, 40}, {}, {5, 40, kFrames - 2}},
        {"a late buffer error", {5, 40}, {error(5, kErrorBuffer, 0)}, {40}},
        {"a late request error", {5, 40}, {error(40, kErrorRequest)}, {5}},
        {"a late error of another stream", {5}, {error(5, kErrorBuffer, 1)}, {5}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        FrameTracker tracker(kPartials);
        std::vector<CaptureEvent> events;
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            std::vector<CaptureEvent> pieces = goodFrame(frame);
            const bool inError =
                std::find(c.inError.begin(), c.inError.end(), frame) != c.inError.end();
            // Relies on goodFrame() putting its buffers event last, with a single buffer in it.
            // Another order there would make this index an event that has no buffers.
            pieces.back().buffers[0].error = inError;
            events.insert(events.end(), pieces.begin(), pieces.end());
        }
        // An error nobody asked for, of a frame still on record, comes first, as breaches found
        // during the run do.
        events.push_back(error(kFrames - 1, kErrorResult));
        events.insert(events.end(), c.late.begin(), c.late.end());
        addAll(tracker, stamped(events));
        tracker.finish();
        // The expected order is that of discovery: the error above, then the late notifications as
        // they come, and last the unexplained buffers. Those come last even for old frames,
        // because a notification may still explain them until the events end.
        std::vector<std::string> expected = {"frame " + std::to_string(kFrames - 1) +
                                             ": result error that no fault asked for"};
        // Late notifications were not asked for either.
        for (const CaptureEvent& event : c.late) {
            // The stream is named only when the event has one: the late error of frame 5 ends in
            // "(stream 0)", while the request error of frame 40, with stream -1, has nothing after
            // "asked for".
            expected.push_back("frame " + std::to_string(event.frameNumber) + ": " +
                               errorKindName(event.errorCode) + " error that no fault asked for" +
                               (event.errorStreamId >= 0
                                    ? " (stream " + std::to_string(event.errorStreamId) + ")"
                                    : std::string()));
        }
        for (uint32_t frame : c.named) {
            expected.push_back("frame " + std::to_string(frame) +
                               " stream 0: buffer in error without an error notification");
        }
        EXPECT_EQ(tracker.breaches(Rule::kErrorsMatchInjectedFaults), expected);
        // The longest expected list here has four entries. Cases that bring more than
        // kKeptBreaches would fail the comparison above, as breaches() holds only the first ones.
        EXPECT_EQ(tracker.breachCount(Rule::kErrorsMatchInjectedFaults), expected.size());
    }
}

TEST(FrameTracker, AFrameNumberUsedAgainLongAfterStartsAfresh) {
    // Ten frames more than the tracker keeps, so the first frames 2 and 3 are both off the record
    // when their numbers come up again.
    constexpr uint32_t kFrames = FrameTracker::kKeptCompleteFrames + 10;
    FrameTracker tracker(kPartials);
    std::vector<CaptureEvent> events = goodFrames(kFrames);
    // A new session numbers its frames from 0 again: its frame 2 has a shutter and goes well.
    std::vector<CaptureEvent> again = goodFrame(2);
    events.insert(events.end(), again.begin(), again.end());
    // Frame 3 gets a request and nothing more, so it is open at the end. Had its number still
    // counted as complete, nothing would be missing.
    events.push_back(request(3));
    addAll(tracker, stamped(events));
    // The second frame 2 counts as a frame of its own, hence one more than kFrames.
    EXPECT_EQ(tracker.framesCompleted(), kFrames + 1);
    EXPECT_EQ(tracker.inFlight(), 1u);
    tracker.finish();
    for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
        const Rule rule = static_cast<Rule>(i);
        // All four breaches come from the reopened frame 3: no shutter, no buffer, no partial
        // results, and still in flight. The two missing partials make one breach, not two. The
        // second frame 2 adds none, which shows that its pieces were not taken for repeats of the
        // first.
        const size_t expected =
            rule == Rule::kOneShutterBeforeFinalResult || rule == Rule::kEveryBufferReturnedOnce ||
                    rule == Rule::kPartialResultsWithinCount || rule == Rule::kNothingLeftInFlight
                ? 1
                : 0;
        EXPECT_EQ(tracker.breachCount(rule), expected)
            << ruleName(rule) << ": " << joined(tracker, rule);
    }
    // One buffer because request() asks for stream 0 only, and two partials because of kPartials.
    EXPECT_EQ(
        tracker.breaches(Rule::kNothingLeftInFlight),
        std::vector<std::string>{"frame 3: still waiting for 1 buffer(s) and 2 partial result(s)"});
}

TEST(FrameTracker, KeepsTheFirstBreachesOfARuleAndCountsTheRest) {
    // Three times what the tracker keeps for one rule, so two thirds of the breaches can be seen
    // only in the count.
    constexpr size_t kShutters = FrameTracker::kKeptBreaches * 3;
    FrameTracker tracker(kPartials);
    std::vector<CaptureEvent> events = goodFrames(1);
    for (size_t i = 0; i < kShutters; ++i) {
        // Only frame 0 was ever requested, so each of these shutters brings one breach, and the
        // differing frame numbers tell the texts apart.
        events.push_back(shutter(static_cast<uint32_t>(100 + i)));
    }
    addAll(tracker, stamped(events));
    tracker.finish();
    const std::vector<std::string>& kept = tracker.breaches(Rule::kOneShutterBeforeFinalResult);
    // An ASSERT, as the loop below compares as many texts as were kept.
    ASSERT_EQ(kept.size(), FrameTracker::kKeptBreaches);
    EXPECT_EQ(tracker.breachCount(Rule::kOneShutterBeforeFinalResult), kShutters);
    // The texts kept are the earliest, in order of arrival: frame 100 first, then 101 and so on.
    // Keeping the latest instead would fail here.
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i],
                  "frame " + std::to_string(100 + i) + ": shutter for a frame never requested");
    }
}

TEST(FrameTracker, TakesACountOfZeroAsOnePartial) {
    // Taken literally, a count of 0 would leave no valid partial index. Taken as 1, index 1 is
    // both within range and the final result, so the frame completes.
    FrameTracker tracker(0);
    addAll(tracker, {request(0), shutter(0), metadata(0, 1), buffers(0)});
    tracker.finish();
    EXPECT_EQ(tracker.framesCompleted(), 1u);
    EXPECT_TRUE(tracker.breaches(Rule::kPartialResultsWithinCount).empty());
}

TEST(FrameTracker, AFlushMayFailWhatItCutsShortAndNothingElse) {
    // Frame 0 completes before the flush; frames 1 and 2 are in flight when it starts, frame 3
    // is sent after it. Frame 1's injected buffer fault gives way to the flush's request error.
    FrameTracker tracker(kPartials);
    // The flush ends frame 1 with a request error, so this fault's buffer error never arrives. It
    // must not be reported as never notified.
    tracker.expectFaults({fault(FaultKind::kDropBuffer, 1)});
    std::vector<CaptureEvent> events = goodFrame(0);
    events.push_back(request(1));
    events.push_back(request(2));
    addAll(tracker, stamped(events));
    // Where this call stands decides the outcome: it covers the frames in flight at this moment, 1
    // and 2. Made earlier it would take in frame 0, and after request(3) it would excuse the error
    // of frame 3.
    tracker.flushStarting();
    // This second list is stamped from 1 ms again, so its times run behind the first list's; the
    // test checks no latency. Frame 2 loses its metadata but still gets its shutter and a good
    // buffer, so a flush need not fail a whole frame.
    addAll(tracker, stamped({error(1, kErrorRequest), buffers(1, {0}, true), error(2, kErrorResult),
                             shutter(2), buffers(2), request(3), error(0, kErrorRequest),
                             error(3, kErrorRequest), buffers(3, {0}, true)}));
    tracker.finish();
    // Frame 0 was complete and frame 3 not yet sent when the flush started: their errors are
    // still errors no fault asked for, and nothing else is.
    EXPECT_EQ(tracker.breaches(Rule::kErrorsMatchInjectedFaults),
              (std::vector<std::string>{"frame 0: request error that no fault asked for",
                                        "frame 3: request error that no fault asked for"}));
    // Failed frames count as completed once their buffers are back: frames 1 and 3 after a request
    // error, frame 2 after a result error. The late error of frame 0 does not count it again.
    EXPECT_EQ(tracker.framesCompleted(), 4u);
    EXPECT_EQ(tracker.breachCount(Rule::kNothingLeftInFlight), 0u);
}

}  // namespace
}  // namespace camhal
