// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StressJudge.h"

#include <cstdio>
#include <cstdlib>

#include "tools/camhal/stress/StepRunner.h"

namespace camhal {
namespace {

// Judges a stress run from the reports of its session process. Step lines set the running step,
// and request events tie frames to it, so a breach that comes later can be charged to the step
// that sent its frame. Capture events pass through the shutter order and the frame tracker, whose
// new breaches are collected after each event. Failed checks and the way the process ended join
// the same record, in which the first breach names the failure. finish comes last, since only then
// does a missing frame count as lost.
constexpr char kShutterTimestamps[] = "Capture.ShutterTimestamps";
constexpr char kResultKeysListed[] = "Capture.ResultKeysListed";
constexpr char kNoCrash[] = "Process.NoCrash";
constexpr char kNoHang[] = "Process.NoHang";

// The frame a breach names first ("frame 12: ..."), when it names one.
bool frameOf(const std::string& text, uint32_t* frame) {
    // The text has to start with the word, and whatever follows the digits is ignored: "frame 12:
    // late" gives 12, while "frame x" has no digits and gives false.
    if (text.rfind("frame ", 0) != 0) {
        return false;
    }
    const char* digits = text.c_str() + 6;
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits, &end, 10);
    if (end == digits) {
        return false;
    }
    *frame = static_cast<uint32_t>(value);
    return true;
}

// "WORD N" with N a step index.
bool stepLine(const std::string& line, const char* word, size_t* step) {
    // Stricter than frameOf: the number must reach the end of the line, so "step 12" gives 12 and
    // "step 12 x" is refused.
    const std::string prefix = std::string(word) + " ";
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    char* end = nullptr;
    const unsigned long long value = std::strtoull(line.c_str() + prefix.size(), &end, 10);
    if (end == line.c_str() + prefix.size() || *end != '\0') {
        return false;
    }
    *step = static_cast<size_t>(value);
    return true;
}

}  // namespace

// Keeps a reference to steps, which must outlive the judge.
StressJudge::StressJudge(const std::vector<Step>& steps, Coverage* coverage, bool verbose)
    : script(steps), coverage(coverage), verbose(verbose) {}

