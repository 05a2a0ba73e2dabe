// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StressReport.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace camhal {
namespace {

// Renders a finished stress run twice from the same fields, as lines of text for a reader and as
// indented JSON for a program. An empty seed marks a replay, and the failed flag decides whether
// the failure and its script appear; coverage and figures are added in both cases. The caller
// fills the report first, since these methods only read it. Script lines come from formatStep in
// both forms, so they keep the syntax that scripts are written in.
std::string fixed(double value, const char* format) {
    // snprintf writes at most 47 characters and a terminator here, so a longer number is cut
    // short.
    char text[48];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

// A step index past the end drops the bracketed step text: step 3 of a three-step script gives
// just "step 3".
std::string StressReport::where(const StressFailure& failure, const std::vector<Step>& steps) {
    std::string text = "step " + std::to_string(failure.step);
    if (failure.step < steps.size()) {
        text += " (" + formatStep(steps[failure.step]) + ")";
    }
    if (failure.hasFrame) {
        text += ", frame " + std::to_string(failure.frame);
    }
    return text;
}

namespace {

nlohmann::json failureJson(const StressFailure& failure) {
    nlohmann::json out = {{"rule", failure.rule},
                          {"step", failure.step},
                          {"detail", failure.detail},
                          {"evidence", failure.evidence},
                          {"breaches", failure.breaches}};
    // A failure tied to no frame has no "frame" key at all, so a reader of the JSON has to test
    // for it.
    if (failure.hasFrame) {
        out["frame"] = failure.frame;
    }
    return out;
}

}  // namespace

std::string StressReport::text(const Coverage& coverage) const {
    std::string out = "camhal stress: camera " + cameraId +
                      (seed.empty() ? ", replay of " + replayPath : ", seed " + seed) + "\n";
    if (failed) {
        out += "[FAIL] " + failure.rule + ": " + failure.detail;
        // The count includes the breach already printed: 3 breaches give "(and 2 more)".
        if (failure.breaches > 1) {
            out += " (and " + std::to_string(failure.breaches - 1) + " more)";
        }
        out += "\n";
        if (!foundAt.empty()) {
            out += "found at " + foundAt + "\n";
        }

        // Both branches read shrunk and shrunkFailure, so a replay needs them filled too, although
        // nothing was shrunk.
        if (!seed.empty()) {
            out += "shrunk from " + std::to_string(failingSteps) + " to " +
                   std::to_string(shrunk.size()) + " steps in " + std::to_string(shrinkTrials) +
                   " runs" + (shrinkExhausted ? " (the budget ran out)" : "") + "; " +
                   (reproduced ? "the shrunk script fails " + shrunkFailure.rule + " at " +
                                     where(shrunkFailure, shrunk)
                               : std::string("the shrunk script no longer fails the same way")) +
                   "\n";
        } else {
            out += "at " + where(shrunkFailure, shrunk) + "\n";
        }
        // The evidence is the shrunk script's own, to match the steps listed below it; the [FAIL]
        // line describes the failure as first found.
        for (const std::string& line : shrunkFailure.evidence) {
            out += "  " + line + "\n";
        }
        out += "script:\n";
        for (const Step& step : shrunk) {
            out += "  " + formatStep(step) + "\n";
        }
    } else {
        out += "[PASS] nothing found: every rule below was checked on every step\n";
    }
    if (!savedPath.empty()) {
        out += "script saved to " + savedPath + " (camhal stress --replay " + savedPath + ")\n";
    }
    out += "coverage:\n" + coverage.text();
    out += "figures: " + std::to_string(stepsRun) + " steps, " + std::to_string(framesSent) +
           " frames, " + std::to_string(faultsSent) + " faults, " + std::to_string(processes) +
           " session processes, " + fixed(seconds, "%.1f") + " s, " +
           fixed(stepsPerSecond(), "%.1f") + " steps/s\n";
    return out;
}

std::string StressReport::toJson(const Coverage& coverage) const {
    nlohmann::json out;
    out["result"] = failed ? "fail" : "pass";
    out["camera"] = cameraId;
    if (!seed.empty()) {
        // The seed stays a string, so one above 2^53 keeps its digits in readers that hold numbers
        // as doubles.
        out["seed"] = seed;
    } else {
        out["replay"] = replayPath;
    }
    if (failed) {
        out["failure"] = failureJson(failure);
        if (!foundAt.empty()) {
            // This adds to the object assigned just above; in the other order that assignment
            // would wipe it out.
            out["failure"]["foundAt"] = foundAt;
        }
        std::vector<std::string> script;
        for (const Step& step : shrunk) {
            script.push_back(formatStep(step));
        }
        out["script"] = script;
        // Unlike the text form, this object is written for a failed replay as well.
        out["shrink"] = {{"from", failingSteps},     {"to", shrunk.size()},
                         {"runs", shrinkTrials},     {"budgetRanOut", shrinkExhausted},
                         {"reproduced", reproduced}, {"failure", failureJson(shrunkFailure)}};
    }
    if (!savedPath.empty()) {
        out["saved"] = savedPath;
    }
    out["coverage"] = coverage.toJson();
    out["figures"] = {{"steps", stepsRun},    {"frames", framesSent},
                      {"faults", faultsSent}, {"sessionProcesses", processes},
                      {"seconds", seconds},   {"stepsPerSecond", stepsPerSecond()}};
    return out.dump(2) + "\n";
}

}  // namespace camhal
