// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/FrameTracker.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace camhal {
namespace {

std::string frameText(uint32_t frameNumber) {
    return "frame " + std::to_string(frameNumber);
}

std::string bufferText(uint32_t frameNumber, int32_t streamId) {
    return frameText(frameNumber) + " stream " + std::to_string(streamId);
}

}  // namespace

// The name is fixed text for each rule. kRuleCount, and a value outside the enum, leave the switch
// and get the fallback below it.
const char* ruleName(Rule rule) {
    switch (rule) {
        case Rule::kOneShutterBeforeFinalResult:
            return "Capture.OneShutterBeforeFinalResult";
        case Rule::kEveryBufferReturnedOnce:
            return "Capture.EveryBufferReturnedOnce";
        case Rule::kPartialResultsWithinCount:
            return "Capture.PartialResultsWithinCount";
        case Rule::kNothingLeftInFlight:
            return "Capture.NothingLeftInFlight";
        case Rule::kErrorsMatchInjectedFaults:
            return "Capture.ErrorsMatchInjectedFaults";
        case Rule::kResultsAccepted:
            return "Capture.ResultsAccepted";
        case Rule::kRuleCount:
            break;
    }
    return "Capture.Unknown";
}

const char* ruleSummary(Rule rule) {
    switch (rule) {
        case Rule::kOneShutterBeforeFinalResult:
            return "every request got exactly one shutter, before its final result (a failed "
                   "request may have none)";
        case Rule::kEveryBufferReturnedOnce:
            return "every buffer sent came back exactly once, and nothing else came back";
        case Rule::kPartialResultsWithinCount:
            return "metadata carried partial indices 1 to the camera's partial result count, "
                   "each once";
        case Rule::kNothingLeftInFlight:
            return "nothing was still waited for at the end (after a flush, if needed)";
        case Rule::kErrorsMatchInjectedFaults:
            return "every error notification was asked for by an injected fault, each such "
                   "fault produced its notification, and every buffer in error was notified";
        case Rule::kResultsAccepted:
            return "the library took every result and notification the HAL sent";
        case Rule::kRuleCount:
            break;
    }
    return "";
}

// A count of 0 is raised to 1. With 0, completeIfDone() would take the metadata as done before any
// arrived, and partialInRange() would refuse every index.
FrameTracker::FrameTracker(uint32_t partialResultCount)
    : partialCount(std::max<uint32_t>(partialResultCount, 1)) {}

// Turns each fault into a (frame number, error code) pair. addError() uses a pair up when the
// notification comes, and finish() reports the pairs left over.
void FrameTracker::expectFaults(const std::vector<FaultOption>& faults) {
    for (const FaultOption& fault : faults) {
        int32_t code = expectedErrorCode(fault.kind);
        // A code of 0 means the fault calls for no error notification, so nothing is expected from
        // it.
        if (code != 0) {
            expectedErrors.insert({fault.frameNumber, code});
        }
    }
}

// Records one breach of a rule. The texts stop at kKeptBreaches while the count goes on, so the
// count can be larger than the number of texts.
void FrameTracker::breach(Rule rule, std::string text) {
    Breaches& found = ruleBreaches[static_cast<size_t>(rule)];
    if (found.texts.size() < kKeptBreaches) {
        found.texts.push_back(std::move(text));
    }
    ++found.count;
}

// retired maps the first number of each range to its end, which is not part of the range. The only
// range that can hold the number is the last one starting at or before it. With 0 to 5 and 7 to 9
// stored, 5 finds the first range but is not below its end, so it is not retired.
bool FrameTracker::isRetired(uint32_t frameNumber) const {
    auto range = retired.upper_bound(frameNumber);
    return range != retired.begin() && frameNumber < std::prev(range)->second;
}

