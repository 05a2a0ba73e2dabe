// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/ResultKeyRule.h"

#include "platform/camera_metadata/camera_metadata_tags.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/session/Provider.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {

// Returns just the tags recorded for the first time, so a caller can report a breach once while
// found goes on counting its later appearances.
std::vector<uint32_t> ResultKeyRule::add(const camera_metadata_t* metadata, uint32_t frameNumber,
                                         uint32_t partialResult) {
    std::vector<uint32_t> fresh;
    // Returns before checked is raised, so a result without metadata is not counted as checked.
    if (metadata == nullptr) {
        return fresh;
    }
    ++checked;
    const size_t count = get_camera_metadata_entry_count(metadata);
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t entry{};
        // An entry that can't be read is passed over. The cast matches the signed key list: a
        // vendor tag such as 0x80000000 is listed as -2147483648.
        if (get_camera_metadata_ro_entry(metadata, i, &entry) != 0 ||
            listed.count(static_cast<int32_t>(entry.tag)) != 0) {
            continue;
        }
        Unlisted& record = found[entry.tag];
        // The count goes from 0 to 1 for a new tag only, so the frame and partial stay those of
        // its first appearance.
        if (record.results++ == 0) {
            record.frameNumber = frameNumber;
            record.partialResult = partialResult;
            fresh.push_back(entry.tag);
        }
    }
    return fresh;
}

// The closing count shows only above one: a record with results 1 ends at the list's name, one
// with results 5 adds "(in 5 results in all)".
std::string ResultKeyRule::breachText(uint32_t tag, const Unlisted& record,
                                      const std::string& whose, const std::string& list) {
    return "frame " + std::to_string(record.frameNumber) + " partial " +
           std::to_string(record.partialResult) + ": " + whose + " " + tagText(tag) +
           ", which is not in " + list + "android.request.availableResultKeys" +
           (record.results > 1 ? " (in " + std::to_string(record.results) + " results in all)"
                               : "");
}

// logical is built from a copy of listed, which works because the class declares listed before
// logical; members are initialised in declaration order.
CameraResultKeys::CameraResultKeys(const camera_metadata_t* characteristics, Provider& provider)
    : listed(int32List(characteristics, ANDROID_REQUEST_AVAILABLE_RESULT_KEYS)), logical(listed) {
    for (const std::string& id : physicalCameraIds(characteristics)) {
        std::set<int32_t> keys =
            int32List(provider.physicalCharacteristics(id), ANDROID_REQUEST_AVAILABLE_RESULT_KEYS);
        // A camera without keys is left out on purpose: its absence from physicalListed is what
        // makes add and list fall back on the logical camera's list.
        if (!keys.empty()) {
            physicalListed[id] = keys;
        }
    }
}

std::string CameraResultKeys::whose(const std::string& physicalId) const {
    return physicalId.empty() ? "the result carries"
                              : "the metadata of physical camera " + physicalId + " carries";
}

// Answers "" both for the logical camera and for a physical camera held to the logical list, so
// the text names the list that was really applied.
std::string CameraResultKeys::list(const std::string& physicalId) const {
    return physicalListed.count(physicalId) != 0 ? "camera " + physicalId + "'s " : "";
}

std::vector<std::string> CameraResultKeys::add(
    uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
    const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical) {
    std::vector<std::string> fresh;
    for (uint32_t tag : logical.add(metadata, frameNumber, partialResult)) {
        // at() finds the tag because add has just recorded it.
        fresh.push_back(ResultKeyRule::breachText(tag, logical.unlisted().at(tag), whose(""), ""));
    }
    for (const auto& [id, buffer] : physical) {
        auto keys = physicalListed.find(id);
        // The rule of a physical camera is made the first time its id appears and kept from then
        // on, so its records build up across results.
        ResultKeyRule& rule =
            physicalRules.try_emplace(id, keys != physicalListed.end() ? keys->second : listed)
                .first->second;
        for (uint32_t tag : rule.add(buffer, frameNumber, partialResult)) {
            fresh.push_back(
                ResultKeyRule::breachText(tag, rule.unlisted().at(tag), whose(id), list(id)));
        }
    }
    return fresh;
}

// Gives the logical camera's breaches first, then each physical camera's by id, ordered by tag
// within each. The counts are those at the time of the call, so call it after the last result for
// the totals.
std::vector<std::string> CameraResultKeys::breaches() const {
    std::vector<std::string> texts;
    for (const auto& [tag, record] : logical.unlisted()) {
        texts.push_back(ResultKeyRule::breachText(tag, record, whose(""), ""));
    }
    for (const auto& [id, rule] : physicalRules) {
        for (const auto& [tag, record] : rule.unlisted()) {
            texts.push_back(ResultKeyRule::breachText(tag, record, whose(id), list(id)));
        }
    }
    return texts;
}

}  // namespace camhal
