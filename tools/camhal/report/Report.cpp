// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tools/camhal/FrameTracker.h"

namespace camhal {
namespace {

using nlohmann::json;

double toMs(int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", digits, value);
    return text;
}

std::string errorsText(const std::map<std::string, size_t>& errors) {
    if (errors.empty()) {
        return "none";
    }
    std::string text;
    for (const auto& [kind, count] : errors) {
        text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(count);
    }
    return text;
}

}  // namespace

LatencyStats latencyStats(std::vector<int64_t> latenciesNs) {
    LatencyStats stats;
    if (latenciesNs.empty()) {
        return stats;
    }
    std::sort(latenciesNs.begin(), latenciesNs.end());
    size_t n = latenciesNs.size();
    stats.medianMs = n % 2 == 1 ? toMs(latenciesNs[n / 2])
                                : (toMs(latenciesNs[n / 2 - 1]) + toMs(latenciesNs[n / 2])) / 2;
    // Nearest rank: the smallest time that at least 99% of the frames do not exceed.
    size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
    stats.p99Ms = toMs(latenciesNs[std::max<size_t>(rank, 1) - 1]);
    stats.maxMs = toMs(latenciesNs.back());
    return stats;
}

void Report::addEvents(const std::vector<CaptureEvent>& events, uint32_t partialResultCount,
                       const std::vector<FaultOption>& faults) {
    FrameTracker tracker(partialResultCount);
    tracker.expectFaults(faults);
    for (const CaptureEvent& event : events) {
        tracker.add(event);
        switch (event.kind) {
            case EventKind::kRequest:
                buffersSent += event.requestBuffers.size();
                break;
            case EventKind::kShutter:
                ++shutters;
                break;
            case EventKind::kResult:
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
                ++errors[errorKindName(event.errorCode)];
                break;
        }
    }
    tracker.finish();
    framesRequested = tracker.framesRequested();
    framesCompleted = tracker.framesCompleted();
    latency = latencyStats(tracker.latencies());
    int64_t spanNs = tracker.lastCompletionTime() - tracker.firstRequestTime();
    framesPerSecond = framesCompleted > 0 && spanNs > 0
                          ? static_cast<double>(framesCompleted) * 1e9 / static_cast<double>(spanNs)
                          : 0;
    for (size_t i = 0; i < static_cast<size_t>(Rule::kRuleCount); ++i) {
        Rule rule = static_cast<Rule>(i);
        const std::vector<std::string>& found = tracker.breaches(rule);
        std::string detail;
        if (!found.empty()) {
            detail = found.front();
            if (found.size() > 1) {
                detail += " (and " + std::to_string(found.size() - 1) + " more)";
            }
        }
        addCheck(ruleName(rule), found.empty(), detail);
    }
}

void Report::addCheck(const std::string& name, bool passed, const std::string& detail) {
    checks.push_back({name, passed, passed ? std::string() : detail});
}

bool Report::passed() const {
    return !checks.empty() && std::all_of(checks.begin(), checks.end(),
                                          [](const Check& check) { return check.passed; });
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
        out << "  errors     " << errorsText(errors) << "\n";
        out << "  latency    median " << fixed(latency.medianMs, 1) << " ms, p99 "
            << fixed(latency.p99Ms, 1) << " ms, max " << fixed(latency.maxMs, 1) << " ms; "
            << fixed(framesPerSecond, 1) << " frames/s\n";
    }
    for (const std::string& output : outputs) {
        out << "  wrote      " << output << "\n";
    }
    size_t failed = static_cast<size_t>(
        std::count_if(checks.begin(), checks.end(), [](const Check& c) { return !c.passed; }));
    out << "verdict: " << (passed() ? "PASS" : "FAIL") << " (" << checks.size() - failed << " of "
        << checks.size() << " checks held)\n";
    for (const Check& check : checks) {
        out << "  " << (check.passed ? "[ OK ] " : "[FAIL] ") << check.name;
        if (!check.passed && !check.detail.empty()) {
            out << ": " << check.detail;
        }
        out << "\n";
    }
    return out.str();
}

std::string Report::toJson() const {
    json checksJson = json::array();
    for (const Check& check : checks) {
        checksJson.push_back(
            {{"name", check.name}, {"passed", check.passed}, {"detail", check.detail}});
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
        {"buffers",
         {{"sent", buffersSent}, {"returned", buffersReturned}, {"inError", buffersInError}}},
        {"latencyMs",
         {{"median", latency.medianMs}, {"p99", latency.p99Ms}, {"max", latency.maxMs}}},
        {"framesPerSecond", framesPerSecond},
        {"verdict", passed() ? "pass" : "fail"},
        {"checks", checksJson},
        {"outputs", outputs},
    };
    return document.dump(2) + "\n";
}

bool Report::fromJson(const std::string& text, Report* report) {
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return false;
    }
    // nlohmann/json reports a missing field or a wrong type by throwing; the one catch below
    // turns that into false so that nothing escapes from a document the peer got wrong.
    try {
        Report parsed;
        parsed.cameraId = document.at("camera").get<std::string>();
        parsed.streams = document.at("streams").get<std::vector<std::string>>();
        parsed.batchSize = document.at("batch").get<uint32_t>();
        parsed.framesRequested = document.at("frames").at("requested").get<size_t>();
        parsed.framesCompleted = document.at("frames").at("completed").get<size_t>();
        parsed.shutters = document.at("shutters").get<size_t>();
        parsed.partialResults = document.at("partialResults").get<size_t>();
        parsed.physicalMetadataEntries = document.at("physicalMetadataEntries").get<size_t>();
        const json& bytes = document.at("metadataBytes");
        parsed.resultBytesThroughQueue = bytes.at("resultsThroughQueue").get<uint64_t>();
        parsed.resultBytesInline = bytes.at("resultsInline").get<uint64_t>();
        parsed.settingsBytesThroughQueue = bytes.at("settingsThroughQueue").get<uint64_t>();
        parsed.settingsBytesInline = bytes.at("settingsInline").get<uint64_t>();
        parsed.metadataLost = bytes.at("resultsUnreadable").get<size_t>();
        parsed.errors = document.at("errors").get<std::map<std::string, size_t>>();
        const json& buffers = document.at("buffers");
        parsed.buffersSent = buffers.at("sent").get<size_t>();
        parsed.buffersReturned = buffers.at("returned").get<size_t>();
        parsed.buffersInError = buffers.at("inError").get<size_t>();
        const json& latency = document.at("latencyMs");
        parsed.latency.medianMs = latency.at("median").get<double>();
        parsed.latency.p99Ms = latency.at("p99").get<double>();
        parsed.latency.maxMs = latency.at("max").get<double>();
        parsed.framesPerSecond = document.at("framesPerSecond").get<double>();
        for (const json& check : document.at("checks")) {
            parsed.checks.push_back({check.at("name").get<std::string>(),
                                     check.at("passed").get<bool>(),
                                     check.at("detail").get<std::string>()});
        }
        parsed.outputs = document.at("outputs").get<std::vector<std::string>>();
        *report = std::move(parsed);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace camhal