// Keeps the ranges disjoint and never touching, so that isRetired() needs to look at one range
// only. With 0 to 5 and 6 to 9 stored, adding 5 joins the first range, moves the end to 6, meets
// the second range there and leaves the single range 0 to 9.
void FrameTracker::addRetired(uint32_t frameNumber) {
    uint32_t first = frameNumber;
    // The end is 64 bits wide because the one after the highest 32-bit frame number does not fit
    // in 32 bits.
    uint64_t end = uint64_t{frameNumber} + 1;
    // Frames retire about in order, so the ranges merge into as many as there are gaps.
    auto after = retired.upper_bound(frameNumber);
    if (after != retired.begin()) {
        auto before = std::prev(after);
        // An end equal to the number means the range stops just before it; a larger end means the
        // number is already inside, and the max below then keeps the range from shrinking.
        if (before->second >= frameNumber) {
            first = before->first;
            end = std::max(end, before->second);
            retired.erase(before);
        }
    }
    if (after != retired.end() && after->first == end) {
        end = after->second;
        retired.erase(after);
    }
    retired[first] = end;
}

// Takes one number out of its range, splitting it if needed: 5 out of 0 to 9 leaves 0 to 5 and 6
// to 9. The number must be retired, since the step back from upper_bound() has to land on the
// range that holds it.
void FrameTracker::removeRetired(uint32_t frameNumber) {
    auto range = std::prev(retired.upper_bound(frameNumber));
    // Both bounds are copied because the erase below ends the life of the range they come from.
    const uint32_t first = range->first;
    const uint64_t end = range->second;
    retired.erase(range);
    if (first < frameNumber) {
        retired[first] = frameNumber;
    }
    // Checked in 64 bits. When it holds, the next number is still below the end, so the 32-bit key
    // in the next line cannot wrap to 0.
    if (uint64_t{frameNumber} + 1 < end) {
        retired[frameNumber + 1] = end;
    }
}

// Lists the streams whose buffer came back in error with no notification to account for it. A
// request error accounts for every buffer of the frame, a buffer error only for its own stream,
// and a result error for none.
std::vector<int32_t> FrameTracker::unexplainedErrors(const Frame& frame) {
    std::vector<int32_t> streams;
    for (int32_t streamId : frame.returnedInError) {
        if (!frame.requestError && frame.bufferErrors.count(streamId) == 0) {
            streams.push_back(streamId);
        }
    }
    return streams;
}

// Drops the full record of the frame that completed longest ago, to bound the memory of a long
// run. Each number in keptComplete has a complete record in frames, which is why the lookup is
// used unchecked; addRequest() and forget() keep it so.
void FrameTracker::retireOldest() {
    const uint32_t frameNumber = keptComplete.front();
    keptComplete.pop_front();
    auto it = frames.find(frameNumber);
    // What stays of the frame is its number, and the buffers in error finish() is to name.
    for (int32_t streamId : unexplainedErrors(it->second)) {
        ++retiredUnexplainedCount;
        retiredUnexplained.insert({frameNumber, streamId});
        // The set is ordered by frame, then stream, and loses its last pair when too long, so the
        // lowest pairs stay. The count still includes the dropped one, and finish() adds the
        // difference.
        if (retiredUnexplained.size() > kKeptBreaches) {
            retiredUnexplained.erase(std::prev(retiredUnexplained.end()));
        }
    }
    frames.erase(it);
    addRetired(frameNumber);
}

// Routes an event to its handler and returns true only if the event completed a frame. Just
// results and errors can do that: a shutter is checked but not waited for by completeIfDone().
bool FrameTracker::add(const CaptureEvent& event) {
    switch (event.kind) {
        case EventKind::kRequest:
            addRequest(event);
            return false;
        case EventKind::kShutter:
            addShutter(event);
            return false;
        case EventKind::kDiagnostic:
            addDiagnostic(event);
            return false;
        case EventKind::kWithdrawn:
            forget(event.frameNumber);
            return false;
        case EventKind::kResult:
        case EventKind::kError: {
            // Completion happens deep inside the handlers, so it is read off the counter, which
            // one event raises by at most one.
            const size_t before = completed;
            if (event.kind == EventKind::kResult) {
                addResult(event);
            } else {
                addError(event);
            }
            return completed > before;
        }
    }
    return false;
}

