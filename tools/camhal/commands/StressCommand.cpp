// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/commands/StressCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/stress/CameraModel.h"
#include "tools/camhal/stress/Coverage.h"
#include "tools/camhal/stress/Generator.h"
#include "tools/camhal/stress/StepRunner.h"
#include "tools/camhal/stress/StressReport.h"
#include "tools/camhal/stress/StressRun.h"

namespace camhal {
namespace {

// Steps of one generated session process: long enough that a session lives through many
// reconfigurations and reopenings, short enough that a failure's script starts small.
constexpr size_t kRoundSteps = 100;
// Runs the shrinking may take.
constexpr size_t kShrinkBudget = 200;

// What the probe of the camera sent back.
class ProbeCollector : public Reporter {
public:
    // Lines without the model marker are dropped. haveModel follows the latest marked line, so one
    // that does not decode turns it back to false.
    void output(const std::string& line) override {
        const std::string prefix = std::string(stressline::kModel) + " ";
        if (line.rfind(prefix, 0) == 0) {
            haveModel = modelFromJson(line.substr(prefix.size()), &model);
        }
    }
    // Keeps the first message that has text; runStress turns it into a usage error.
    void usage(const std::string& message) override {
        if (usageText.empty()) {
            usageText = message;
        }
    }
    // Keeps only the first failed check, as "name: detail". It is read only when no model arrived.
    void check(const Check& check) override {
        if (check.failed() && failure.empty()) {
            failure = check.name + ": " + check.detail;
        }
    }

