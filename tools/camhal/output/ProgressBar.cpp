// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/ProgressBar.h"

#include <unistd.h>

#include <string>

#include "tools/camhal/output/TraceWriter.h"

namespace camhal {
namespace {

constexpr int64_t kQuietNs = 1000000000;  // runs shorter than this show no bar
constexpr size_t kLineWidth = 60;

}  // namespace

// Whether fd is a terminal is asked once, here, and the quiet period counts from construction, so
// the bar is best made just before the run.
ProgressBar::ProgressBar(int fd, bool echoLogs)
    : fd(fd), terminal(isatty(fd) == 1), echoLogs(echoLogs), startNs(monotonicNowNs()) {}

ProgressBar::~ProgressBar() {
    clear();
}

// For 5 of 10 in 60 columns, the counts take 12, the brackets 2, and 23 of the remaining 46 cells
// are filled. A width too small for the counts gives an empty bar instead of wrapping the unsigned
// subtraction.
std::string ProgressBar::render(size_t done, size_t total, size_t width) {
    if (total == 0) {
        return std::to_string(done) + " frames";
    }
    std::string counts = " " + std::to_string(done) + "/" + std::to_string(total) + " frames";
    size_t barWidth = width > counts.size() + 2 ? width - counts.size() - 2 : 0;
    // The min keeps barWidth - filled from wrapping when done exceeds total.
    size_t filled = total > 0 ? std::min(barWidth, barWidth * done / total) : 0;
    return "[" + std::string(filled, '#') + std::string(barWidth - filled, ' ') + "]" + counts;
}

// Expects the caller to hold lock. A write may take only part of the text, so the loop resumes at
// the first unsent byte.
void ProgressBar::writeText(const std::string& text, int to) {
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(to, text.data() + written, text.size() - written);
        if (n <= 0) {
            return;
        }
        written += static_cast<size_t>(n);
    }
}

void ProgressBar::stage(const std::string&) {}

void ProgressBar::progress(size_t done, size_t total, uint32_t) {
    std::lock_guard<std::mutex> guard(lock);
    if (!terminal || monotonicNowNs() - startNs < kQuietNs) {
        return;
    }
    // No newline is written, so the cursor stays on the bar's line and the next return draws over
    // it.
    writeText("\r" + render(done, total, kLineWidth));
    drawn = true;
}

void ProgressBar::log(const std::string& line) {
    if (!echoLogs) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock);
    writeText((drawn ? "\r\033[K" : "") + line + "\n");
}

void ProgressBar::print(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    // The bar goes before the text because the two may share a terminal line; the next progress
    // call draws it again.
    if (drawn) {
        writeText("\r\033[K");
        drawn = false;
    }
    writeText(text + "\n", STDOUT_FILENO);
}

void ProgressBar::clear() {
    std::lock_guard<std::mutex> guard(lock);
    if (drawn) {
        writeText("\r\033[K");
        drawn = false;
    }
}

}  // namespace camhal