void FrameTracker::addRequest(const CaptureEvent& event) {
    // A frame number used again (a new session of one run) starts the frame afresh.
    if (isRetired(event.frameNumber)) {
        // The number must leave the retired ranges, and its old unexplained buffers must go too,
        // or finish() would charge them to the new request.
        removeRetired(event.frameNumber);
        for (auto it = retiredUnexplained.lower_bound({event.frameNumber, INT32_MIN});
             it != retiredUnexplained.end() && it->first == event.frameNumber;) {
            it = retiredUnexplained.erase(it);
            --retiredUnexplainedCount;
        }
    }
    Frame& frame = frames[event.frameNumber];
    if (frame.requested) {
        if (frame.complete) {
            // The old entry has to go before the record is reset. Left in place, it would later
            // make retireOldest() drop the new request while it may still be in flight.
            keptComplete.erase(
                std::find(keptComplete.begin(), keptComplete.end(), event.frameNumber));
        }
        frame = Frame();
    }
    frame.requested = true;
    frame.requestNs = event.timeNs;
    for (const ReturnedBuffer& buffer : event.requestBuffers) {
        // Buffers are tracked by stream, so a stream listed twice in one request counts as one
        // buffer, with the later id.
        frame.sent[buffer.streamId] = buffer.bufferId;
    }
    // forget() lowers the count again, so if the only request so far was withdrawn, the next one
    // sets the start time anew.
    if (requested == 0) {
        firstRequestNs = event.timeNs;
    }
    ++requested;
}

// A shutter that breaks a rule is reported here at once; one that is missing is found by
// completeIfDone() or finish(). The retired check comes first because such a frame has no record
// and would otherwise pass for one never requested.
void FrameTracker::addShutter(const CaptureEvent& event) {
    auto it = frames.find(event.frameNumber);
    if (it == frames.end() && isRetired(event.frameNumber)) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": shutter after its final result");
        return;
    }
    if (it == frames.end() || !it->second.requested) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": shutter for a frame never requested");
        return;
    }
    Frame& frame = it->second;
    ++frame.shutters;
    if (frame.complete) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": shutter after its final result");
    } else if (frame.shutters == 2) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": a second shutter");
    }
}

// Records the breach itself when the index is out of range, so callers only need to skip the
// index.
bool FrameTracker::partialInRange(const CaptureEvent& event) {
    if (event.partialResult >= 1 && event.partialResult <= partialCount) {
        return true;
    }
    breach(Rule::kPartialResultsWithinCount, frameText(event.frameNumber) + ": partial index " +
                                                 std::to_string(event.partialResult) +
                                                 " outside 1 to " + std::to_string(partialCount));
    return false;
}

void FrameTracker::addResult(const CaptureEvent& event) {
    auto it = frames.find(event.frameNumber);
    if (it == frames.end() && isRetired(event.frameNumber)) {
        addLateResult(event);
        return;
    }
    if (it == frames.end() || !it->second.requested) {
        // A result with buffers is charged to the buffer rule, even if it also carries metadata;
        // one without buffers goes to the metadata rule.
        breach(event.buffers.empty() ? Rule::kPartialResultsWithinCount
                                     : Rule::kEveryBufferReturnedOnce,
               frameText(event.frameNumber) + ": result for a frame never requested");
        return;
    }
    Frame& frame = it->second;
    for (const ReturnedBuffer& buffer : event.buffers) {
        if (frame.sent.count(buffer.streamId) == 0) {
            // A stream that was not sent is never put into returned. So returned stays a subset of
            // sent, and completeIfDone() can compare just their sizes.
            breach(Rule::kEveryBufferReturnedOnce,
                   bufferText(event.frameNumber, buffer.streamId) + ": buffer that was not sent");
        } else if (!frame.returned.insert(buffer.streamId).second) {
            breach(Rule::kEveryBufferReturnedOnce,
                   bufferText(event.frameNumber, buffer.streamId) + ": buffer returned twice");
        } else if (buffer.error) {
            frame.returnedInError.insert(buffer.streamId);
        }
    }
    if (event.hasMetadata) {
        // An index out of range is not inserted, because the second test is then skipped. The set
        // thus holds only distinct indices from 1 to partialCount, and its size alone tells
        // whether all have come.
        if (partialInRange(event) && !frame.partials.insert(event.partialResult).second) {
            breach(Rule::kPartialResultsWithinCount,
                   frameText(event.frameNumber) + ": partial index " +
                       std::to_string(event.partialResult) + " twice");
        }
    } else if (event.partialResult != 0) {
        breach(Rule::kPartialResultsWithinCount, frameText(event.frameNumber) + ": partial index " +
                                                     std::to_string(event.partialResult) +
                                                     " without metadata");
    }
    // Tested before completeIfDone() runs, so the metadata that completes the frame is not itself
    // taken for late metadata. A repeated index on a complete frame breaches both this rule and
    // the partial result rule.
    if (frame.complete && event.hasMetadata) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": metadata after its final result");
    }
    completeIfDone(event.frameNumber, frame, event.timeNs);
}

