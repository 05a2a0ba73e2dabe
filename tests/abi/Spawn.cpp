// SPDX-License-Identifier: Apache-2.0
#include "tests/abi/Spawn.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace camdev34::test::abi {

// Starts a child with fork and execvp and folds its waitpid status into one int; runPeer just
// joins a peer's command line, verb and arguments and hands them on. The pointers given to execvp
// point into argv's strings, which stay alive because the parent waits here.
int runCommand(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return 127;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // fork rather than posix_spawn: qemu-user hosts fork, but not every
    // clone flag a spawn implementation may use.
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        execvp(args[0], args.data());
        // _exit, not exit: a failed exec must not run the parent's exit handlers or flush its
        // copied stdio buffers a second time.
        _exit(127);
    }
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int runPeer(const std::vector<std::string>& peer, const std::string& verb,
            const std::vector<std::string>& args) {
    std::vector<std::string> command = peer;
    command.push_back(verb);
    command.insert(command.end(), args.begin(), args.end());
    return runCommand(command);
}

}  // namespace camdev34::test::abi
