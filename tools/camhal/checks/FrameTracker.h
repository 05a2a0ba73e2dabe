// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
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
 * long each took, and every breach of the rules above, worded for a person. Not thread-safe: the
 * caller feeds events in the order it saw them.
 *
 * A frame is complete once every buffer it sent is back and its metadata is whole (every partial
 * index seen) or known lost (a request or result error). The event that completes a frame is its
 * final result. What the library dropped on the way (diagnostic events) counts against the rule
 * it breaks, as if the tool had seen it.
 */
class FrameTracker {
public:
    /** partialResultCount is the camera's count; 0 is taken as 1. */
    explicit FrameTracker(uint32_t partialResultCount);

    /** Errors these faults produce are expected, once each. */
    void expectFaults(const std::vector<FaultOption>& faults);

    /** Follows one event; true when it completed its frame. */
    bool add(const CaptureEvent& event);
    /** Takes back a request that was not taken: its frame is not in flight (nothing when the
     * frame is unknown or complete). */
    void forget(uint32_t frameNumber);

    /**
     * Records what is still missing once no more events will come, frame by frame under the rule
     * it breaks: a buffer never returned, a partial result or a shutter that never came, and
     * every frame still in flight. Call once, at the end.
     */
    void finish();

    /** Requests followed, and those complete. */
    size_t framesRequested() const { return requested; }
    size_t framesCompleted() const { return latenciesNs.size(); }
    /** Requests sent and not complete. */
    size_t inFlight() const { return requested - latenciesNs.size(); }
    /** The highest frame number completed so far (meaningful once one is). */
    uint32_t lastCompletedFrame() const { return lastCompleted; }

    /** Request-to-final-result time of each complete frame, in completion order. */
    const std::vector<int64_t>& latencies() const { return latenciesNs; }
    /** Times of the first request and of the last completion (0 before there is one). */
    int64_t firstRequestTime() const { return firstRequestNs; }
    int64_t lastCompletionTime() const { return lastCompletionNs; }

    /** Every breach of the rule so far, in the order found. */
    const std::vector<std::string>& breaches(Rule rule) const {
        return ruleBreaches[static_cast<size_t>(rule)];
    }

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
    };

    void breach(Rule rule, std::string text);
    bool completeIfDone(uint32_t frameNumber, Frame& frame, int64_t timeNs);
    void addRequest(const CaptureEvent& event);
    void addShutter(const CaptureEvent& event);
    void addResult(const CaptureEvent& event);
    void addError(const CaptureEvent& event);
    void addDiagnostic(const CaptureEvent& event);

    uint32_t partialCount;
    std::map<uint32_t, Frame> frames;
    // (frame, error code) pairs that injected faults asked for and that have not come yet.
    std::multiset<std::pair<uint32_t, int32_t>> expectedErrors;
    std::array<std::vector<std::string>, static_cast<size_t>(Rule::kRuleCount)> ruleBreaches;
    std::vector<int64_t> latenciesNs;
    size_t requested = 0;
    uint32_t lastCompleted = 0;
    int64_t firstRequestNs = 0;
    int64_t lastCompletionNs = 0;
};

}  // namespace camhal