// To be called before the errors of the flush arrive. Only frames in flight at that moment are
// marked; one requested afterwards gets no such allowance.
void FrameTracker::flushStarting() {
    for (auto& [frameNumber, frame] : frames) {
        if (frame.requested && !frame.complete) {
            frame.flushed = true;
            // The fault a frame asked for may give way to the error of the flush.
            expectedErrors.erase(expectedErrors.lower_bound({frameNumber, INT32_MIN}),
                                 expectedErrors.upper_bound({frameNumber, INT32_MAX}));
        }
    }
}

// First judges whether the notification was expected, then applies it to its frame. The two are
// separate: an error no fault asked for is a breach, yet it still explains buffers and can
// complete the frame.
void FrameTracker::addError(const CaptureEvent& event) {
    auto expected = expectedErrors.find({event.frameNumber, event.errorCode});
    auto flushed = frames.find(event.frameNumber);
    if (expected != expectedErrors.end()) {
        // A matched pair is used up, so whatever remains in finish() was never notified.
        expectedErrors.erase(expected);
    } else if (flushed != frames.end() && flushed->second.flushed &&
               event.errorCode != kErrorDevice) {
        // A flush may fail what it cut short (its notification may come after the frame's
        // last buffer); the error still explains the frame below.
    } else {
        std::string text = frameText(event.frameNumber) + ": " + errorKindName(event.errorCode) +
                           " error that no fault asked for";
        if (event.errorStreamId >= 0) {
            text += " (stream " + std::to_string(event.errorStreamId) + ")";
        }
        breach(Rule::kErrorsMatchInjectedFaults, text);
    }
    // A device error changes no frame's record, so its frame number is not held against the
    // requests.
    if (event.errorCode == kErrorDevice) {
        return;
    }
    auto it = frames.find(event.frameNumber);
    if (it == frames.end() && isRetired(event.frameNumber)) {
        // Late, but it still explains the frame's buffers in error.
        for (auto found = retiredUnexplained.lower_bound({event.frameNumber, INT32_MIN});
             found != retiredUnexplained.end() && found->first == event.frameNumber;) {
            // A request error clears every kept pair of the frame, a buffer error just the pair of
            // its stream. A result error clears none, as in unexplainedErrors().
            if (event.errorCode == kErrorRequest ||
                (event.errorCode == kErrorBuffer && found->second == event.errorStreamId)) {
                found = retiredUnexplained.erase(found);
                --retiredUnexplainedCount;
            } else {
                ++found;
            }
        }
        return;
    }
    if (it == frames.end() || !it->second.requested) {
        breach(Rule::kErrorsMatchInjectedFaults,
               frameText(event.frameNumber) + ": error for a frame never requested");
        return;
    }
    Frame& frame = it->second;
    // Each error lifts different demands. A request error waives metadata and shutter, a result
    // error only the metadata, and a buffer error neither. In all three cases the buffers must
    // still come back.
    if (event.errorCode == kErrorRequest) {
        frame.requestError = true;
    } else if (event.errorCode == kErrorResult) {
        frame.resultError = true;
    } else if (event.errorCode == kErrorBuffer) {
        frame.bufferErrors.insert(event.errorStreamId);
    }
    completeIfDone(event.frameNumber, frame, event.timeNs);
}

