// SPDX-License-Identifier: Apache-2.0
// What every benchmark program here shares: interleaved repetitions by default, a
// reporter that keeps each repetition's time, and one `goal` line per goal.
//
// A goal line reads
//     goal NAME: VALUE [LOW-HIGH] (target <= T) met
// (or `>= T`, and `missed` where the value is on the wrong side), where VALUE is the
// median over the repetitions and LOW-HIGH the smallest and largest of them. A ratio is
// taken between two benchmarks repetition by repetition: with random interleaving,
// repetition i of both ran side by side in time, so the machine's drift divides out.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace camdev34::bench {

// Keeps every repetition's time per benchmark (its full run name, without the
// repetition suffix), beside the console table. Times are in the benchmarks' own units,
// per iteration; the real time where a benchmark uses it, the CPU time otherwise.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Without colour: the goal lines follow the table, and are read by scripts from the
    // start of their line.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double time = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime()
                                                                   : run.GetAdjustedRealTime();
                times[nameOf(run)].push_back(time);
                for (const auto& [key, counter] : run.counters) {
                    counters[nameOf(run) + ":" + key].push_back(counter.value);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The name a benchmark is found under: function name and arguments, as in
    // "Frame/1024", without "/real_time" or the repetition count.
    static std::string nameOf(const Run& run) {
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            name += "/" + run.run_name.args;
        }
        return name;
    }

    // Empty when the benchmark did not run (filtered out, or failed).
    const std::vector<double>& of(const std::string& name) const {
        static const std::vector<double> kNone;
        const auto found = times.find(name);
        return found == times.end() ? kNone : found->second;
    }
    const std::vector<double>& counterOf(const std::string& name, const std::string& key) const {
        static const std::vector<double> kNone;
        const auto found = counters.find(name + ":" + key);
        return found == counters.end() ? kNone : found->second;
    }

    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> counters;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) {
        return 0;
    }
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// numerator[i] / denominator[i] for each repetition both have.
inline std::vector<double> ratios(const std::vector<double>& numerator,
                                  const std::vector<double>& denominator) {
    std::vector<double> out;
    for (size_t i = 0; i < std::min(numerator.size(), denominator.size()); ++i) {
        if (denominator[i] > 0) {
            out.push_back(numerator[i] / denominator[i]);
        }
    }
    return out;
}

enum class Direction { AtMost, AtLeast };

// Prints the goal line for `values` (one per repetition); prints nothing and answers
// false when there are none, so that a filtered run prints only what it measured.
inline bool printGoal(const std::string& name, const std::vector<double>& values,
                      Direction direction, double target) {
    if (values.empty()) {
        return false;
    }
    const double value = median(values);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const auto holds = [direction, target](double v) {
        return direction == Direction::AtMost ? v <= target : v >= target;
    };
    const bool met = holds(value);
    // Two decimals, or as many more as it takes for the printed value to fall on the same
    // side of the target as the measured one (1.197 against 1.2 reads 1.197, not 1.20).
    int decimals = 2;
    while (decimals < 6) {
        const double scale = std::pow(10.0, decimals);
        if (holds(std::round(value * scale) / scale) == met) {
            break;
        }
        ++decimals;
    }
    std::printf("goal %s: %.*f [%.2f-%.2f] (target %s %g) %s\n", name.c_str(), decimals, value,
                *low, *high, direction == Direction::AtMost ? "<=" : ">=", target,
                met ? "met" : "missed");
    return true;
}

// Puts the given flags (as "--name=value") before the command line's own, unless the
// command line sets the same flag; the caller keeps `storage` alive while `args` is used.
inline std::vector<char*> withDefaults(int argc, char** argv, std::vector<std::string>& storage) {
    std::vector<char*> args(argv, argv + argc);
    for (std::string& flag : storage) {
        const std::string key = flag.substr(0, flag.find('='));
        const bool given = std::any_of(args.begin() + 1, args.end(), [&key](const char* arg) {
            return std::string(arg).rfind(key, 0) == 0;
        });
        if (!given) {
            args.insert(args.begin() + 1, flag.data());
        }
    }
    return args;
}

// The defaults every goal-printing benchmark starts from.
inline std::vector<std::string> interleavedDefaults(int repetitions, double minTime) {
    char time[32];
    std::snprintf(time, sizeof(time), "%g", minTime);
    return {"--benchmark_repetitions=" + std::to_string(repetitions),
            "--benchmark_enable_random_interleaving=true",
            std::string("--benchmark_min_time=") + time};
}

// Runs the registered benchmarks with interleaved repetitions (unless the command line
// sets its own), the table first and then what printGoals prints from the times. The exit
// status: 1 for flags the library does not know, or when printGoals answers false (a goal
// lacks its measurements), 0 otherwise.
inline int runWithGoals(int argc, char** argv, int repetitions, double minTime,
                        const std::function<bool(const RecordingReporter&)>& printGoals) {
    std::vector<std::string> defaults = interleavedDefaults(repetitions, minTime);
    std::vector<char*> args = withDefaults(argc, argv, defaults);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printGoals(reporter) ? 0 : 1;
}

}  // namespace camdev34::bench
