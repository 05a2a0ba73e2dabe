// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <mutex>

#include "tools/camhal/process/Reporter.h"

namespace camhal {

/**
 * A one-line progress bar on a terminal. It appears only when the descriptor is a terminal and
 * the run has lasted more than a second, so short runs and redirected output show nothing of it.
 * Log lines are echoed above the bar when echoLogs is set. With no total (a run until
 * interrupted) the bar shows the count alone.
 */
class ProgressBar : public Reporter {
public:
    /** Draws on fd (standard error, as a rule). */
    ProgressBar(int fd, bool echoLogs);
    /** Clears the bar if one is shown. */
    ~ProgressBar() override;

    void stage(const std::string& name) override;
    void progress(size_t done, size_t total, uint32_t lastFrame) override;
    void log(const std::string& line) override;
    /** Writes the lines to standard output, the bar cleared first when both are the terminal. */
    void print(const std::string& text) override;

    /** Removes the bar from the terminal, if drawn. */
    void clear();

    /** The bar's text for done of total frames in a line of width columns. */
    static std::string render(size_t done, size_t total, size_t width);

private:
    /** Writes all of text to the descriptor to (the bar's own by default). */
    void writeText(const std::string& text) { writeText(text, fd); }
    void writeText(const std::string& text, int to);

    int fd;
    bool terminal;
    bool echoLogs;
    int64_t startNs;
    bool drawn = false;
    std::mutex lock;
};

}  // namespace camhal
