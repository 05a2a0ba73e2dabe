// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace camdev34::test::abi {

/**
 * Runs argv (argv[0] looked up in PATH) as a child process that inherits every descriptor not
 * marked close-on-exec, and waits for it. Returns its exit status; 127 when it could not be
 * started, 128 + the signal when a signal ended it, -1 when it could not be forked or waited for.
 */
int runCommand(const std::vector<std::string>& argv);

/** Runs peer (a peer program's command line) with verb and args after it, as runCommand does. */
int runPeer(const std::vector<std::string>& peer, const std::string& verb,
            const std::vector<std::string>& args);

}  // namespace camdev34::test::abi
