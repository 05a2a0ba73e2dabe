// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {

/**
 * A timeline of one capture session in the Chrome trace event format (chrome://tracing,
 * Perfetto): each request as an asynchronous span from the request to its final result, shutters,
 * partial results and errors as instants, and the library's own trace sections as duration
 * events on the threads that opened them.
 *
 * Library sections reach the writer installed with install(), through the cutils trace entry
 * points that the tool defines (LibraryTraceHooks.cpp). Thread-safe.
 */
class TraceWriter {
public:
    TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;
    /** Uninstalls the writer if it is the installed one. */
    ~TraceWriter();

    /** Makes this the writer that library trace sections go to (null: none). */
    static void install(TraceWriter* writer);
    /** True while a writer is installed: the cutils entry points then report the camera tag as
     * enabled. */
    static bool installed();
    /** Opens a library section on the calling thread, in the installed writer (if any). */
    static void librarySectionBegin(const char* name);
    /** Closes the calling thread's innermost library section, in the installed writer. */
    static void librarySectionEnd();

    /** Adds the session's requests (each spanning to its final result), shutters, results and
     * errors. */
    void addCaptureEvents(const std::vector<CaptureEvent>& events, uint32_t partialResultCount);

    /** Opens and closes a section at a monotonic time in nanoseconds, on thread tid. */
    void sectionBegin(const std::string& name, int64_t timeNs, int64_t tid);
    void sectionEnd(int64_t timeNs, int64_t tid);

    /** The whole trace as a JSON document. */
    std::string toJson() const;

    /** Writes toJson() to path. True on success; otherwise *error names the path and reason. */
    bool write(const std::string& path, std::string* error) const;

private:
    struct Entry {
        std::string name;
        std::string category;
        char phase;
        int64_t timeNs;
        int64_t tid;
        int64_t id;        // async spans: the frame number; -1 otherwise
        std::string args;  // a JSON object, or empty
    };

    mutable std::mutex lock;
    std::vector<Entry> entries;
    int64_t originNs;
};

/** Nanoseconds of the monotonic clock every event of the tool is stamped with. */
int64_t monotonicNowNs();

}  // namespace camhal
