// SPDX-License-Identifier: Apache-2.0
#include "tests/support/TraceCapture.h"

#include <cutils/trace.h>

#include <atomic>

namespace camdev34::test {
namespace {

// The tags the trace calls see as enabled. Debian's libcutils answers them from
// a shared-memory property area that a host never sets up, so this program
// answers them itself (see atrace_get_enabled_tags below).
std::atomic<uint64_t> enabledTagsForTest{0};

std::mutex& activeMutex() {
    static std::mutex mutex;
    return mutex;
}

TraceCapture*& activeCapture() {
    static TraceCapture* capture = nullptr;
    return capture;
}

void recordEvent(const std::string& event) {
    std::lock_guard<std::mutex> lock(activeMutex());
    if (activeCapture() != nullptr) {
        activeCapture()->record(event);
    }
}

}  // namespace

TraceCapture::TraceCapture(uint64_t enabledTags) {
    {
        std::lock_guard<std::mutex> lock(activeMutex());
        activeCapture() = this;
    }
    savedTags = enabledTagsForTest.exchange(enabledTags);
}

TraceCapture::~TraceCapture() {
    enabledTagsForTest.store(savedTags);
    std::lock_guard<std::mutex> lock(activeMutex());
    activeCapture() = nullptr;
}

std::vector<std::string> TraceCapture::events() const {
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

std::vector<std::string> TraceCapture::labels() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> result;
    for (const std::string& event : recorded) {
        if (event.rfind("B:", 0) == 0) {
            result.push_back(event.substr(2));
        }
    }
    return result;
}

int TraceCapture::openSections() const {
    std::lock_guard<std::mutex> lock(mutex);
    int open = 0;
    for (const std::string& event : recorded) {
        open += event == "E" ? -1 : 1;
    }
    return open;
}

void TraceCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

void TraceCapture::setEnabledTags(uint64_t tags) {
    enabledTagsForTest.store(tags);
}

void TraceCapture::record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(event);
}

}  // namespace camdev34::test

// Replace libcutils' tag query and trace bodies for the whole test program.
extern "C" void atrace_init() {}

extern "C" uint64_t atrace_get_enabled_tags() {
    return camdev34::test::enabledTagsForTest.load();
}

extern "C" void atrace_begin_body(const char* name) {
    camdev34::test::recordEvent(std::string("B:") + (name != nullptr ? name : ""));
}

extern "C" void atrace_end_body() {
    camdev34::test::recordEvent("E");
}
