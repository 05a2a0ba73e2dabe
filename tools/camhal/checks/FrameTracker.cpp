// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/FrameTracker.h"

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
        case Rule::kRuleCount:
            break;
    }
    return "Capture.Unknown";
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
        // The tool never reuses a frame number; a repeat here is the tool's own fault.
        breach(Rule::kNothingLeftInFlight, frameText(event.frameNumber) + ": requested twice");
        return;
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

void FrameTracker::finish() {
    for (auto& [frameNumber, frame] : frames) {
        if (!frame.requested) {
            continue;
        }
        if (!frame.complete) {
            std::string missing;
            size_t buffersOut = frame.sent.size() - frame.returned.size();
            if (buffersOut > 0) {
                missing += std::to_string(buffersOut) + " buffer(s)";
            }
            if (!frame.requestError && !frame.resultError && frame.partials.size() < partialCount) {
                missing += std::string(missing.empty() ? "" : " and ") +
                           std::to_string(partialCount - frame.partials.size()) +
                           " partial result(s)";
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
