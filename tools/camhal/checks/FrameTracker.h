// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/camhal/options/FaultOption.h"
#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {

/** The framework rules a capture session is checked against, one per verdict check. */
enum class Rule {
    /** Each request gets exactly one shutter, before its final result. */
    kOneShutterBeforeFinalResult,
    /** Every buffer sent comes back exactly once, and nothing else comes back. */
    kEveryBufferReturnedOnce,
    /** Metadata carries a partial index from 1 to the partial result count, each once. */
    kPartialResultsWithinCount,
    /** When the session ends, no request is waiting for results or buffers. */
    kNothingLeftInFlight,
    /** Every error notification is one an injected fault asked for, and every such fault
     * produced its notification. */
    kErrorsMatchInjectedFaults,
    /** The library took everything the HAL sent (nothing dropped or refused for a reason no
     * other rule names: physical metadata of unknown cameras, messages of unknown kinds, a
     * request answered and then refused). */
    kResultsAccepted,
    kRuleCount,
};

/** The rule's check name as the verdict prints it, e.g. "Capture.NothingLeftInFlight". */
const char* ruleName(Rule rule);
/** What the rule holds a HAL to, in one line (for listings). */
const char* ruleSummary(Rule rule);

/**
 * Follows every frame of a capture session through its events: which requests are complete, how
 * long each took, and the breaches of the rules above, worded for a person. Not thread-safe: the
 * caller feeds events in the order it saw them.
 *
 * A frame is complete once every buffer it sent is back and its metadata is whole (every partial
 * index seen) or known lost (a request or result error). The event that completes a frame is its
 * final result. What the library dropped on the way (diagnostic events) counts against the rule
 * it breaks, as if the tool had seen it.
 *
 * What the tracker holds does not grow with the frames of a session, only with what is in flight:
 * a complete frame keeps its record while kKeptCompleteFrames more frames complete, so that a late
 * or repeated piece of it is judged against what it had, and is then retired to a range of frame
 * numbers (a piece that comes later still is judged as coming after a final result that had
 * everything). A buffer it returned in error that no notification explained by then stays a
 * breach, named by finish() in frame order as ever. Of each rule's breaches the first
 * kKeptBreaches are kept as text and the rest counted.
 */
class FrameTracker {
public:
    /** Complete frames whose records are kept for late pieces: far more than a camera holds in
     * flight (the client gives a stream at most 16 buffers). */
    static constexpr size_t kKeptCompleteFrames = 256;
    /** Breach texts kept per rule. */
    static constexpr size_t kKeptBreaches = 32;

    /** partialResultCount is the camera's count; 0 is taken as 1. */
    explicit FrameTracker(uint32_t partialResultCount);

    /** Errors these faults produce are expected, once each. */
    void expectFaults(const std::vector<FaultOption>& faults);
    /** A flush or a close is about to start: the frames in flight now may fail (request, result
     * or buffer errors) without a fault asking, and need not produce the errors their faults
     * asked for, as a flush may fail what it cuts short. */
    void flushStarting();

    /** Follows one event; true when it completed its frame. */
    [[nodiscard]] bool add(const CaptureEvent& event);
    /** Takes back a request that was not taken: its frame is not in flight (nothing when the
     * frame is unknown or complete). */
    void forget(uint32_t frameNumber);

    /**
     * Records what is still missing once no more events will come, frame by frame under the rule
     * it breaks: a buffer never returned, a partial result or a shutter that never came, and
     * every frame still in flight. Call once, at the end.
     */
    void finish();

    /** What is missing now, as finish() would name it: the first frame still waited for and
     * what it waits for, then "(N frames in all)" when more are; "nothing is missing" when
     * nothing is. */
    std::string describeMissing() const;

    /** Requests followed, and those complete. */
    size_t framesRequested() const { return requested; }
    size_t framesCompleted() const { return completed; }
    /** Requests sent and not complete. */
    size_t inFlight() const { return requested - completed; }
    /** The highest frame number completed so far (meaningful once one is). */
    uint32_t lastCompletedFrame() const { return lastCompleted; }

    /** Request-to-final-result time of the frame that the last add() completed. */
    int64_t lastLatency() const { return lastLatencyNs; }
    /** Times of the first request and of the last completion (0 before there is one). */
    int64_t firstRequestTime() const { return firstRequestNs; }
    int64_t lastCompletionTime() const { return lastCompletionNs; }

    /** The first breaches of the rule (at most kKeptBreaches), in the order found. */
    const std::vector<std::string>& breaches(Rule rule) const {
        return ruleBreaches[static_cast<size_t>(rule)].texts;
    }
    /** Every breach of the rule so far, those not kept as text included. */
    size_t breachCount(Rule rule) const { return ruleBreaches[static_cast<size_t>(rule)].count; }

private:
    struct Frame {
        bool requested = false;
        int64_t requestNs = 0;
        std::map<int32_t, uint64_t> sent;  // stream -> buffer id
        std::set<int32_t> returned;
        std::set<int32_t> returnedInError;
        std::set<int32_t> bufferErrors;  // streams named by buffer error notifications
        std::set<uint32_t> partials;
        uint32_t shutters = 0;
        bool requestError = false;
        bool resultError = false;
        bool complete = false;
        bool flushed = false;  // in flight when a flush or a close started
    };

    struct Breaches {
        std::vector<std::string> texts;
        size_t count = 0;
    };

    void breach(Rule rule, std::string text);
    /** Marks the frame complete once its buffers are back and its metadata is whole or known
     * lost; add() counts the completions. */
    void completeIfDone(uint32_t frameNumber, Frame& frame, int64_t timeNs);
    void addRequest(const CaptureEvent& event);
    void addShutter(const CaptureEvent& event);
    void addResult(const CaptureEvent& event);
    /** True for a partial index within 1 to the count; otherwise breaches the rule. */
    [[nodiscard]] bool partialInRange(const CaptureEvent& event);
    void addError(const CaptureEvent& event);
    void addDiagnostic(const CaptureEvent& event);
    /** Judges a piece of a retired frame, which came after a final result that had everything. */
    void addLateResult(const CaptureEvent& event);
    /** Drops the record of the oldest kept complete frame. */
    void retireOldest();
    /** Streams whose buffer came back in error with nothing to explain it. */
    static std::vector<int32_t> unexplainedErrors(const Frame& frame);

    [[nodiscard]] bool isRetired(uint32_t frameNumber) const;
    void addRetired(uint32_t frameNumber);
    void removeRetired(uint32_t frameNumber);

    uint32_t partialCount;
    // In flight, and complete and kept (listed oldest first in keptComplete).
    std::map<uint32_t, Frame> frames;
    std::deque<uint32_t> keptComplete;
    // Retired frames as ranges: first frame number -> one past the last.
    std::map<uint32_t, uint64_t> retired;
    // Buffers of retired frames that came back in error unexplained, (frame, stream), the first
    // kKeptBreaches in frame order; all of them are counted.
    std::set<std::pair<uint32_t, int32_t>> retiredUnexplained;
    size_t retiredUnexplainedCount = 0;
    // (frame, error code) pairs that injected faults asked for and that have not come yet.
    std::multiset<std::pair<uint32_t, int32_t>> expectedErrors;
    std::array<Breaches, static_cast<size_t>(Rule::kRuleCount)> ruleBreaches;
    size_t requested = 0;
    size_t completed = 0;
    uint32_t lastCompleted = 0;
    int64_t lastLatencyNs = 0;
    int64_t firstRequestNs = 0;
    int64_t lastCompletionNs = 0;
};

}  // namespace camhal
