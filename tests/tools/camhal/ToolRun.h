// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <utility>
#include <vector>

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

}  // namespace camhal::test
