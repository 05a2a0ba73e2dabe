// SPDX-License-Identifier: Apache-2.0
// A 32-bit program's readdir fails on a file system with 64-bit inode numbers unless it uses the
// 64-bit interface, which this asks of the C library before any of its headers is read.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "tests/tools/camhal/ToolRun.h"

#include "tests/support/Emulation.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace camhal::test {
// Runs the camhal executable as a child process and gathers its exit status and what it prints.
// Both ways of running it make a TempDir, let startTool fork and exec, close the parent's copies
// of the output descriptors, and reap the child with exitStatusOf before reading its files back.
// runTool sends both outputs to files, while runToolAndSignal takes standard output through a pipe
// to see a marker as soon as it is printed. A failed fork leaves the exit status at -1, and a
// failed exec gives 127.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.insert(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// mkdtemp writes the final name into its argument, hence the writable array. When it fails path
// stays empty, and the destructor finds nothing to remove.
TempDir::TempDir() {
    char pattern[] = "/tmp/camhal_test_XXXXXX";
    if (mkdtemp(pattern) != nullptr) {
        path = pattern;
    }
}

// rmdir takes only an empty directory, so the files go first. A subdirectory would not be unlinked
// and would keep the directory in place.
TempDir::~TempDir() {
    for (const std::string& name : filesIn(path)) {
        unlink(file(name).c_str());
    }
    rmdir(path.c_str());
}

namespace {

// Starts the tool with standard input closed and its output going to out and err.
pid_t startTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int out, int err) {
    // The parent returns here with the child's pid, or -1. All that follows runs in the child,
    // which leaves by exec or _exit and so never returns into the test.
    pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || out < 0 || err < 0) {
        // _exit skips the exit handlers and unflushed stdio buffers inherited from the test
        // process, which exit would run and write a second time.
        _exit(127);
    }
    // The copies dup2 makes stay open across exec, while out and err themselves were opened
    // close-on-exec.
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const std::string& variable : environment) {
        // putenv keeps the pointer instead of copying, so the strings must live until exec; the
        // caller's vector sees to that.
        putenv(const_cast<char*>(variable.c_str()));
    }
    // Under a user-mode emulator the tool, built for the emulated machine, runs under the same
    // emulator: the host cannot start it on its own.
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

// Reaps the child. One ended by a signal has no exit status and gives -1.
int exitStatusOf(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment) {
    TempDir dir;
    std::string outPath = dir.file("out");
    std::string errPath = dir.file("err");
    ToolRun run;
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = startTool(arguments, environment, out, err);
    for (int fd : {out, err}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (pid < 0) {
        return run;
    }
    // Waiting comes first, as the files are whole only once the tool has ended.
    run.exitStatus = exitStatusOf(pid);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

ToolRun runToolAndSignal(const std::vector<std::string>& arguments, const std::string& marker,
                         int signalNumber) {
    TempDir dir;
    std::string errPath = dir.file("err");
    ToolRun run;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return run;
    }
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = startTool(arguments, {}, pipeFds[1], err);
    // While the parent holds a write end, read never reports the end of the output and the loop
    // below would not finish.
    close(pipeFds[1]);
    if (err >= 0) {
        close(err);
    }
    if (pid < 0) {
        close(pipeFds[0]);
        return run;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + camdev34::test::scaled(std::chrono::seconds(60));
    bool signalled = false;
    for (;;) {
        // Searches all the text so far, so a marker split between two reads is still found.
        if (!signalled && (run.out.find(marker) != std::string::npos ||
                           std::chrono::steady_clock::now() > deadline)) {
            kill(pid, signalNumber);
            signalled = true;
        }
        pollfd ready = {pipeFds[0], POLLIN, 0};
        // Until the signal is sent, poll wakes every 100 ms so that the deadline is noticed even
        // if the tool prints nothing. After that it waits for output or its end.
        if (poll(&ready, 1, signalled ? -1 : 100) < 0 && errno != EINTR) {
            break;
        }
        // Covers a timeout and an interrupted poll alike, as revents starts at 0.
        if (ready.revents == 0) {
            continue;
        }
        char chunk[4096];
        ssize_t n = read(pipeFds[0], chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        run.out.append(chunk, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    // The output ended before the marker came. The child is not reaped yet, so pid still belongs
    // to it.
    if (!signalled) {
        kill(pid, signalNumber);
    }
    run.exitStatus = exitStatusOf(pid);
    run.err = readFile(errPath);
    return run;
}

}  // namespace camhal::test
