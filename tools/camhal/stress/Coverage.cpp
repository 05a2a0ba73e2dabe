// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/Coverage.h"

#include "tools/camhal/options/CaptureOptions.h"

namespace camhal {
namespace {

// Renders one count against its advertised total, so 7 and 12 give "7 of 12 advertised".
std::string ofText(size_t exercised, size_t advertised) {
    return std::to_string(exercised) + " of " + std::to_string(advertised) + " advertised";
}

// A stream as the coverage counts it: its format, size and camera, not its consumer.
std::string outputKey(StreamOption stream) {
    // The parameter is a copy, so clearing the flag leaves the caller's step alone, and the same
    // output drawn once with video and once without gives one key.
    stream.video = false;
    return formatStreamOption(stream);
}

}  // namespace

// Inserts into sets, so an output, template or key used a hundred times still counts once. Steps
// that are neither configurations nor captures change nothing here.
void Coverage::add(const Step& step) {
    if (step.kind == StepKind::kConfigure) {
        for (const StreamOption& stream : step.streams) {
            if (step.highSpeed) {
                // High-speed streams are keyed by size alone, such as "1920x1080", whatever their
                // format, and stay out of the ordinary outputs count.
                highSpeed.insert(std::to_string(stream.width) + "x" +
                                 std::to_string(stream.height));
            } else {
                outputs.insert(outputKey(stream));
            }
        }
    } else if (step.kind == StepKind::kCapture) {
        templates.insert(step.templateType);
        for (const SetOption& entry : step.settings) {
            keys.insert(entry.tag);
        }
    }
}

std::string Coverage::text() const {
    std::string out;
    out += "  configurations: " + ofText(outputs.size(), model.outputs.size()) + "\n";
    out +=
        "  high-speed configurations: " + ofText(highSpeed.size(), model.highSpeed.size()) + "\n";
    std::string names;
    for (uint32_t templateType : templates) {
        // Template numbers start at 1 and the names at index 0, so template 1 reads entry 0. A
        // template number must therefore be at least 1.
        names += (names.empty() ? "" : ", ") + templateNames()[templateType - 1];
    }
    out += "  templates: " + ofText(templates.size(), model.templates.size()) +
           (names.empty() ? "" : " (" + names + ")") + "\n";
    out += "  request keys: " + ofText(keys.size(), model.requestKeys.size()) + " (" +
           std::to_string(model.keys.size()) + " with advertised values to draw from)\n";
    out += "  rules checked:\n";
    for (const auto& [rule, count] : rules) {
        out += "    " + rule + ": " + std::to_string(count) + "\n";
    }
    return out;
}

// Gives the same counts as text(), but writes the exercised sets out as arrays, so that a reader
// sees which outputs, templates and keys ran and not just how many.
nlohmann::json Coverage::toJson() const {
    nlohmann::json out;
    out["configurations"] = {{"exercised", outputs}, {"advertised", model.outputs.size()}};
    out["highSpeedConfigurations"] = {{"exercised", highSpeed},
                                      {"advertised", model.highSpeed.size()}};
    std::vector<std::string> names;
    for (uint32_t templateType : templates) {
        names.push_back(templateNames()[templateType - 1]);
    }
    out["templates"] = {{"exercised", names}, {"advertised", model.templates.size()}};
    std::vector<std::string> keyNames;
    for (uint32_t tag : keys) {
        const char* section = get_camera_metadata_section_name(tag);
        const char* name = get_camera_metadata_tag_name(tag);
        // A tag the metadata library cannot name is written as its decimal number, which keeps the
        // entry in the list and keeps a null pointer out of std::string.
        keyNames.push_back(section != nullptr && name != nullptr ? std::string(section) + "." + name
                                                                 : std::to_string(tag));
    }
    out["requestKeys"] = {{"exercised", keyNames},
                          {"advertised", model.requestKeys.size()},
                          {"drawable", model.keys.size()}};
    out["rulesChecked"] = rules;
    return out;
}

}  // namespace camhal
