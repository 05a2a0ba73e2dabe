// SPDX-License-Identifier: Apache-2.0
#include "tests/support/LogCapture.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace camdev34::test {
namespace {

// Collects what the program logs and hands it to the tests. __android_log_print formats a line and
// passes it to each LogCapture registered at that moment; the constructor registers a capture and
// the destructor removes it. This mutex guards the list of captures, while each capture's own
// mutex guards its lines. Logging takes the list mutex first and the capture's second, so code
// holding a capture's mutex must not log.
std::mutex& activeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<LogCapture*>& activeCaptures() {
    static std::vector<LogCapture*> captures;
    return captures;
}

// The environment is read once, on the first logged line, so later changes have no effect. Only
// the first character is tested.
bool echoToStderr() {
    static const bool echo = [] {
        const char* value = getenv("CAMDEV34_TEST_LOG");
        return value != nullptr && value[0] == '1';
    }();
    return echo;
}

}  // namespace

LogCapture::LogCapture() {
    std::lock_guard<std::mutex> lock(activeMutex());
    activeCaptures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard<std::mutex> lock(activeMutex());
    auto& captures = activeCaptures();
    // Removal waits for the list mutex, so a line being delivered on another thread is finished
    // before the capture is destroyed.
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

// Returns a copy, which stays valid while other threads keep logging.
std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<LogLine> LogCapture::linesWithTag(const std::string& tag) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<LogLine> result;
    for (const LogLine& line : recorded) {
        if (line.tag == tag) {
            result.push_back(line);
        }
    }
    return result;
}

size_t LogCapture::count(int priority, const std::string& tag, const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex);
    return std::count_if(recorded.begin(), recorded.end(), [&](const LogLine& line) {
        return line.priority == priority && line.tag == tag && line.text == text;
    });
}

bool LogCapture::containsText(const std::string& tag, const std::string& fragment) const {
    std::lock_guard<std::mutex> lock(mutex);
    return std::any_of(recorded.begin(), recorded.end(), [&](const LogLine& line) {
        return line.tag == tag && line.text.find(fragment) != std::string::npos;
    });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

void LogCapture::record(const LogLine& line) {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(line);
}

std::vector<std::string> errorTexts(const LogCapture& logs, const std::string& tag) {
    std::vector<std::string> texts;
    for (const LogLine& line : logs.linesWithTag(tag)) {
        texts.push_back(std::to_string(line.priority) + " " + line.text);
    }
    return texts;
}

}  // namespace camdev34::test

// Replaces liblog's entry for the whole test program: the code under test
// (and libutils) resolve __android_log_print to this definition.
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    // vsnprintf cuts longer messages to 4095 characters plus the terminator.
    char buffer[4096];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buffer, sizeof(buffer), fmt, args);
    va_end(args);

    // A null tag is stored as an empty string, since std::string cannot be built from null.
    camdev34::test::LogLine line{prio, tag != nullptr ? tag : "", buffer};
    if (camdev34::test::echoToStderr()) {
        fprintf(stderr, "log %d %s: %s\n", prio, line.tag.c_str(), buffer);
    }
    std::lock_guard<std::mutex> lock(camdev34::test::activeMutex());
    // Captures may overlap; each live one gets its own copy of the line.
    for (camdev34::test::LogCapture* capture : camdev34::test::activeCaptures()) {
        capture->record(line);
    }
    return 1;
}
