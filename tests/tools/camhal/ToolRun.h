// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TimeScale.h"

namespace camhal::test {

/** What one run of the camhal executable did. */
struct ToolRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

/**
 * Runs the camhal executable with the arguments and extra environment variables (NAME=VALUE),
 * standard input closed, and waits for it.
 */
ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {});

/**
 * Runs the camhal executable as runTool does, with standard output read as it comes; once it
 * holds marker, sends the tool signalNumber and waits for it to end. A tool that does not print
 * the marker within a minute (scaled) is sent the signal then, so the run ends either way.
 */
ToolRun runToolAndSignal(const std::vector<std::string>& arguments, const std::string& marker,
                         int signalNumber);

/** The whole text of a file (empty for one that cannot be read). */
std::string readFile(const std::string& path);

/** The names of the files in a directory (none for one that cannot be read). */
std::set<std::string> filesIn(const std::string& directory);

/** A fresh temporary directory, removed with its files by the destructor. */
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /** path/name. */
    std::string file(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

/**
 * The arguments of a capture that asks for frames as fast as the virtual camera makes them: six
 * frames, the deadline for silence (the tool's default 5 s) scaled for slow builds, then extra.
 */
inline std::vector<std::string> captureArgs(std::vector<std::string> extra,
                                            double timeoutSeconds = 5) {
    std::vector<std::string> args = {"capture",
                                     "--frame-rate",
                                     "0",
                                     "--frames",
                                     "6",
                                     "--timeout",
                                     camdev34::test::scaledSeconds(timeoutSeconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

/** The run's standard output as JSON (discarded when it is not). */
inline nlohmann::json reportOf(const ToolRun& run) {
    return nlohmann::json::parse(run.out, nullptr, false);
}

/** The check of that name in a JSON report, or nullptr. */
inline const nlohmann::json* checkNamed(const nlohmann::json& report, const std::string& name) {
    if (!report.is_object() || !report.contains("checks")) {
        return nullptr;
    }
    for (const nlohmann::json& check : report.at("checks")) {
        if (check.at("name") == name) {
            return &check;
        }
    }
    return nullptr;
}

/** The names of the checks of a JSON report that did not pass. */
inline std::vector<std::string> failedChecks(const nlohmann::json& report) {
    std::vector<std::string> names;
    if (!report.is_object()) {
        return names;
    }
    for (const nlohmann::json& check : report.value("checks", nlohmann::json::array())) {
        if (!check.at("passed").get<bool>()) {
            names.push_back(check.at("name"));
        }
    }
    return names;
}

}  // namespace camhal::test
