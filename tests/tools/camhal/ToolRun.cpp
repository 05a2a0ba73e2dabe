// SPDX-License-Identifier: Apache-2.0
#include "tests/tools/camhal/ToolRun.h"

#include "tests/support/Emulation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace camhal::test {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TempDir::TempDir() {
    char pattern[] = "/tmp/camhal_test_XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        path = pattern;
    }
}

TempDir::~TempDir() {
    DIR* dir = opendir(path.c_str());
    if (dir != nullptr) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                unlink(file(name).c_str());
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment) {
    TempDir dir;
    std::string outPath = dir.file("out");
    std::string errPath = dir.file("err");
    ToolRun run;
    pid_t pid = fork();
    if (pid < 0) {
        return run;
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) {
            _exit(127);
        }
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const std::string& variable : environment) {
            putenv(const_cast<char*>(variable.c_str()));
        }
        // Under a user-mode emulator the tool, built for the emulated machine, runs under the
        // same emulator: the host cannot start it on its own.
        const char* emulator = camdev34::test::emulatorName();
        std::vector<char*> argv;
        if (emulator != nullptr) {
            argv.push_back(const_cast<char*>(emulator));
        }
        argv.push_back(const_cast<char*>(CAMHAL_TOOL));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

}  // namespace camhal::test
