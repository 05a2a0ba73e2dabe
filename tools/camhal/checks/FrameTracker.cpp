// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/FrameTracker.h"

#include <algorithm>

namespace camhal {
namespace {

std::string frameText(uint32_t frameNumber) {
    return "frame " + std::to_string(frameNumber);
}

std::string bufferText(uint32_t frameNumber, int32_t streamId) {
    return frameText(frameNumber) + " stream " + std::to_string(streamId);
}

}  // namespace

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

FrameTracker::FrameTracker(uint32_t partialResultCount)
    : partialCount(std::max<uint32_t>(partialResultCount, 1)) {}

void FrameTracker::expectFaults(const std::vector<FaultOption>& faults) {
    for (const FaultOption& fault : faults) {
        int32_t code = expectedErrorCode(fault.kind);
        if (code != 0) {
            expectedErrors.insert({fault.frameNumber, code});
        }
    }
}

void FrameTracker::breach(Rule rule, std::string text) {
    ruleBreaches[static_cast<size_t>(rule)].push_back(std::move(text));
}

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
            size_t before = latenciesNs.size();
            if (event.kind == EventKind::kResult) {
                addResult(event);
            } else {
                addError(event);
            }
            return latenciesNs.size() > before;
        }
    }
    return false;
}

void FrameTracker::addRequest(const CaptureEvent& event) {
    Frame& frame = frames[event.frameNumber];
    if (frame.requested) {
        // A frame number used again (a new session of one run) starts the frame afresh.
        frame = Frame();
    }
    frame.requested = true;
    frame.requestNs = event.timeNs;
    for (const ReturnedBuffer& buffer : event.requestBuffers) {
        frame.sent[buffer.streamId] = buffer.bufferId;
    }
    if (requested == 0) {
        firstRequestNs = event.timeNs;
    }
    ++requested;
}

void FrameTracker::addShutter(const CaptureEvent& event) {
    auto it = frames.find(event.frameNumber);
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

void FrameTracker::addResult(const CaptureEvent& event) {
    auto it = frames.find(event.frameNumber);
    if (it == frames.end() || !it->second.requested) {
        breach(event.buffers.empty() ? Rule::kPartialResultsWithinCount
                                     : Rule::kEveryBufferReturnedOnce,
               frameText(event.frameNumber) + ": result for a frame never requested");
        return;
    }
    Frame& frame = it->second;
    for (const ReturnedBuffer& buffer : event.buffers) {
        if (frame.sent.count(buffer.streamId) == 0) {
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
        if (event.partialResult == 0 || event.partialResult > partialCount) {
            breach(Rule::kPartialResultsWithinCount,
                   frameText(event.frameNumber) + ": partial index " +
                       std::to_string(event.partialResult) + " outside 1 to " +
                       std::to_string(partialCount));
        } else if (!frame.partials.insert(event.partialResult).second) {
            breach(Rule::kPartialResultsWithinCount,
                   frameText(event.frameNumber) + ": partial index " +
                       std::to_string(event.partialResult) + " twice");
        }
    } else if (event.partialResult != 0) {
        breach(Rule::kPartialResultsWithinCount, frameText(event.frameNumber) + ": partial index " +
                                                     std::to_string(event.partialResult) +
                                                     " without metadata");
    }
    if (frame.complete && event.hasMetadata) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(event.frameNumber) + ": metadata after its final result");
    }
    completeIfDone(event.frameNumber, frame, event.timeNs);
}

void FrameTracker::addError(const CaptureEvent& event) {
    auto expected = expectedErrors.find({event.frameNumber, event.errorCode});
    if (expected != expectedErrors.end()) {
        expectedErrors.erase(expected);
    } else {
        std::string text = frameText(event.frameNumber) + ": " + errorKindName(event.errorCode) +
                           " error that no fault asked for";
        if (event.errorStreamId >= 0) {
            text += " (stream " + std::to_string(event.errorStreamId) + ")";
        }
        breach(Rule::kErrorsMatchInjectedFaults, text);
    }
    if (event.errorCode == kErrorDevice) {
        return;
    }
    auto it = frames.find(event.frameNumber);
    if (it == frames.end() || !it->second.requested) {
        breach(Rule::kErrorsMatchInjectedFaults,
               frameText(event.frameNumber) + ": error for a frame never requested");
        return;
    }
    Frame& frame = it->second;
    if (event.errorCode == kErrorRequest) {
        frame.requestError = true;
    } else if (event.errorCode == kErrorResult) {
        frame.resultError = true;
    } else if (event.errorCode == kErrorBuffer) {
        frame.bufferErrors.insert(event.errorStreamId);
    }
    completeIfDone(event.frameNumber, frame, event.timeNs);
}

bool FrameTracker::completeIfDone(uint32_t frameNumber, Frame& frame, int64_t timeNs) {
    if (frame.complete || frame.returned.size() < frame.sent.size()) {
        return false;
    }
    bool metadataDone =
        frame.requestError || frame.resultError || frame.partials.size() >= partialCount;
    if (!metadataDone) {
        return false;
    }
    frame.complete = true;
    // A failed request need not have had its exposure started, so it may lack a shutter.
    if (frame.shutters == 0 && !frame.requestError) {
        breach(Rule::kOneShutterBeforeFinalResult,
               frameText(frameNumber) + ": final result before any shutter");
    }
    latenciesNs.push_back(timeNs - frame.requestNs);
    lastCompleted = std::max(lastCompleted, frameNumber);
    lastCompletionNs = std::max(lastCompletionNs, timeNs);
    return true;
}

void FrameTracker::forget(uint32_t frameNumber) {
    auto it = frames.find(frameNumber);
    if (it == frames.end() || !it->second.requested || it->second.complete) {
        return;
    }
    frames.erase(it);
    --requested;
}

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

void FrameTracker::finish() {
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
            if (frame.shutters == 0 && !frame.requestError) {
                breach(Rule::kOneShutterBeforeFinalResult,
                       frameText(frameNumber) + ": shutter never came");
            }
            breach(Rule::kNothingLeftInFlight,
                   frameText(frameNumber) + ": still waiting for " + missing);
        }
        // A buffer in error must be explained by an error notification of its frame.
        for (int32_t streamId : frame.returnedInError) {
            if (!frame.requestError && frame.bufferErrors.count(streamId) == 0) {
                breach(Rule::kErrorsMatchInjectedFaults,
                       bufferText(frameNumber, streamId) +
                           ": buffer in error without an error notification");
            }
        }
    }
    for (const auto& [frameNumber, code] : expectedErrors) {
        breach(Rule::kErrorsMatchInjectedFaults, frameText(frameNumber) + ": injected " +
                                                     errorKindName(code) + " error never notified");
    }
    expectedErrors.clear();
}

}  // namespace camhal
