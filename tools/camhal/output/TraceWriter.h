// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {

/**
 * A timeline of one capture session in the Chrome trace event format (chrome://tracing,
 * Perfetto): each request as an asynchronous span from the request to its final result, shutters,
 * partial results and errors as instants, and the library's own trace sections as duration
 * events on the threads that opened them.
 *
 * Events go to the file as they are added, so that what the writer holds does not grow with the
 * run; those added before the file is opened wait in memory, so it is opened before the frames
 * begin. finish() ends the document. Library sections reach the writer installed with install(),
 * through the cutils trace entry points that the tool defines (LibraryHooks.cpp). Thread-safe.
 */
class TraceWriter {
public:
    TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    /** Uninstalls the writer if it is the installed one, and closes its file. */
    ~TraceWriter();

    /** Makes this the writer that library trace sections go to (null: none). */
    static void install(TraceWriter* writer);
    /** True while a writer is installed: the cutils entry points then report the camera tag as
     * enabled. */
    [[nodiscard]] static bool installed();
    /** Opens a library section on the calling thread, in the installed writer (if any). */
    static void librarySectionBegin(const char* name);
    /** Closes the calling thread's innermost library section, in the installed writer. */
    static void librarySectionEnd();

    /**
     * Starts the trace in a new file at path (replacing what is there) with the events added so
     * far. True on success; otherwise *error names the path and reason, and events are dropped
     * until finish() fails the same way. Call once.
     */
    [[nodiscard]] bool open(const std::string& path, std::string* error);

    /** Adds one event of the session: a request opens its frame's span, which a withdrawal or
     * the frame's final result (finalResult: the event completed its frame) closes. */
    void addCaptureEvent(const CaptureEvent& event, bool finalResult);

    /** Opens and closes a section at a monotonic time in nanoseconds, on thread tid. */
    void sectionBegin(const std::string& name, int64_t timeNs, int64_t tid);
    void sectionEnd(int64_t timeNs, int64_t tid);

    /**
     * Ends the document and closes the file; nothing is added after. True when the whole trace
     * was written; otherwise *error names the path and reason.
     */
    [[nodiscard]] bool finish(std::string* error);

private:
    /** Writes one event (args: a JSON object, or null). */
    void write(const std::string& name, const char* category, char phase, int64_t timeNs,
               int64_t tid, int64_t id, const nlohmann::json& args);
    void writeText(const std::string& text);

    std::mutex lock;
    // Events added before open, one a line.
    std::string waiting;
    bool opened = false;
    std::FILE* file = nullptr;
    std::string path;
    // The first failure, worded for the check; empty while all is well.
    std::string failure;
    bool finished = false;
    int64_t originNs;
    int64_t pid;
};

/** Nanoseconds of the monotonic clock every event of the tool is stamped with. */
int64_t monotonicNowNs();

}  // namespace camhal
