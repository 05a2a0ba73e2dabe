// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "tools/camhal/process/Reporter.h"

namespace camhal {

/** Sends the log lines of the library and the HAL to listener from now on (null: stop). */
void setLogListener(Reporter* listener);

/** Routes the log lines to a listener for its scope, and stops routing them when it ends. */
class ScopedLogListener {
public:
    explicit ScopedLogListener(Reporter* listener) { setLogListener(listener); }
    ~ScopedLogListener() { setLogListener(nullptr); }
    ScopedLogListener(const ScopedLogListener&) = delete;
    ScopedLogListener& operator=(const ScopedLogListener&) = delete;
};

/**
 * Takes one log line. With a listener it goes there as "P/tag: text" (P one of V D I W E F);
 * without one, lines of error priority and above are written to standard error and the rest are
 * dropped.
 */
void relayLog(int priority, const char* tag, const std::string& text);

}  // namespace camhal
