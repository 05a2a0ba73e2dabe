// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/camhal/report/Check.h"
#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {

/** Request-to-final-result times in milliseconds (all 0 when no frame completed). */
struct LatencyStats {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

/**
 * What one capture run did, as numbers a person reads at a glance, and the verdict of the checks
 * a framework relies on. Printed as text or JSON.
 */
struct Report {
    std::string cameraId;
    std::vector<std::string> streams;
    uint32_t batchSize = 1;

    size_t framesRequested = 0;
    size_t framesCompleted = 0;
    size_t shutters = 0;
    size_t partialResults = 0;
    size_t physicalMetadataEntries = 0;
    uint64_t resultBytesThroughQueue = 0;
    uint64_t resultBytesInline = 0;
    uint64_t settingsBytesThroughQueue = 0;
    uint64_t settingsBytesInline = 0;
    /** Result metadata the tool could not read from the queue. */
    size_t metadataLost = 0;
    /** Error notifications by kind name ("buffer", "request", ...). */
    std::map<std::string, size_t> errors;
    /** What the library dropped or refused, by reason. */
    std::map<std::string, size_t> dropped;
    size_t buffersSent = 0;
    size_t buffersReturned = 0;
    size_t buffersInError = 0;
    LatencyStats latency;
    double framesPerSecond = 0;

    std::vector<Check> checks;
    /** What the run wrote besides the report ("snapshot FILE: frame N of stream S", ...). */
    std::vector<std::string> outputs;

    /** Counts one event (the frame rules are the caller's). */
    void count(const CaptureEvent& event);

    /** Appends a check. */
    void addCheck(const std::string& name, Outcome outcome, const std::string& detail = "");
    /** Appends a check that held or failed with detail. */
    void addCheck(const std::string& name, bool passed, const std::string& detail = "");
    /** The check of that name, or nullptr. */
    const Check* findCheck(const std::string& name) const;

    /** True when every check held (and there is at least one): a pass means every rule was
     * checked. */
    bool passed() const;

    /** The summary and verdict as lines of text for a terminal. */
    std::string summaryText() const;

    /** The same as a JSON document. */
    std::string toJson() const;
};

/** Median, 99th percentile (nearest rank) and maximum of the times, in milliseconds. */
LatencyStats latencyStats(std::vector<int64_t> latenciesNs);

}  // namespace camhal
