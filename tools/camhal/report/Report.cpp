// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/report/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

namespace camhal {
namespace {

using nlohmann::json;

// Turns capture events into counts and latencies into a histogram, and prints the finished report
// as text or JSON. count() keeps the event counters as events arrive; completed frames, latency
// figures and frame rate are filled in by the caller before printing. The histogram stores only
// bucket counters and the extremes, and stats() finds its quantiles by walking the buckets up to a
// rank. Both printed forms take the verdict from passed(), so they agree.
double toMs(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

std::string fixed(double value, int digits) {
    char text[64];
    // snprintf cuts the text to the buffer and ends it with a zero, so a huge value is shortened
    // rather than written past the end.
    std::snprintf(text, sizeof(text), "%.*f", digits, value);
    return text;
}

std::string countsText(const std::map<std::string, size_t>& counts) {
    if (counts.empty()) {
        return "none";
    }
    std::string text;
    // The map iterates in key order, so the text does not depend on which kind came first: "buffer
    // 2, request 1".
    for (const auto& [kind, count] : counts) {
        text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    return text;
}

const char* mark(Outcome outcome) {
    switch (outcome) {
        case Outcome::kPassed:
            return "[ OK ] ";
        case Outcome::kFailed:
            return "[FAIL] ";
        case Outcome::kSkipped:
            return "[SKIP] ";
        case Outcome::kNotChecked:
            return "[ -- ] ";
    }
    return "[ -- ] ";
}

}  // namespace

void LatencyHistogram::add(int64_t latencyNs) {
    // The negative case is clamped before the cast, which would otherwise turn it into a huge
    // unsigned number. The upper clamp to 2^40 - 1 keeps the block number bounded.
    const uint64_t value = std::min<uint64_t>(
        static_cast<uint64_t>(std::max<int64_t>(latencyNs, 0)), (uint64_t{1} << kTopBits) - 1);
    size_t block = 0;
    size_t bucket = static_cast<size_t>(value);
    if (value >= 2 * kSubBuckets) {
        // The power of two below value sets the block; the bits below its top kSubBucketBits + 1
        // are what the bucket does not tell apart.
        const int top = 63 - __builtin_clzll(value);
        // For 5000 ns the top bit is 12 (4096), so the block is 2; 5000 >> 2 is 1250, and less
        // 1024 that is bucket 226, which holds 5000 to 5003.
        block = static_cast<size_t>(top - kSubBucketBits);
        bucket = static_cast<size_t>(value >> block) - kSubBuckets;
    }
    // Blocks skipped over stay empty vectors without counters. The largest clamped value has top
    // bit 39, so the block is at most 29.
    if (blocks.size() <= block) {
        blocks.resize(block + 1);
    }
    std::vector<uint64_t>& counts = blocks[block];
    if (counts.empty()) {
        // Block 0 is indexed by the time itself, 0 to 2047. In later blocks the leading bit is
        // implied by the block, so half as many buckets do.
        counts.resize(block == 0 ? 2 * kSubBuckets : kSubBuckets);
    }
    ++counts[bucket];
    // The extremes take the time as given, before the clamp, so a maximum beyond the last bucket
    // stays exact. The first time sets both, or the initial 0 would remain the minimum.
    minNs = total == 0 ? latencyNs : std::min(minNs, latencyNs);
    maxNs = total == 0 ? latencyNs : std::max(maxNs, latencyNs);
    ++total;
}

double LatencyHistogram::valueAt(uint64_t rank) const {
    uint64_t seen = 0;
    for (size_t block = 0; block < blocks.size(); ++block) {
        const std::vector<uint64_t>& counts = blocks[block];
        for (size_t bucket = 0; bucket < counts.size(); ++bucket) {
            // Buckets are visited in rising order of time, and the first to bring the running
            // total up to rank holds it. With counts 2, 0, 3, rank 3 lands in the third bucket.
            seen += counts[bucket];
            if (seen < rank) {
                continue;
            }
            double middle = static_cast<double>(bucket);
            if (block > 0) {
                // Bucket 226 of block 2 is 4 ns wide and starts at 1250 * 4 = 5000. It holds the
                // whole numbers 5000 to 5003, so its middle is 5001.5; hence width - 1.
                const double width = static_cast<double>(uint64_t{1} << block);
                middle = static_cast<double>(kSubBuckets + bucket) * width + (width - 1) / 2;
            }
            // The times seen bound every rank: the smallest and the largest are exact.
            return std::clamp(middle, static_cast<double>(std::max<int64_t>(minNs, 0)),
                              static_cast<double>(maxNs));
        }
    }
    // Reached when rank is above the number of times counted.
    return static_cast<double>(maxNs);
}

LatencyStats LatencyHistogram::stats() const {
    LatencyStats stats;
    if (total == 0) {
        return stats;
    }
    // Ranks start at 1: of 5 times the median is rank 3, of 4 it is the mean of ranks 2 and 3.
    stats.medianMs = total % 2 == 1 ? valueAt(total / 2 + 1) / 1e6
                                    : (valueAt(total / 2) / 1e6 + valueAt(total / 2 + 1) / 1e6) / 2;
    // Nearest rank: the smallest time that at least 99% of the frames do not exceed.
    const uint64_t rank = static_cast<uint64_t>(std::ceil(0.99 * static_cast<double>(total)));
    // 150 frames give 148.5, rounded up to rank 149. Below 100 frames the rank is the total
    // itself, so p99 comes from the largest time's bucket.
    stats.p99Ms = valueAt(std::max<uint64_t>(rank, 1)) / 1e6;
    stats.maxMs = toMs(maxNs);
    return stats;
}

void Report::count(const CaptureEvent& event) {
    switch (event.kind) {
        case EventKind::kRequest:
            ++framesRequested;
            buffersSent += event.requestBuffers.size();
            break;
        case EventKind::kWithdrawn:
            // A request the session did not take was counted when it went out.
            framesRequested -= framesRequested > 0 ? 1 : 0;
            break;
        case EventKind::kShutter:
            ++shutters;
            break;
        case EventKind::kResult:
            // A result can bring buffers without metadata, so only the partial result count
            // depends on this flag.
            if (event.hasMetadata) {
                ++partialResults;
            }
            physicalMetadataEntries += event.physicalEntries;
            resultBytesThroughQueue += event.fmqBytes;
            resultBytesInline += event.inlineBytes;
            metadataLost += event.metadataLost ? 1 : 0;
            buffersReturned += event.buffers.size();
            for (const ReturnedBuffer& buffer : event.buffers) {
                buffersInError += buffer.error ? 1 : 0;
            }
            break;
        case EventKind::kError:
            // operator[] starts an unseen kind at 0, so the map lists only kinds that occurred;
            // the same goes for the reasons in dropped.
            ++errors[errorKindName(event.errorCode)];
            break;
        case EventKind::kDiagnostic:
            ++dropped[event.reason];
            break;
    }
}

void Report::addCheck(const std::string& name, Outcome outcome, const std::string& detail) {
    // Detail given with a passed check is dropped, so a caller can hand over the failure text
    // without testing the outcome first.
    checks.push_back({name, outcome, outcome == Outcome::kPassed ? std::string() : detail});
}

void Report::addCheck(const std::string& name, bool passed, const std::string& detail) {
    addCheck(name, passed ? Outcome::kPassed : Outcome::kFailed, detail);
}

const Check* Report::findCheck(const std::string& name) const {
    for (const Check& check : checks) {
        if (check.name == name) {
            // Points into checks, so appending another check can leave it dangling. With duplicate
            // names the first one is found.
            return &check;
        }
    }
    return nullptr;
}

bool Report::passed() const {
    // all_of() is true for an empty list, hence the separate test. A skipped or unchecked entry
    // withholds the pass just as a failed one does.
    return !checks.empty() && std::all_of(checks.begin(), checks.end(),
                                          [](const Check& check) { return check.passed(); });
}

std::string Report::summaryText() const {
    std::ostringstream out;
    out << "camhal capture: camera " << cameraId << ", streams";
    for (const std::string& stream : streams) {
        out << " " << stream;
    }
    if (batchSize > 1) {
        out << ", batches of " << batchSize;
    }
    out << "\n";
    // Before the session started there are no numbers to show, only the check that failed.
    if (!streams.empty()) {
        out << "  frames     " << framesRequested << " requested, " << framesCompleted
            << " completed, " << shutters << " shutters\n";
        out << "  results    " << partialResults << " partial results, " << physicalMetadataEntries
            << " physical metadata entries\n";
        out << "  metadata   results " << resultBytesThroughQueue << " B through the queue, "
            << resultBytesInline << " B inline";
        if (metadataLost > 0) {
            out << ", " << metadataLost << " unreadable";
        }
        out << "; settings " << settingsBytesThroughQueue << " B through the queue, "
            << settingsBytesInline << " B inline\n";
        out << "  buffers    " << buffersSent << " sent, " << buffersReturned << " returned ("
            << buffersInError << " in error)\n";
        out << "  errors     " << countsText(errors) << "\n";
        if (!dropped.empty()) {
            out << "  dropped    " << countsText(dropped) << " (by the library)\n";
        }
        out << "  latency    median " << fixed(latency.medianMs, 1) << " ms, p99 "
            << fixed(latency.p99Ms, 1) << " ms, max " << fixed(latency.maxMs, 1) << " ms; "
            << fixed(framesPerSecond, 1) << " frames/s\n";
    }
    for (const std::string& output : outputs) {
        out << "  wrote      " << output << "\n";
    }
    // Counts passes only, so 9 passed and 1 skipped print "FAIL (9 of 10 checks held)".
    const size_t held = static_cast<size_t>(
        std::count_if(checks.begin(), checks.end(), [](const Check& c) { return c.passed(); }));
    out << "verdict: " << (passed() ? "PASS" : "FAIL") << " (" << held << " of " << checks.size()
        << " checks held)\n";
    for (const Check& check : checks) {
        out << "  " << mark(check.outcome) << check.name;
        // Checks can also be pushed straight into the list with their detail kept, so a passed one
        // is tested for here again.
        if (!check.passed() && !check.detail.empty()) {
            out << ": " << check.detail;
        }
        out << "\n";
    }
    return out.str();
}

std::string Report::toJson() const {
    json checksJson = json::array();
    for (const Check& check : checks) {
        // "passed" is false for failed, skipped and unchecked alike; "outcome" tells them apart.
        checksJson.push_back({{"name", check.name},
                              {"passed", check.passed()},
                              {"outcome", outcomeName(check.outcome)},
                              {"detail", check.detail}});
    }
    json document = {
        {"camera", cameraId},
        {"streams", streams},
        {"batch", batchSize},
        {"frames", {{"requested", framesRequested}, {"completed", framesCompleted}}},
        {"shutters", shutters},
        {"partialResults", partialResults},
        {"physicalMetadataEntries", physicalMetadataEntries},
        {"metadataBytes",
         {{"resultsThroughQueue", resultBytesThroughQueue},
          {"resultsInline", resultBytesInline},
          {"settingsThroughQueue", settingsBytesThroughQueue},
          {"settingsInline", settingsBytesInline},
          {"resultsUnreadable", metadataLost}}},
        {"errors", errors},
        {"dropped", dropped},
        {"buffers",
         {{"sent", buffersSent}, {"returned", buffersReturned}, {"inError", buffersInError}}},
        {"latencyMs",
         {{"median", latency.medianMs}, {"p99", latency.p99Ms}, {"max", latency.maxMs}}},
        {"framesPerSecond", framesPerSecond},
        {"verdict", passed() ? "pass" : "fail"},
        {"checks", checksJson},
        {"outputs", outputs},
    };
    // The library's default object type sorts its keys, so they are printed alphabetically and not
    // in the order written above.
    return document.dump(2) + "\n";
}

}  // namespace camhal