    // Holds a usable model only while haveModel is true.
    CameraModel model;
    bool haveModel = false;
    std::string usageText;
    std::string failure;
};

// Reads the whole file byte for byte. *text is written only on success, so a caller's string is
// untouched when false comes back.
bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    // An empty file sets failbit on contents, not badbit on in, so it still counts as read.
    if (in.bad()) {
        return false;
    }
    *text = contents.str();
    return true;
}

// An empty seed leaves the seed out, as for a replay. Camera "0" with seed "7" gives "camera 0,
// seed 7" as the second line.
std::vector<std::string> scriptHeader(const StressOptions& options, const std::string& seed) {
    std::vector<std::string> header = {"camhal stress script: one step a line"};
    header.push_back("camera " + options.cameraId +
                     (seed.empty() ? std::string() : ", seed " + seed));
    return header;
}

// Writes by length, so a percent sign in the report is plain text and not a format.
void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Works in order: read the replay script, open the save file, probe the camera, check the request
// against its model, run, then save and print. A non-empty replay selects the replay branch from
// start to end; otherwise rounds are generated until a bound or a failure stops them.
int runStress(const StressOptions& options) {
    // The files are tried first: a mistake in them should not cost a run to find.
    std::vector<Step> replay;
    // Runs parallel to replay: entry i is the script line that step i came from.
    std::vector<size_t> replayLines;
    if (!options.replayPath.empty()) {
        std::string text;
        if (!readFile(options.replayPath, &text)) {
            return usageError("--replay " + options.replayPath +
                              ": cannot be read: " + std::strerror(errno));
        }
        std::string error;
        if (!parseScript(text, &replay, &error, &replayLines)) {
            return usageError("--replay " + options.replayPath + " " + error);
        }
        // An empty replay must stop here, because below it means that steps are to be generated.
        if (replay.empty()) {
            return usageError("--replay " + options.replayPath + ": the script has no step");
        }
    }
    // Stays null without --save, which each later write tests for.
    std::unique_ptr<std::ofstream> save;
    if (!options.savePath.empty()) {
        save = std::make_unique<std::ofstream>(options.savePath, std::ios::trunc);
        if (!*save) {
            return usageError("--save " + options.savePath + ": cannot be written");
        }
    }

    StressTarget target;
    target.modulePath = options.modulePath;
    target.cameraId = options.cameraId;
    target.timeoutSeconds = options.timeoutSeconds;
    target.verbose = options.verbose;

    ProbeCollector probe;
    ChildRunner prober(3 * options.timeoutSeconds);
    // The probe reports through ProbeCollector, which outlives the call, so what arrived before a
    // module died can still be used below.
    const ChildOutcome probed =
        prober.run([&](Reporter& reporter) { probeCamera(target, reporter); }, probe);
    // A usage message goes first: it gives the usage exit status, where a missing model gives
    // kExitFailed.
    if (!probe.usageText.empty()) {
        return usageError(probe.usageText);
    }
    if (!probe.haveModel) {
        // Picks the most telling reason: a failed check, then how the process ended, then a
        // general sentence.
        std::string why =
            !probe.failure.empty() ? probe.failure
            : probed.end != ChildOutcome::End::kFinished
                ? "the module " + probed.what + " while it was probed" + probed.lastWords()
                : "the camera's characteristics could not be read";
        std::fprintf(stderr, "camhal: error: %s\n", why.c_str());
        return kExitFailed;
    }
    const CameraModel& model = probe.model;
    // Asked before any session starts, so a fault the module cannot take costs no run.
    for (const FaultChance& chance : options.faults) {
        if (!modelHasFault(model, chance.kind)) {
            return usageError("--fault " + faultKindName(chance.kind) + " needs the vendor tag " +
                              faultTagName(chance.kind) + ", which the module does not have");
        }
    }
    // The whole script is held against the model before its first step runs. The error gives the
    // line in the file, since comment lines make it differ from the step's index.
    for (size_t i = 0; i < replay.size(); ++i) {
        std::string error;
        if (!modelAdvertises(model, replay[i], &error)) {
            return usageError("--replay " + options.replayPath + " line " +
                              std::to_string(replayLines[i]) + ": " + error);
        }
    }
    // Only generating needs an output to choose from; a replay's steps have just been checked.
    if (replay.empty() && model.outputs.empty()) {
        return usageError("camera " + options.cameraId + " advertises no output to stream");
    }

    Coverage coverage(model);
    StressReport report;
    report.cameraId = options.cameraId;
    report.replayPath = options.replayPath;
    std::vector<Step> failing;
    // Starts after the probe, so probing counts neither towards --duration nor in the reported
    // seconds.
    const int64_t startNs = monotonicNowNs();
    // Adds one run's figures to the report. The shrinking's runs are not passed through here, so
    // the totals cover the search alone.
    auto take = [&](const ScriptRun& run) {
        report.stepsRun += run.stepsRun;
        report.framesSent += run.framesSent;
        report.faultsSent += run.faultsSent;
        report.processes += run.processes;
    };

    // A replay runs once and is not shrunk: the script itself stands as the shrunk one, and a
    // failure counts as reproduced.
    if (!replay.empty()) {
        const ScriptRun run = runScript(target, replay, &coverage);
        if (!run.usage.empty()) {
            return usageError(run.usage);
        }
        take(run);
        report.seconds = static_cast<double>(monotonicNowNs() - startNs) / 1e9;
        report.failed = run.failed;
        report.failure = run.failure;
        report.shrunkFailure = run.failure;
        report.reproduced = run.failed;
        report.failingSteps = replay.size();
        report.shrunk = replay;
    } else {
        uint64_t seed = options.seed;
        if (!options.seedGiven) {
            std::random_device device;
            // Joins two 32-bit draws into 64 bits: draws of 1 and 2 give 4294967298.
            seed = (uint64_t{device()} << 32) ^ device();
        }
        report.seed = std::to_string(seed);
        if (save != nullptr) {
            *save << formatScript({}, scriptHeader(options, report.seed));
        }
        Generator generator(model, seed, options.faults);
        const double durationNs = options.durationSeconds * 1e9;
        uint64_t generated = 0;
        for (uint64_t round = 0;; ++round) {
            // steps above 0 bounds the run by count, and 0 by time. The clock is read only between
            // rounds, so a timed run finishes the round it is in.
            const bool more = options.steps > 0
                                  ? generated < options.steps
                                  : static_cast<double>(monotonicNowNs() - startNs) < durationNs;
            if (!more) {
                break;
            }
            // For 250 steps the rounds ask for 100, 100 and 50. The subtraction cannot wrap,
            // because the test above left generated below steps.
            const size_t count = options.steps > 0 ? static_cast<size_t>(std::min<uint64_t>(
                                                         kRoundSteps, options.steps - generated))
                                                   : kRoundSteps;
            const std::vector<Step> steps = generator.round(round, count);
            generated += steps.size();
            if (save != nullptr) {
                // A clean run's script is written as it goes, a round at a time, so that what is
                // kept in memory is one round, however long the run.
                if (round > 0) {
                    // Each round ran as a script of its own, so a restart between two rounds gives
                    // the replay a new session process at the same place. Round 0 needs none.
                    Step restart;
                    restart.kind = StepKind::kRestart;
                    *save << formatStep(restart) << "\n";
                }
                *save << formatScript(steps, {"round " + std::to_string(round)});
                // Flushed before the round runs, so its steps have left the buffer even if the
                // tool is stopped midway.
                save->flush();
            }
            const ScriptRun run = runScript(target, steps, &coverage);
            if (!run.usage.empty()) {
                return usageError(run.usage);
            }
            take(run);
            if (run.failed) {
                report.failed = true;
                report.failure = run.failure;
                report.foundAt = "round " + std::to_string(round) + ", " +
                                 StressReport::where(run.failure, steps);
                // Only the failing round goes to the shrinking, not the rounds before it.
                failing = steps;
                break;
            }
        }
        // Taken before the shrinking, whose time is therefore not in the figure.
        report.seconds = static_cast<double>(monotonicNowNs() - startNs) / 1e9;
        if (report.failed) {
            const Shrunk shrunk = shrinkScript(target, failing, report.failure.step,
                                               report.failure.rule, kShrinkBudget);
            report.failingSteps = failing.size();
            report.shrunk = shrunk.steps;
            report.shrunkFailure = shrunk.failure;
            report.reproduced = shrunk.reproduced;
            report.shrinkTrials = shrunk.trials;
            report.shrinkExhausted = shrunk.exhausted;
        }
    }
    // A clean generated run has nothing to add here, as its rounds are in the file already.
    if (save != nullptr) {
        if (report.failed && !options.replayPath.empty()) {
            // A replay's script is saved as it was run.
            *save << formatScript(report.shrunk, scriptHeader(options, ""));
        } else if (report.failed) {
            // Truncates again, so the shrunk script replaces the rounds. The old stream closes
            // only after the new one has opened; the flush after each round leaves it nothing to
            // write into the new contents.
            save = std::make_unique<std::ofstream>(options.savePath, std::ios::trunc);
            *save << formatScript(report.shrunk,
                                  {"camhal stress script: one step a line",
                                   "camera " + options.cameraId + ", seed " + report.seed +
                                       ", shrunk: fails " + report.failure.rule});
        } else if (!options.replayPath.empty()) {
            *save << formatScript(replay, scriptHeader(options, ""));
        }
        // Flushing first brings out write errors still held back by the buffer. A failed save is
        // reported and leaves savedPath unset, but does not change the exit status.
        save->flush();
        if (*save) {
            report.savedPath = options.savePath;
        } else {
            std::fprintf(stderr, "camhal: error: --save %s: writing failed\n",
                         options.savePath.c_str());
        }
    }
    print(options.json ? report.toJson(coverage) : report.text(coverage));
    return report.failed ? kExitFailed : kExitPassed;
}

}  // namespace camhal