// Called after each result or error that changes a frame, as buffers and metadata may finish in
// either order. With two streams and a partial count of 2, a frame with both buffers back and
// index 1 seen waits; index 2 or a request error then completes it.
void FrameTracker::completeIfDone(uint32_t frameNumber, Frame& frame, int64_t timeNs) {
    if (frame.complete || frame.returned.size() < frame.sent.size()) {
        return;
    }
    bool metadataDone =
        frame.requestError || frame.resultError || frame.partials.size() >= partialCount;
    if (!metadataDone) {
        return;
    }
    frame.complete = true;
    // A failed request need not have had its exposure started, so it may lack a shutter.
    if (frame.shutters == 0 && !frame.requestError) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(frameNumber) + ": final result before any shutter");
    }
    ++completed;
    lastLatencyNs = timeNs - frame.requestNs;
    // This is the highest frame number completed, not the latest to complete: if 7 completes
    // before 6, it stays 7. The completion time below is likewise kept from going back.
    lastCompleted = std::max(lastCompleted, frameNumber);
    lastCompletionNs = std::max(lastCompletionNs, timeNs);
    keptComplete.push_back(frameNumber);
    // Frames are retired in order of completion, which can differ from the order of their numbers.
    if (keptComplete.size() > kKeptCompleteFrames) {
        retireOldest();
    }
}

// Repeats the checks of addResult() for a frame whose record is gone. It changes no state but the
// breaches, so a retired frame never completes a second time.
void FrameTracker::addLateResult(const CaptureEvent& event) {
    // Everything was sent back and every partial index seen before the record went.
    for (const ReturnedBuffer& buffer : event.buffers) {
        breach(Rule::kEveryBufferReturnedOnce,
               bufferText(event.frameNumber, buffer.streamId) + ": buffer returned twice");
    }
    if (event.hasMetadata) {
        if (partialInRange(event)) {
            breach(Rule::kPartialResultsWithinCount,
                   frameText(event.frameNumber) + ": partial index " +
                       std::to_string(event.partialResult) + " twice");
        }
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": metadata after its final result");
    } else if (event.partialResult != 0) {
        breach(Rule::kPartialResultsWithinCount, frameText(event.frameNumber) + ": partial index " +
                                                     std::to_string(event.partialResult) +
                                                     " without metadata");
    }
}

// Takes back a request that will get no answer, so finish() does not wait for it. A complete frame
// is left alone and stays counted in requested, in step with completed.
void FrameTracker::forget(uint32_t frameNumber) {
    auto it = frames.find(frameNumber);
    if (it == frames.end() || !it->second.requested || it->second.complete) {
        return;
    }
    frames.erase(it);
    --requested;
}

// Picks the rule a dropped call falls under by comparing the exact reason and subject strings. A
// reason not listed here falls to kResultsAccepted, so a changed wording would move the breach to
// that rule.
void FrameTracker::addDiagnostic(const CaptureEvent& event) {
    // The library's own words, with the frame and stream it named.
    std::string text = frameText(event.frameNumber);
    if (event.errorStreamId >= 0) {
        text += " stream " + std::to_string(event.errorStreamId);
    }
    text += ": " + event.what + " dropped by the library (" + event.reason + ")";
    const std::string& reason = event.reason;
    Rule rule = Rule::kResultsAccepted;
    if (reason == "partial index out of range") {
        // Delivered all the same: the index is judged when the result arrives.
        return;
    }
    // An unknown stream in an error notification is left out here and reaches the later branch,
    // which charges it to the error rule instead.
    if (reason == "buffer not in flight" || reason == "buffer listed twice" ||
        reason == "output count above the configured streams" || reason == "output array missing" ||
        (reason == "unknown stream" && event.what != "error")) {
        rule = Rule::kEveryBufferReturnedOnce;
    } else if (reason == "frame not in flight") {
        rule = event.what == "shutter"  ? Rule::kOneShutterBeforeFinalResult
               : event.what == "error"  ? Rule::kErrorsMatchInjectedFaults
               : event.what == "buffer" ? Rule::kEveryBufferReturnedOnce
                                        : Rule::kPartialResultsWithinCount;
    } else if (reason == "unknown stream") {
        rule = Rule::kErrorsMatchInjectedFaults;
    } else if (reason == "result or notification after close") {
        rule = Rule::kNothingLeftInFlight;
    }
    breach(rule, text);
}

// Runs finish() on a copy, because finish() adds breaches and clears the expected errors. The
// tracker itself can thus go on taking events after this call.
std::string FrameTracker::describeMissing() const {
    FrameTracker now = *this;
    now.finish();
    const size_t frames = now.breachCount(Rule::kNothingLeftInFlight);
    if (frames == 0) {
        return "nothing is missing";
    }
    return now.breaches(Rule::kNothingLeftInFlight).front() +
           (frames > 1 ? " (" + std::to_string(frames) + " frames in all)" : std::string());
}