void StressJudge::log(const std::string& line) {
    if (verbose) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void StressJudge::count(const std::string& rule, uint64_t times) {
    if (coverage != nullptr && times > 0) {
        coverage->checked(rule, times);
    }
}

void StressJudge::info(const SessionInfo& info) {
    // Created once, with the partial result count of the first report. Later reports, also those
    // of reopened sessions, only add their faults to it.
    if (tracker == nullptr) {
        tracker = std::make_unique<FrameTracker>(info.partialResultCount);
    }
    // The faults of the requests about to be sent.
    tracker->expectFaults(readFaultOptions(info.faults));
    faults += info.faults.size();
}

size_t StressJudge::stepOfFrame(uint32_t frame) const {
    // Finds the last entry at or below frame. With entries 0 for step 1 and 10 for step 3, frame 7
    // belongs to step 1 and frame 12 to step 3. A frame below the first entry falls back to the
    // running step.
    auto after = frameSteps.upper_bound(frame);
    return after == frameSteps.begin() ? currentStep : std::prev(after)->second;
}

void StressJudge::breach(const std::string& rule, const std::string& text) {
    // Only the first breach sets the rule, step and frame; later ones add to the count and, up to
    // kKeptEvidence, to the texts.
    if (found.breaches++ == 0) {
        found.rule = rule;
        found.detail = text;
        found.hasFrame = frameOf(text, &found.frame);
        found.step = found.hasFrame ? stepOfFrame(found.frame) : currentStep;
    }
    if (found.evidence.size() < kKeptEvidence) {
        found.evidence.push_back(rule + ": " + text);
    }
}

void StressJudge::collectTrackerBreaches() {
    for (size_t r = 0; r < static_cast<size_t>(Rule::kRuleCount); ++r) {
        const Rule rule = static_cast<Rule>(r);
        const size_t total = tracker->breachCount(rule);
        const std::vector<std::string>& texts = tracker->breaches(rule);
        // seen holds how many breaches of each rule were already taken, so none is charged twice.
        // The tracker may keep fewer texts than it counts: with 2 seen, 5 in total and 4 texts,
        // numbers 2 and 3 bring their text and number 4 the placeholder. The tracker must exist.
        for (size_t i = seen[r]; i < total; ++i) {
            breach(ruleName(rule), i < texts.size() ? texts[i] : "more breaches than are kept");
        }
        seen[r] = total;
    }
}

void StressJudge::event(const CaptureEvent& event) {
    if (tracker == nullptr) {
        // An event that comes before any session report is followed with a partial result count of
        // 1.
        tracker = std::make_unique<FrameTracker>(1);
    }
    switch (event.kind) {
        case EventKind::kRequest:
            ++frames;
            // Only the first request of a step gets an entry, which is enough for stepOfFrame as
            // long as frame numbers rise.
            if (frameSteps.empty() || std::prev(frameSteps.end())->second != currentStep) {
                frameSteps[event.frameNumber] = currentStep;
            }
            break;
        case EventKind::kShutter: {
            count(ruleName(Rule::kOneShutterBeforeFinalResult));
            count(kShutterTimestamps);
            std::string text;
            if (!shutters.follow(event.frameNumber, event.shutterTimestamp, &text)) {
                breach(kShutterTimestamps, text);
            }
            break;
        }
        case EventKind::kResult:
            count(ruleName(Rule::kEveryBufferReturnedOnce), event.buffers.size());
            if (event.hasMetadata) {
                count(ruleName(Rule::kPartialResultsWithinCount));
                count(kResultKeysListed);
            }
            break;
        case EventKind::kError:
            count(ruleName(Rule::kErrorsMatchInjectedFaults));
            break;
        case EventKind::kDiagnostic:
        case EventKind::kWithdrawn:
            break;
    }
    // Only the breaches count here, not which event completed a frame.
    (void)tracker->add(event);
    collectTrackerBreaches();
}

void StressJudge::check(const Check& check) {
    if (check.failed()) {
        breach(check.name, check.detail);
    }
}

void StressJudge::usage(const std::string& message) {
    // The first message is kept and later ones are dropped.
    if (usageText.empty()) {
        usageText = message;
    }
}

void StressJudge::output(const std::string& line) {
    size_t index = 0;
    if (stepLine(line, stressline::kStep, &index)) {
        currentStep = index;
        ++steps;
        if (index < script.size()) {
            const Step& step = script[index];
            if (coverage != nullptr) {
                coverage->add(step);
            }
            // The steps other than captures are where the session waits for its frames to come
            // back, so the rule counts as checked there.
            if (step.kind != StepKind::kCapture) {
                count(ruleName(Rule::kNothingLeftInFlight));
            }
        }
        // What the library dropped is watched on every step.
        count(ruleName(Rule::kResultsAccepted));
    } else if (line == stressline::kSession) {
        // Each session has its own shutter sequence, so the first shutter after a reopen is not
        // compared with the last one before it.
        shutters.reset();
    } else if (stepLine(line, stressline::kFlush, &index) && tracker != nullptr) {
        tracker->flushStarting();
    }
}

void StressJudge::finish(const ChildOutcome& outcome) {
    count(kNoCrash);
    count(kNoHang);
    if (outcome.end == ChildOutcome::End::kFinished) {
        if (tracker != nullptr) {
            // Frames still missing become breaches only in this call, so the tracker has to be
            // read once more after it.
            tracker->finish();
            collectTrackerBreaches();
            count(ruleName(Rule::kNothingLeftInFlight));
            count(ruleName(Rule::kOneShutterBeforeFinalResult), tracker->framesCompleted());
            count(ruleName(Rule::kErrorsMatchInjectedFaults), tracker->framesCompleted());
        }
        return;
    }
    // What was missing when the process died is the death's, not a rule's.
    const std::string text = outcome.what + " at step " + std::to_string(currentStep) + "," +
                             outcome.where() + outcome.lastWords();
    // A killed process counts as a hang, and every other unfinished end as a crash.
    breach(outcome.end == ChildOutcome::End::kKilled ? kNoHang : kNoCrash, text);
}

}  // namespace camhal
