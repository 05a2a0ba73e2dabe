// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camhal {
class Provider;
}

namespace camhal {

/**
 * The rule that every key a result carries is one the camera lists in
 * android.request.availableResultKeys (a physical camera's metadata: that camera's list). Follows
 * the results of one kind of metadata (the logical camera's, or one physical camera's) and keeps,
 * for each unlisted key, the first result that carried it and how many did. Not thread-safe.
 */
class ResultKeyRule {
public:
    /** The first result (frame and partial) that carried an unlisted key, and how many did. */
    struct Unlisted {
        uint32_t frameNumber = 0;
        uint32_t partialResult = 0;
        size_t results = 0;
    };

    explicit ResultKeyRule(std::set<int32_t> listed) : listed(std::move(listed)) {}

    /** Follows one result's metadata (null: nothing); the unlisted keys it was first to carry. */
    std::vector<uint32_t> add(const camera_metadata_t* metadata, uint32_t frameNumber,
                              uint32_t partialResult);

    /** Every unlisted key seen, by tag. */
    const std::map<uint32_t, Unlisted>& unlisted() const { return found; }
    /** Results checked so far. */
    size_t resultsChecked() const { return checked; }

    /**
     * The breach of one unlisted key as the rule words it: "frame 0 partial 2: WHOSE TAG, which
     * is not in LIST android.request.availableResultKeys (in N results in all)", whose naming
     * the metadata ("the result carries") and list the list's owner ("" or "camera 2's ").
     */
    static std::string breachText(uint32_t tag, const Unlisted& record, const std::string& whose,
                                  const std::string& list);

private:
    std::set<int32_t> listed;
    std::map<uint32_t, Unlisted> found;
    size_t checked = 0;
};

/**
 * The rule over a camera's results: the logical metadata held to the camera's list, each
 * physical camera's to that camera's own list, or to the logical camera's when it has none. Not
 * thread-safe.
 */
class CameraResultKeys {
public:
    /** The lists of the camera's characteristics and of its physical cameras (via provider). */
    CameraResultKeys(const camera_metadata_t* characteristics, Provider& provider);

    /** True when the camera lists result keys at all (a camera that lists none is not held). */
    [[nodiscard]] bool listsKeys() const { return !listed.empty(); }

    /** Follows one result; the breaches of the keys it was first to carry. */
    std::vector<std::string> add(
        uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
        const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical);

    /** Every breach so far, one an unlisted key, each with how many results carried it. */
    std::vector<std::string> breaches() const;

private:
    std::string whose(const std::string& physicalId) const;
    std::string list(const std::string& physicalId) const;

    std::set<int32_t> listed;
    std::map<std::string, std::set<int32_t>> physicalListed;
    ResultKeyRule logical;
    std::map<std::string, ResultKeyRule> physicalRules;
};

}  // namespace camhal
