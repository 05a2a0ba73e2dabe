// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/camhal/stress/CameraModel.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/**
 * What a stress run exercised of what the camera advertises: output configurations (format,
 * size and camera), high-speed configurations, templates and request keys, each against the
 * number advertised; and how often each rule was checked. Bounded by what the camera advertises
 * and the rules, whatever the length of the run.
 */
class Coverage {
public:
    explicit Coverage(const CameraModel& model) : model(model) {}

    /** Counts a step that ran. */
    void add(const Step& step);
    /** Counts checks of a rule (by its check name). */
    void checked(const std::string& rule, uint64_t times = 1) { rules[rule] += times; }

    /** The counts of every rule checked so far. */
    const std::map<std::string, uint64_t>& ruleChecks() const { return rules; }

    /** Lines for the text report ("configurations: 7 of 12 advertised", ...). */
    std::string text() const;
    nlohmann::json toJson() const;

private:
    const CameraModel& model;
    std::set<std::string> outputs;
    std::set<std::string> highSpeed;
    std::set<uint32_t> templates;
    std::set<uint32_t> keys;
    std::map<std::string, uint64_t> rules;
};

}  // namespace camhal
