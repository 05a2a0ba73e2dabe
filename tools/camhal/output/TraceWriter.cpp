// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/TraceWriter.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tools/camhal/checks/FrameTracker.h"

namespace camhal {
namespace {

using nlohmann::json;

std::atomic<TraceWriter*> gInstalled{nullptr};
// Guards the installed writer against being destroyed while a hook is inside it.
std::mutex gInstallLock;

int64_t currentTid() {
    return static_cast<int64_t>(syscall(SYS_gettid));
}

}  // namespace

int64_t monotonicNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TraceWriter::TraceWriter() : originNs(monotonicNowNs()) {}

TraceWriter::~TraceWriter() {
    std::lock_guard<std::mutex> guard(gInstallLock);
    if (gInstalled.load() == this) {
        gInstalled.store(nullptr);
    }
}

void TraceWriter::install(TraceWriter* writer) {
    std::lock_guard<std::mutex> guard(gInstallLock);
    gInstalled.store(writer);
}

bool TraceWriter::installed() {
    return gInstalled.load() != nullptr;
}

void TraceWriter::librarySectionBegin(const char* name) {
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

void TraceWriter::sectionBegin(const std::string& name, int64_t timeNs, int64_t tid) {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back({name, "library", 'B', timeNs, tid, -1, ""});
}

void TraceWriter::sectionEnd(int64_t timeNs, int64_t tid) {
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back({"", "library", 'E', timeNs, tid, -1, ""});
}

void TraceWriter::addCaptureEvents(const std::vector<CaptureEvent>& events,
                                   uint32_t partialResultCount) {
    std::lock_guard<std::mutex> guard(lock);
    // The tracker tells which event is a frame's final result, where its request span ends.
    FrameTracker tracker(partialResultCount);
    // Session events go on a track of their own (tid 0) so they do not interleave with the
    // library's sections.
    for (const CaptureEvent& event : events) {
        std::string frame = "frame " + std::to_string(event.frameNumber);
        switch (event.kind) {
            case EventKind::kRequest:
                entries.push_back({frame, "request", 'b', event.timeNs, 0, event.frameNumber,
                                   json({{"buffers", event.requestBuffers.size()}}).dump()});
                break;
            case EventKind::kShutter:
                entries.push_back({"shutter " + frame, "shutter", 'i', event.timeNs, 0, -1,
                                   json({{"timestamp", event.shutterTimestamp}}).dump()});
                break;
            case EventKind::kResult:
                entries.push_back({"result " + frame, "result", 'i', event.timeNs, 0, -1,
                                   json({{"partial", event.partialResult},
                                         {"buffers", event.buffers.size()},
                                         {"fmqBytes", event.fmqBytes},
                                         {"inlineBytes", event.inlineBytes},
                                         {"physical", event.physicalEntries}})
                                       .dump()});
                break;
            case EventKind::kError:
                entries.push_back({errorKindName(event.errorCode) + " error " + frame, "error", 'i',
                                   event.timeNs, 0, -1,
                                   json({{"stream", event.errorStreamId}}).dump()});
                break;
            case EventKind::kDiagnostic:
                entries.push_back(
                    {event.what + " dropped " + frame, "dropped", 'i', event.timeNs, 0, -1,
                     json({{"reason", event.reason}, {"stream", event.errorStreamId}}).dump()});
                break;
            case EventKind::kWithdrawn:
                // The request's span ends where the session refused it.
                entries.push_back({frame, "request", 'e', event.timeNs, 0, event.frameNumber, ""});
                break;
        }
        if (tracker.add(event)) {
            entries.push_back({frame, "request", 'e', event.timeNs, 0, event.frameNumber, ""});
        }
    }
}

std::string TraceWriter::toJson() const {
    std::lock_guard<std::mutex> guard(lock);
    json events = json::array();
    int64_t pid = static_cast<int64_t>(getpid());
    events.push_back({{"name", "thread_name"},
                      {"ph", "M"},
                      {"pid", pid},
                      {"tid", 0},
                      {"args", {{"name", "capture session"}}}});
    for (const Entry& entry : entries) {
        json event = {{"ph", std::string(1, entry.phase)},
                      {"ts", static_cast<double>(entry.timeNs - originNs) / 1000.0},
                      {"pid", pid},
                      {"tid", entry.tid},
                      {"cat", entry.category}};
        if (!entry.name.empty()) {
            event["name"] = entry.name;
        }
        if (entry.id >= 0) {
            event["id"] = entry.id;
        }
        if (entry.phase == 'i') {
            event["s"] = "t";
        }
        if (!entry.args.empty()) {
            event["args"] = json::parse(entry.args, nullptr, false);
        }
        events.push_back(std::move(event));
    }
    return json({{"traceEvents", events}, {"displayTimeUnit", "ms"}}).dump() + "\n";
}

bool TraceWriter::write(const std::string& path, std::string* error) const {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) {
        *error = path + ": cannot be opened for writing";
        return false;
    }
    out << toJson();
    out.close();
    if (!out) {
        *error = path + ": write failed";
        return false;
    }
    return true;
}

}  // namespace camhal
