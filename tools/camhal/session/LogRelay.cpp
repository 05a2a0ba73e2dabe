// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/LogRelay.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

namespace camhal {
namespace {

// Formats log lines and passes them to the current listener, or to standard error when there is
// none and the line is severe enough, with one lock ordering deliveries and listener changes.
std::atomic<Reporter*> gListener{nullptr};
std::mutex gRelayLock;

constexpr int kErrorPriority = 6;

char priorityLetter(int priority) {
    // Indexed by priority: 3 gives 'D', 6 gives 'E'.
    static const char kLetters[] = "??VDIWEF";
    return priority >= 2 && priority <= 7 ? kLetters[priority] : '?';
}

}  // namespace

void setLogListener(Reporter* listener) {
    // Waits for a delivery in progress, so the previous listener gets no line after this returns.
    std::lock_guard<std::mutex> guard(gRelayLock);
    gListener.store(listener);
}

void relayLog(int priority, const char* tag, const std::string& text) {
    std::string line =
        std::string(1, priorityLetter(priority)) + "/" + (tag != nullptr ? tag : "") + ": " + text;
    // Held across listener->log, which must therefore not call relayLog on the same thread.
    std::lock_guard<std::mutex> guard(gRelayLock);
    Reporter* listener = gListener.load();
    if (listener != nullptr) {
        listener->log(line);
    } else if (priority >= kErrorPriority) {
        line += "\n";
        ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    }
}

}  // namespace camhal
