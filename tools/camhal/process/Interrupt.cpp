// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/process/Interrupt.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace camhal {
namespace {

volatile std::sig_atomic_t gRequested = 0;
// Lock-free, so that the handler may read it.
std::atomic<pid_t> gChild{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the child");

void onSignal(int) {
    gRequested = 1;
    const pid_t child = gChild.load();
    if (child > 0) {
        kill(child, SIGINT);
    }
}

}  // namespace

void Interrupt::enable() {
    gRequested = 0;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits start again: the capture loop looks at the flag between requests.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupt::requested() {
    return gRequested != 0;
}

void Interrupt::forwardTo(pid_t child) {
    gChild.store(child);
}

}  // namespace camhal
