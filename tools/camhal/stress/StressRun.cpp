// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StressRun.h"

#include <algorithm>

#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/stress/Shrinker.h"

namespace camhal {
namespace {

// The removable parts of a step, in the order its text names them.
enum class PartKind { kStream, kExtraRequests, kBatch, kStreamsUsed, kFault, kEntry };
struct Part {
    PartKind kind;
    size_t index;
};

std::vector<Part> partsOf(const Step& step) {
    std::vector<Part> parts;
    if (step.kind == StepKind::kConfigure) {
        for (size_t i = 0; i < step.streams.size(); ++i) {
            parts.push_back({PartKind::kStream, i});
        }
    } else if (step.kind == StepKind::kCapture) {
        if (step.requests > 1) {
            parts.push_back({PartKind::kExtraRequests, 0});
        }
        if (step.batch) {
            parts.push_back({PartKind::kBatch, 0});
        }
        if (!step.streamsUsed.empty()) {
            parts.push_back({PartKind::kStreamsUsed, 0});
        }
        for (size_t i = 0; i < step.faults.size(); ++i) {
            parts.push_back({PartKind::kFault, i});
        }
        for (size_t i = 0; i < step.settings.size(); ++i) {
            parts.push_back({PartKind::kEntry, i});
        }
    }
    return parts;
}

// The step with only the kept parts. Without its extra requests a capture sends one request a
// kept fault (those faults on its first requests, in order), or one; without its batch it sends one
// request a call; without its streams= it fills every stream.
Step withParts(const Step& step, const std::vector<Part>& parts, const std::vector<size_t>& kept) {
    Step reduced = step;
    reduced.streams.clear();
    reduced.faults.clear();
    reduced.settings.clear();
    reduced.streamsUsed.clear();
    bool extra = false;
    bool batch = false;
    for (size_t k : kept) {
        const Part& part = parts[k];
        switch (part.kind) {
            case PartKind::kStream:
                reduced.streams.push_back(step.streams[part.index]);
                break;
            case PartKind::kExtraRequests:
                extra = true;
                break;
            case PartKind::kBatch:
                batch = true;
                break;
            case PartKind::kStreamsUsed:
                reduced.streamsUsed = step.streamsUsed;
                break;
            case PartKind::kFault:
                reduced.faults.push_back(step.faults[part.index]);
                break;
            case PartKind::kEntry:
                reduced.settings.push_back(step.settings[part.index]);
                break;
        }
    }
    if (step.kind == StepKind::kCapture) {
        reduced.batch = step.batch && batch;
        if (!extra) {
            // The kept faults move to the first requests, in their order.
            std::sort(reduced.faults.begin(), reduced.faults.end(),
                      [](const FaultOption& a, const FaultOption& b) {
                          return a.frameNumber < b.frameNumber;
                      });
            for (size_t f = 0; f < reduced.faults.size(); ++f) {
                reduced.faults[f].frameNumber = static_cast<uint32_t>(f);
            }
            reduced.requests = std::max<uint32_t>(1, static_cast<uint32_t>(reduced.faults.size()));
        }
    }
    return reduced;
}

template <typename T>
std::vector<T> subset(const std::vector<T>& items, const std::vector<size_t>& kept) {
    std::vector<T> chosen;
    for (size_t k : kept) {
        chosen.push_back(items[k]);
    }
    return chosen;
}

// Runs one session process over steps[begin, end).
void runSegment(const StressTarget& target, const std::vector<Step>& steps, size_t begin,
                size_t end, Coverage* coverage, ScriptRun* run) {
    StressJudge judge(steps, coverage, target.verbose);
    const std::vector<Step> segment(steps.begin() + static_cast<std::ptrdiff_t>(begin),
                                    steps.begin() + static_cast<std::ptrdiff_t>(end));
    // The session answers silence itself (flush, then stop); only a process silent three
    // deadlines long is killed.
    ChildRunner runner(3 * target.timeoutSeconds);
    const ChildOutcome outcome = runner.run(
        [&](Reporter& reporter) { runStressSteps(target, segment, begin, reporter); }, judge);
    judge.finish(outcome);
    ++run->processes;
    run->stepsRun += judge.stepsRun();
    run->framesSent += judge.framesSent();
    run->faultsSent += judge.faultsSent();
    if (!judge.usageMessage().empty()) {
        run->usage = judge.usageMessage();
        return;
    }
    if (judge.failed()) {
        run->failed = true;
        run->failure = judge.failure();
    }
}

}  // namespace

ScriptRun runScript(const StressTarget& target, const std::vector<Step>& steps,
                    Coverage* coverage) {
    ScriptRun run;
    size_t begin = 0;
    while (begin < steps.size() && !run.failed && run.usage.empty()) {
        size_t end = begin;
        while (end < steps.size() && steps[end].kind != StepKind::kRestart) {
            ++end;
        }
        if (end > begin) {
            runSegment(target, steps, begin, end, coverage, &run);
        }
        begin = end + 1;
    }
    return run;
}

Shrunk shrinkScript(const StressTarget& target, const std::vector<Step>& steps, size_t charged,
                    const std::string& rule, size_t maxTrials) {
    Shrinker shrinker(maxTrials);
    size_t runs = 0;
    // The last script that failed the same way, and its failure.
    std::string lastFailing;
    StressFailure lastFailure;
    auto failsTheSame = [&](const std::vector<Step>& candidate) {
        ++runs;
        const ScriptRun run = runScript(target, candidate, nullptr);
        const bool same = run.usage.empty() && run.failed && run.failure.rule == rule;
        if (same) {
            lastFailing = formatScript(candidate, {});
            lastFailure = run.failure;
        }
        return same;
    };
    // Most failures need only their step and the configuration it ran in; the steps after the
    // charged one seldom matter. Each guess that holds saves the runs that would find it.
    charged = std::min(charged, steps.size() - 1);
    std::vector<Step> start(steps.begin(),
                            steps.begin() + static_cast<std::ptrdiff_t>(charged) + 1);
    std::vector<Step> guess;
    for (size_t i = charged; i-- > 0;) {
        if (steps[i].kind == StepKind::kConfigure) {
            guess.push_back(steps[i]);
            break;
        }
    }
    guess.push_back(steps[charged]);
    if (guess.size() < start.size() && failsTheSame(guess)) {
        start = guess;
    } else if (start.size() < steps.size() && !failsTheSame(start)) {
        start = steps;
    }
    std::vector<Step> current =
        subset(start, shrinker.minimize(start.size(), [&](const std::vector<size_t>& kept) {
            return failsTheSame(subset(start, kept));
        }));
    for (size_t i = 0; i < current.size() && !shrinker.exhausted(); ++i) {
        const Step original = current[i];
        const std::vector<Part> parts = partsOf(original);
        if (parts.empty()) {
            continue;
        }
        const std::vector<size_t> kept =
            shrinker.minimize(parts.size(), [&](const std::vector<size_t>& candidate) {
                std::vector<Step> trial = current;
                trial[i] = withParts(original, parts, candidate);
                // A configuration of no stream is no script a person could write.
                if (trial[i].kind == StepKind::kConfigure && trial[i].streams.empty()) {
                    return false;
                }
                return failsTheSame(trial);
            });
        current[i] = withParts(original, parts, kept);
    }
    Shrunk shrunk;
    shrunk.exhausted = shrinker.exhausted();
    // The shrunk script is most often the last one that failed; when it is not, it runs once
    // more, so that the failure reported is its own.
    if (lastFailing != formatScript(current, {}) && !failsTheSame(current)) {
        lastFailure = StressFailure();
    }
    shrunk.trials = runs;
    shrunk.reproduced = lastFailing == formatScript(current, {});
    shrunk.failure = lastFailure;
    shrunk.steps = std::move(current);
    return shrunk;
}

}  // namespace camhal
