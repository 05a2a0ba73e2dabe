// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/TraceWriter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace camhal {
namespace {

using nlohmann::json;

// Read and replaced by the static functions, which may run on any thread. The hooks hold
// gInstallLock and then take the writer's own lock, so code that holds a writer's lock must not
// take gInstallLock, or the two orders could deadlock.
std::atomic<TraceWriter*> gInstalled{nullptr};
// Guards the installed writer against being destroyed while a hook is inside it.
std::mutex gInstallLock;

int64_t currentTid() {
    return static_cast<int64_t>(syscall(SYS_gettid));
}

}  // namespace

// Only differences between these values mean anything: the steady clock has no fixed epoch, but it
// does not jump when the wall clock is set.
int64_t monotonicNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The construction time becomes zero on the timeline, so an event stamped earlier would get a
// negative time.
TraceWriter::TraceWriter() : originNs(monotonicNowNs()), pid(static_cast<int64_t>(getpid())) {}

TraceWriter::~TraceWriter() {
    {
        // Waits for a hook that is still inside this writer, and must come before the file is
        // closed. The comparison leaves another writer installed if it has since taken over.
        std::lock_guard<std::mutex> guard(gInstallLock);
        if (gInstalled.load() == this) {
            gInstalled.store(nullptr);
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
}

void TraceWriter::install(TraceWriter* writer) {
    std::lock_guard<std::mutex> guard(gInstallLock);
    gInstalled.store(writer);
}

bool TraceWriter::installed() {
    // Read without the lock, so the answer may be out of date at once; the hooks therefore load
    // the pointer again under the lock.
    return gInstalled.load() != nullptr;
}

void TraceWriter::librarySectionBegin(const char* name) {
    // Held through the call into the writer, not just the load, so that the destructor cannot
    // complete in between.
    std::lock_guard<std::mutex> guard(gInstallLock);
    TraceWriter* writer = gInstalled.load();
    if (writer != nullptr) {
        writer->sectionBegin(name != nullptr ? name : "", monotonicNowNs(), currentTid());
    }
}

void TraceWriter::librarySectionEnd() {
    std::lock_guard<std::mutex> guard(gInstallLock);
    TraceWriter* writer = gInstalled.load();
    if (writer != nullptr) {
        writer->sectionEnd(monotonicNowNs(), currentTid());
    }
}

bool TraceWriter::open(const std::string& where, std::string* error) {
    std::lock_guard<std::mutex> guard(lock);
    path = where;
    // Set before the file is tried, so that after a failed open later events are dropped by write
    // instead of piling up in waiting.
    opened = true;
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        failure = path + ": cannot be opened for writing";
        waiting.clear();
        *error = failure;
        return false;
    }
    // Events come a few at a time from many threads: they leave in large writes.
    std::setvbuf(file, nullptr, _IOFBF, size_t{1} << 16);
    // The session's own track (tid 0) is named first; every event follows on a line of its own.
    writeText("{\"traceEvents\":[\n" + json({{"name", "thread_name"},
                                             {"ph", "M"},
                                             {"pid", pid},
                                             {"tid", 0},
                                             {"args", {{"name", "capture session"}}}})
                                           .dump());
    // Each waiting event begins with a comma and a newline, so the text can follow the track's
    // name record as it is.
    writeText(waiting);
    // Swapping with an empty string releases the memory, which clear() need not do.
    std::string().swap(waiting);
    if (!failure.empty()) {
        *error = failure;
    }
    return failure.empty();
}

// Expects lock to be held. Before open the text is queued; afterwards it goes to the file until
// the first failure, whose wording is then kept for finish.
void TraceWriter::writeText(const std::string& text) {
    if (!opened) {
        waiting += text;
    } else if (file != nullptr && failure.empty() &&
               std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        failure = path + ": write failed";
    }
}

void TraceWriter::write(const std::string& name, const char* category, char phase, int64_t timeNs,
                        int64_t tid, int64_t id, const json& args) {
    if ((opened && file == nullptr) || finished) {
        return;
    }
    json event = {{"ph", std::string(1, phase)},
                  {"ts", static_cast<double>(timeNs - originNs) / 1000.0},
                  {"pid", pid},
                  {"tid", tid},
                  {"cat", category}};
    if (!name.empty()) {
        event["name"] = name;
    }
    // Callers pass -1 for events that need no id; frame 0 is a valid one.
    if (id >= 0) {
        event["id"] = id;
    }
    if (phase == 'i') {
        // Limits the instant's mark to its own thread's track.
        event["s"] = "t";
    }
    if (!args.is_null()) {
        event["args"] = args;
    }
    // The separator leads, which works because open has already written one record, and leaves no
    // trailing comma before the closing bracket.
    writeText(",\n" + event.dump());
}

void TraceWriter::sectionBegin(const std::string& name, int64_t timeNs, int64_t tid) {
    std::lock_guard<std::mutex> guard(lock);
    write(name, "library", 'B', timeNs, tid, -1, nullptr);
}

void TraceWriter::sectionEnd(int64_t timeNs, int64_t tid) {
    std::lock_guard<std::mutex> guard(lock);
    // An end event needs no name: viewers match it to the latest open section of the same tid, so
    // begin and end must come from the same thread.
    write("", "library", 'E', timeNs, tid, -1, nullptr);
}

void TraceWriter::addCaptureEvent(const CaptureEvent& event, bool finalResult) {
    std::lock_guard<std::mutex> guard(lock);
    // Session events go on a track of their own (tid 0) so they do not interleave with the
    // library's sections.
    const std::string frame = "frame " + std::to_string(event.frameNumber);
    switch (event.kind) {
        case EventKind::kRequest:
            // The 'b' here and the 'e' that closes the span are paired by category, id and name,
            // so all three must stay the same in both places.
            write(frame, "request", 'b', event.timeNs, 0, event.frameNumber,
                  {{"buffers", event.requestBuffers.size()}});
            break;
        case EventKind::kShutter:
            write("shutter " + frame, "shutter", 'i', event.timeNs, 0, -1,
                  {{"timestamp", event.shutterTimestamp}});
            break;
        case EventKind::kResult:
            write("result " + frame, "result", 'i', event.timeNs, 0, -1,
                  {{"partial", event.partialResult},
                   {"buffers", event.buffers.size()},
                   {"fmqBytes", event.fmqBytes},
                   {"inlineBytes", event.inlineBytes},
                   {"physical", event.physicalEntries}});
            break;
        case EventKind::kError:
            write(errorKindName(event.errorCode) + " error " + frame, "error", 'i', event.timeNs, 0,
                  -1, {{"stream", event.errorStreamId}});
            break;
        case EventKind::kDiagnostic:
            write(event.what + " dropped " + frame, "dropped", 'i', event.timeNs, 0, -1,
                  {{"reason", event.reason}, {"stream", event.errorStreamId}});
            break;
        case EventKind::kWithdrawn:
            // The request's span ends where the session refused it.
            write(frame, "request", 'e', event.timeNs, 0, event.frameNumber, nullptr);
            break;
    }
    // Comes after the switch so that the event which completes the frame is recorded before its
    // span is closed.
    if (finalResult) {
        write(frame, "request", 'e', event.timeNs, 0, event.frameNumber, nullptr);
    }
}

bool TraceWriter::finish(std::string* error) {
    std::lock_guard<std::mutex> guard(lock);
    if (!opened) {
        failure = "the trace was never opened";
    }
    // A second call skips this block and reports the first outcome again.
    if (file != nullptr && !finished) {
        writeText("\n],\"displayTimeUnit\":\"ms\"}\n");
        // Closing flushes the buffer, so a full disk may show up only here; an earlier failure
        // keeps its wording.
        if (std::fclose(file) != 0 && failure.empty()) {
            failure = path + ": write failed";
        }
        // Keeps the destructor from closing the file a second time.
        file = nullptr;
    }
    finished = true;
    if (!failure.empty()) {
        *error = failure;
        return false;
    }
    return true;
}

}  // namespace camhal
