// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/report/CaptureCollector.h"

#include <algorithm>
#include <cstdio>

#include "tools/camhal/options/FaultOption.h"

namespace camhal {
namespace {

// The checks a capture session decides, in the order it decides them.
const char* const kSessionChecks[] = {"Session.Open", "Session.ConfigureStreams",
                                      "Session.RequestsAccepted"};

// Gathers what a run reports while it goes and turns it into one list of checks at the end. Events
// feed the counts, the frame tracker and the latency histogram; the tracker exists only once
// info() has come, so earlier events are counted but not judged. The run's own checks are kept
// aside until finish() puts them in order: session checks, frame rules, outputs, then the two
// process checks. One mutex guards the collected state, while echo is called outside it.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

std::string firstBreach(const FrameTracker& tracker, Rule rule) {
    // Needs at least one recorded breach, since front() of an empty list is undefined; finish()
    // calls this only when breachCount() is above 0. A count of 3 appends "(and 2 more)".
    std::string detail = tracker.breaches(rule).front();
    const size_t count = tracker.breachCount(rule);
    if (count > 1) {
        detail += " (and " + std::to_string(count - 1) + " more)";
    }
    return detail;
}

}  // namespace

void CaptureCollector::stage(const std::string& name) {
    {
        // The mutex is released before echo is called, so a slow display does not hold up threads
        // that report events.
        std::lock_guard<std::mutex> guard(lock);
        // Closing straight after capturing (or the flush of a silent capture) means the capture
        // ran to its end.
        captured = captured ||
                   (name == "closing" && (lastStage == "capturing" || lastStage == "flushing"));
        // Stored after the test above, which needs the stage before this one. Capturing, flushing,
        // closing sets captured; opening, closing does not. Once set, it stays set.
        lastStage = name;
    }
    if (echo != nullptr) {
        echo->stage(name);
    }
}

void CaptureCollector::progress(size_t done, size_t total, uint32_t lastFrame) {
    if (echo != nullptr) {
        echo->progress(done, total, lastFrame);
    }
}

void CaptureCollector::info(const SessionInfo& info) {
    std::lock_guard<std::mutex> guard(lock);
    session = info;
    haveSession = true;
    // A later info replaces the session, so its newer byte counts win, but the tracker comes from
    // the first one: building it again would lose the frames followed so far.
    if (tracker == nullptr) {
        tracker = std::make_unique<FrameTracker>(info.partialResultCount);
        tracker->expectFaults(readFaultOptions(info.faults));
    }
}

void CaptureCollector::event(const CaptureEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    report.count(event);
    // Of each frame only its time stays, in the histogram.
    if (tracker != nullptr && tracker->add(event)) {
        // Read under the same lock as add(), so that no other thread's event comes between the
        // two.
        latencies.add(tracker->lastLatency());
    }
}

void CaptureCollector::check(const Check& check) {
    std::lock_guard<std::mutex> guard(lock);
    runChecks.push_back(check);
}

void CaptureCollector::usage(const std::string& message) {
    std::lock_guard<std::mutex> guard(lock);
    // The first message wins. Emptiness is also how usageError() tells that nothing was reported,
    // so an empty message counts as none.
    if (usageMessage.empty()) {
        usageMessage = message;
    }
}

void CaptureCollector::output(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    report.outputs.push_back(line);
}

void CaptureCollector::print(const std::string& text) {
    if (echo != nullptr) {
        echo->print(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        // Without the flush, text for a pipe or a file would wait in the stdio buffer.
        std::fflush(stdout);
    }
}

void CaptureCollector::log(const std::string& line) {
    if (echo != nullptr) {
        echo->log(line);
    }
}

bool CaptureCollector::usageError(std::string* message) const {
    std::lock_guard<std::mutex> guard(lock);
    *message = usageMessage;
    return !usageMessage.empty();
}

Report CaptureCollector::finish(const ChildOutcome* outcome) {
    std::lock_guard<std::mutex> guard(lock);
    // Works on a copy, so that the checks and totals added below do not pile up in the collected
    // report.
    Report out = report;
    out.checks.clear();
    if (haveSession) {
        out.cameraId = session.cameraId;
        out.streams = session.streams;
        out.batchSize = session.batch;
        out.settingsBytesThroughQueue = session.settingsThroughQueue;
        out.settingsBytesInline = session.settingsInline;
    }
    const bool died = outcome != nullptr && outcome->end != ChildOutcome::End::kFinished;
    // Also filled in for a child that finished, but used only where the child crashed, never
    // started or was killed.
    const std::string cut = outcome == nullptr ? ""
                            : outcome->end == ChildOutcome::End::kKilled
                                ? "the session process was killed before it was checked"
                                : "the session process died before it was checked";

    // What the session decided, and, when it died, what it never got to.
    std::vector<Check> outputs;
    // A hang the run noticed itself is held back, so that Process.NoHang is written once, at the
    // end, together with how the process ended.
    Check childHang;
    bool childHung = false;
    for (const Check& check : runChecks) {
        if (startsWith(check.name, "Output.")) {
            outputs.push_back(check);
        } else if (check.name == "Process.NoHang") {
            childHang = check;
            childHung = true;
        } else {
            out.checks.push_back(check);
        }
    }
    const bool sessionFailed = std::any_of(out.checks.begin(), out.checks.end(),
                                           [](const Check& c) { return c.failed(); });
    // A failed check already explains why later steps are missing, so the gaps are filled only
    // when none failed. A child that dies after passing just Session.Open gets the other two
    // session checks as not checked.
    if (died && !sessionFailed) {
        for (const char* name : kSessionChecks) {
            if (out.findCheck(name) == nullptr) {
                out.addCheck(name, Outcome::kNotChecked, cut);
            }
        }
    }

    // The frame rules speak of a session that got as far as sending requests.
    if (tracker != nullptr) {
        if (captured) {
            tracker->finish();
        }
        out.framesRequested = tracker->framesRequested();
        out.framesCompleted = tracker->framesCompleted();
        out.latency = latencies.stats();
        // From the first request to the last completion: 60 frames over 2,000,000,000 ns give 30
        // frames/s. A span of zero or less gives 0 instead of a division.
        const int64_t spanNs = tracker->lastCompletionTime() - tracker->firstRequestTime();
        out.framesPerSecond =
            out.framesCompleted > 0 && spanNs > 0
                ? static_cast<double>(out.framesCompleted) * 1e9 / static_cast<double>(spanNs)
                : 0;
        for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
            const Rule rule = static_cast<Rule>(i);
            // A breach already seen counts even when the run was cut short, while a pass needs a
            // capture that ran to its end.
            if (tracker->breachCount(rule) > 0) {
                out.addCheck(ruleName(rule), Outcome::kFailed, firstBreach(*tracker, rule));
            } else if (captured) {
                out.addCheck(ruleName(rule), Outcome::kPassed);
            } else {
                out.addCheck(ruleName(rule), Outcome::kNotChecked,
                             died ? cut : "the session ended before the rule could be checked");
            }
        }
    }
    for (const Check& check : outputs) {
        out.checks.push_back(check);
    }

    if (outcome == nullptr) {
        out.addCheck("Process.NoCrash", Outcome::kPassed);
        if (childHung) {
            out.checks.push_back(childHang);
        } else {
            out.addCheck("Process.NoHang", Outcome::kPassed);
        }
        return out;
    }
    const std::string where = outcome->where() + outcome->lastWords();
    switch (outcome->end) {
        case ChildOutcome::End::kFinished:
            out.addCheck("Process.NoCrash", Outcome::kPassed);
            if (childHung) {
                out.checks.push_back(childHang);
            } else {
                out.addCheck("Process.NoHang", Outcome::kPassed);
            }
            break;
        case ChildOutcome::End::kCrashed:
        case ChildOutcome::End::kNotStarted:
            // A child that never started fails this check too. Whether it would have hung is
            // unknown, so that check stays undecided unless the run itself reported a hang.
            out.addCheck("Process.NoCrash", Outcome::kFailed, outcome->what + where);
            if (childHung) {
                out.checks.push_back(childHang);
            } else {
                out.addCheck("Process.NoHang", Outcome::kNotChecked, cut);
            }
            break;
        case ChildOutcome::End::kKilled:
            // Being killed is not a crash, so the end is charged to Process.NoHang alone. A hang
            // the run had noticed comes first in the detail, then how the process ended.
            out.addCheck("Process.NoCrash", Outcome::kPassed);
            out.addCheck(
                "Process.NoHang", Outcome::kFailed,
                (childHung ? childHang.detail + "; then " : std::string()) + outcome->what + where);
            break;
    }
    return out;
}

}  // namespace camhal
