// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

namespace camhal {

/**
 * SIGINT and SIGTERM as a request to stop, for a capture that runs until interrupted: once
 * enabled, either signal sets a flag that the capture loop reads between requests (then it
 * flushes, closes and reports as a counted run does) instead of ending the process. In the
 * parent of a session process the signal is passed on to that child, which stops the same way,
 * while the parent waits for its report. Process-wide; the handlers only set the flag and pass
 * the signal on, which is all a signal handler may do.
 */
class Interrupt {
public:
    /** Installs the handlers (again after a fork, harmlessly) and clears the flag. */
    static void enable();
    /** True once SIGINT or SIGTERM arrived since enable(). */
    [[nodiscard]] static bool requested();
    /** The process the signals are passed on to (0: none). */
    static void forwardTo(pid_t child);
};

}  // namespace camhal
