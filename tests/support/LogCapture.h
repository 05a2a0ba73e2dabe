// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace camdev34::test {

/** Priorities as LogLine::priority holds them: ANDROID_LOG_ERROR and ANDROID_LOG_INFO. */
constexpr int kErrorPriority = 6;
constexpr int kInfoPriority = 4;

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

/**
 * Records every line written through __android_log_print while it is alive.
 * The test support library defines that symbol, so lines of the code under
 * test land here instead of in the platform log. Thread-safe. Set the
 * environment variable CAMDEV34_TEST_LOG=1 to also echo every line to stderr.
 */
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /** Every line recorded so far, in order. */
    std::vector<LogLine> lines() const;
    /** The lines written under tag. */
    std::vector<LogLine> linesWithTag(const std::string& tag) const;
    /** How many lines equal (priority, tag, text) exactly. */
    size_t count(int priority, const std::string& tag, const std::string& text) const;
    /** True when some line has this tag and contains the fragment. */
    bool containsText(const std::string& tag, const std::string& fragment) const;
    /** Forgets the lines recorded so far. */
    void clear();

    void record(const LogLine& line);

private:
    mutable std::mutex mutex;
    std::vector<LogLine> recorded;
};

/**
 * The lines written under tag, each as its priority and text ("6 text"), in
 * order: a whole log to compare at once, levels included.
 */
std::vector<std::string> errorTexts(const LogCapture& logs, const std::string& tag);

}  // namespace camdev34::test
