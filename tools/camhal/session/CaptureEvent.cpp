// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/CaptureEvent.h"

#include <nlohmann/json.hpp>

namespace camhal {
namespace {

using nlohmann::json;

// Turns capture events into one-line JSON text and back. The keys for kind, frame and time are
// written for every event, and the kind then decides which further keys follow, so eventFromJson
// must read the kind before the rest. Writer and reader share no table of keys: a key, type or
// kind changed in one switch has to change in the other. Buffer lists go through a helper pair
// that relies on position instead of keys.
json buffersToJson(const std::vector<ReturnedBuffer>& buffers) {
    json list = json::array();
    for (const ReturnedBuffer& buffer : buffers) {
        // Becomes a three-element array, not an object, because the first element is a number:
        // stream 1, buffer 7 without error is [1,7,false].
        list.push_back({buffer.streamId, buffer.bufferId, buffer.error});
    }
    return list;
}

std::vector<ReturnedBuffer> buffersFromJson(const json& list) {
    std::vector<ReturnedBuffer> buffers;
    for (const json& entry : list) {
        // The order matches buffersToJson. at() throws on an entry that is too short or not an
        // array, and eventFromJson catches it.
        buffers.push_back(
            {entry.at(0).get<int32_t>(), entry.at(1).get<uint64_t>(), entry.at(2).get<bool>()});
    }
    return buffers;
}

}  // namespace

// Codes outside the four named ones keep their number, so 9 gives "code 9".
std::string errorKindName(int32_t code) {
    switch (code) {
        case kErrorDevice:
            return "device";
        case kErrorRequest:
            return "request";
        case kErrorResult:
            return "result";
        case kErrorBuffer:
            return "buffer";
        default:
            return "code " + std::to_string(code);
    }
}

std::string eventToJson(const CaptureEvent& event) {
    // The kind travels as its enum number, so reordering EventKind changes what already written
    // text means. A shutter for frame 12 at time 500 with timestamp 900 gives
    // {"f":12,"k":1,"t":500,"ts":900}.
    json document = {
        {"k", static_cast<int>(event.kind)}, {"f", event.frameNumber}, {"t", event.timeNs}};
    switch (event.kind) {
        case EventKind::kRequest:
            document["b"] = buffersToJson(event.requestBuffers);
            break;
        case EventKind::kShutter:
            document["ts"] = event.shutterTimestamp;
            break;
        case EventKind::kResult:
            document["p"] = event.partialResult;
            document["m"] = event.hasMetadata;
            document["q"] = event.fmqBytes;
            document["i"] = event.inlineBytes;
            document["ph"] = event.physicalEntries;
            document["lost"] = event.metadataLost;
            // The key also used for a request's buffers; the kind tells the reader which vector to
            // fill.
            document["b"] = buffersToJson(event.buffers);
            break;
        case EventKind::kError:
            document["c"] = event.errorCode;
            document["s"] = event.errorStreamId;
            break;
        case EventKind::kDiagnostic:
            document["s"] = event.errorStreamId;
            document["r"] = event.reason;
            document["w"] = event.what;
            break;
        case EventKind::kWithdrawn:
            break;
    }
    // Without an indent argument dump() adds no line breaks, and it escapes those inside strings,
    // so an event stays on one line.
    return document.dump();
}

bool eventFromJson(const std::string& text, CaptureEvent* event) {
    // With exceptions off, malformed text yields a discarded value, which is not an object and
    // fails the next test.
    json document = json::parse(text, nullptr, false);
    if (!document.is_object()) {
        return false;
    }
    // A missing field or a wrong type throws; the one catch turns that into false.
    try {
        // Filled locally and moved out only after the last field is read, so a throw halfway
        // leaves the caller's event as it was.
        CaptureEvent parsed;
        const int kind = document.at("k").get<int>();
        // Checked before the cast so the switch sees only declared kinds. The bounds are the first
        // and last enumerators; a kind added after kWithdrawn needs the upper one moved.
        if (kind < static_cast<int>(EventKind::kRequest) ||
            kind > static_cast<int>(EventKind::kWithdrawn)) {
            return false;
        }
        parsed.kind = static_cast<EventKind>(kind);
        parsed.frameNumber = document.at("f").get<uint32_t>();
        parsed.timeNs = document.at("t").get<int64_t>();
        switch (parsed.kind) {
            case EventKind::kRequest:
                parsed.requestBuffers = buffersFromJson(document.at("b"));
                break;
            case EventKind::kShutter:
                parsed.shutterTimestamp = document.at("ts").get<uint64_t>();
                break;
            case EventKind::kResult:
                parsed.partialResult = document.at("p").get<uint32_t>();
                parsed.hasMetadata = document.at("m").get<bool>();
                parsed.fmqBytes = document.at("q").get<uint64_t>();
                parsed.inlineBytes = document.at("i").get<uint64_t>();
                parsed.physicalEntries = document.at("ph").get<uint32_t>();
                parsed.metadataLost = document.at("lost").get<bool>();
                parsed.buffers = buffersFromJson(document.at("b"));
                break;
            case EventKind::kError:
                parsed.errorCode = document.at("c").get<int32_t>();
                parsed.errorStreamId = document.at("s").get<int32_t>();
                break;
            case EventKind::kDiagnostic:
                parsed.errorStreamId = document.at("s").get<int32_t>();
                parsed.reason = document.at("r").get<std::string>();
                parsed.what = document.at("w").get<std::string>();
                break;
            case EventKind::kWithdrawn:
                break;
        }
        *event = std::move(parsed);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace camhal
