// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StressOptions.h"

#include <cmath>
#include <cstdlib>

namespace camhal {

// Turns one NAME=P argument into a fault kind and its chance, from 0 to 1. The name is checked
// before the value, and each refusal puts its own message in error. chance is written only after
// all checks pass, so a refused argument leaves it unchanged.
bool parseFaultChance(const std::string& text, FaultChance* chance, std::string* error) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *error = "--fault " + text + ": not NAME=P";
        return false;
    }
    const std::string name = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    FaultKind kind;
    if (!faultKindFromName(name, &kind)) {
        *error = "--fault " + text + ": '" + name + "' is none of " + faultKindNames();
        return false;
    }
    if (kind == FaultKind::kDelay) {
        *error = "--fault " + text + ": delay only slows a frame and is not drawn";
        return false;
    }
    char* end = nullptr;
    // For an empty value end stays null, so the check below must test for that before it reads
    // end.
    const double probability = value.empty() ? NAN : std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(probability) || probability < 0 ||
        probability > 1) {
        *error = "--fault " + text + ": the probability is not a number from 0 to 1";
        return false;
    }
    chance->kind = kind;
    chance->probability = probability;
    return true;
}

}  // namespace camhal
