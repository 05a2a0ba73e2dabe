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
    [[nodiscard]] bool passed() const;

    /** The summary and verdict as lines of text for a terminal. */
    std::string summaryText() const;

    /** The same as a JSON document. */
    std::string toJson() const;
};

/**
 * Request-to-final-result times of any number of frames, in a histogram whose size does not
 * grow with them: from it the median, the 99th percentile (nearest rank) and the maximum. Times
 * under 2048 ns are exact; above, a time falls in a bucket 1/1024 of its power of two wide, and
 * a quantile is its bucket's middle, so it is off by at most 1/2048 of itself (0.05 ms at 100
 * ms, less than the 0.1 ms the summary prints). The maximum is exact. Times of 2^40 ns (18
 * minutes) and more count as the largest bucket.
 */
class LatencyHistogram {
public:
    /** Largest relative error of a quantile. */
    static constexpr double kRelativeError = 1.0 / 2048;

    /** Counts one time (a negative one as 0). */
    void add(int64_t latencyNs);
    /** Times counted. */
    uint64_t count() const { return total; }
    /** Median, 99th percentile and maximum in milliseconds (all 0 when nothing was counted). */
    LatencyStats stats() const;

private:
    static constexpr int kSubBucketBits = 10;
    static constexpr size_t kSubBuckets = size_t{1} << kSubBucketBits;
    static constexpr int kTopBits = 40;
    static_assert(kRelativeError * 2 * kSubBuckets == 1.0,
                  "a bucket's middle is half its width off");

    /** The time at rank (1 for the smallest), as its bucket's middle within the times seen. */
    double valueAt(uint64_t rank) const;

    // Block 0 counts times under 2 * kSubBuckets ns one by one; block b > 0 counts the times
    // of [kSubBuckets << b, kSubBuckets << (b + 1)) in kSubBuckets buckets 2^b ns wide. A block
    // is allocated when a time first falls in it: a run's times span a few.
    std::vector<std::vector<uint64_t>> blocks;
    uint64_t total = 0;
    int64_t minNs = 0;
    int64_t maxNs = 0;
};

}  // namespace camhal
