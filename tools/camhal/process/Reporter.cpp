// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/process/Reporter.h"

#include <nlohmann/json.hpp>

namespace camhal {

using nlohmann::json;

// Writes session set-ups and checks as compact JSON objects and rebuilds them from text. Each
// reader looks up the very keys its writer emits, so a key renamed on one side alone makes the
// reader refuse the text. Both readers fill a local value and move it to the caller's only once
// every field has converted.
std::string infoToJson(const SessionInfo& info) {
    return json{{"camera", info.cameraId},
                {"streams", info.streams},
                {"batch", info.batch},
                {"frames", info.framesWanted},
                {"partialResultCount", info.partialResultCount},
                {"faults", info.faults},
                {"settingsThroughQueue", info.settingsThroughQueue},
                {"settingsInline", info.settingsInline}}
        .dump();
}

bool infoFromJson(const std::string& text, SessionInfo* info) {
    // With exceptions off, a syntax error yields a discarded value, which is not an object, so the
    // test below turns away broken text as well as valid JSON such as 7.
    json document = json::parse(text, nullptr, false);
    if (!document.is_object()) {
        return false;
    }
    try {
        // at() throws on an absent key and get() on a wrong type, both as a json::exception, so a
        // document missing one field ends in the catch below.
        SessionInfo parsed;
        parsed.cameraId = document.at("camera").get<std::string>();
        parsed.streams = document.at("streams").get<std::vector<std::string>>();
        parsed.batch = document.at("batch").get<uint32_t>();
        parsed.framesWanted = document.at("frames").get<uint32_t>();
        parsed.partialResultCount = document.at("partialResultCount").get<uint32_t>();
        parsed.faults = document.at("faults").get<std::vector<std::string>>();
        parsed.settingsThroughQueue = document.at("settingsThroughQueue").get<uint64_t>();
        parsed.settingsInline = document.at("settingsInline").get<uint64_t>();
        *info = std::move(parsed);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

std::string checkToJson(const Check& check) {
    return json{
        {"name", check.name}, {"outcome", outcomeName(check.outcome)}, {"detail", check.detail}}
        .dump();
}

bool checkFromJson(const std::string& text, Check* check) {
    json document = json::parse(text, nullptr, false);
    if (!document.is_object()) {
        return false;
    }
    try {
        Check parsed;
        parsed.name = document.at("name").get<std::string>();
        // A word that outcomeFromName() does not know refuses the whole check, just as a missing
        // key does.
        if (!outcomeFromName(document.at("outcome").get<std::string>(), &parsed.outcome)) {
            return false;
        }
        parsed.detail = document.at("detail").get<std::string>();
        *check = std::move(parsed);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

}  // namespace camhal