// Reports what can only be known at the end: things that never came and errors never explained.
// Run it once, after the last event, since a second call would add the breaches of unfinished
// frames again.
void FrameTracker::finish() {
    // Buffers in error are named in frame order, those of retired frames among the others.
    auto retiredError = retiredUnexplained.begin();
    // Merges the retired pairs into the walk over frames. The position is shared between calls, so
    // each pair is named once: with pairs of frames 2 and 5 and a live frame 4, frame 2 is named
    // before 4, and 5 after it.
    auto nameRetiredErrorsBefore = [&](uint64_t end) {
        for (; retiredError != retiredUnexplained.end() && retiredError->first < end;
             ++retiredError) {
            breach(Rule::kErrorsMatchInjectedFaults,
                   bufferText(retiredError->first, retiredError->second) +
                       ": buffer in error without an error notification");
        }
    };
    for (auto& [frameNumber, frame] : frames) {
        if (!frame.requested) {
            continue;
        }
        if (!frame.complete) {
            std::string missing;
            size_t buffersOut = 0;
            for (const auto& [streamId, bufferId] : frame.sent) {
                if (frame.returned.count(streamId) == 0) {
                    ++buffersOut;
                    breach(Rule::kEveryBufferReturnedOnce,
                           frameText(frameNumber) + ": buffer of stream " +
                               std::to_string(streamId) + " never returned");
                }
            }
            if (buffersOut > 0) {
                missing += std::to_string(buffersOut) + " buffer(s)";
            }
            // With a partial count of 3 and only index 2 seen, the text names "1, 3" and the
            // summary says 2 partial results. The subtraction cannot wrap, as the set holds only
            // indices within the count.
            if (!frame.requestError && !frame.resultError && frame.partials.size() < partialCount) {
                std::string indices;
                for (uint32_t index = 1; index <= partialCount; ++index) {
                    if (frame.partials.count(index) == 0) {
                        indices += (indices.empty() ? "" : ", ") + std::to_string(index);
                    }
                }
                breach(Rule::kPartialResultsWithinCount,
                       frameText(frameNumber) + ": partial result " + indices + " never came");
                missing += std::string(missing.empty() ? "" : " and ") +
                           std::to_string(partialCount - frame.partials.size()) +
                           " partial result(s)";
            }
            // Needed only for unfinished frames, since completeIfDone() has already judged the
            // shutter of the complete ones.
            if (frame.shutters == 0 && !frame.requestError) {
                breach(Rule::kOneShutterBeforeFinalResult,
                       frameText(frameNumber) + ": shutter never came");
            }
            // The text is never left without a cause: a frame that is not complete lacks a buffer,
            // metadata or both, so missing has been filled above.
            breach(Rule::kNothingLeftInFlight,
                   frameText(frameNumber) + ": still waiting for " + missing);
        }
        // A buffer in error must be explained by an error notification of its frame.
        nameRetiredErrorsBefore(frameNumber);
        // Applies to complete and unfinished frames alike, because the error may come after the
        // last buffer and can only be called absent now.
        for (int32_t streamId : unexplainedErrors(frame)) {
            breach(Rule::kErrorsMatchInjectedFaults,
                   bufferText(frameNumber, streamId) +
                       ": buffer in error without an error notification");
        }
    }
    // The bound lies one above the highest frame number, so this names every retired pair still
    // left, whatever its number.
    nameRetiredErrorsBefore(uint64_t{UINT32_MAX} + 1);
    // Those not kept come after every kept one, past the texts a rule keeps: counted only.
    ruleBreaches[static_cast<size_t>(Rule::kErrorsMatchInjectedFaults)].count +=
        retiredUnexplainedCount - retiredUnexplained.size();
    for (const auto& [frameNumber, code] : expectedErrors) {
        breach(Rule::kErrorsMatchInjectedFaults, frameText(frameNumber) + ": injected " +
                                                     errorKindName(code) + " error never notified");
    }
    expectedErrors.clear();
}

}  // namespace camhal
