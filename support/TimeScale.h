// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace camdev34::test {

/**
 * The factor every deadline of the tests is multiplied by: CAMDEV34_TIME_SCALE (a positive
 * number; 1 when unset or not a positive finite number). Builds that run slower than a plain
 * native one (sanitizers, an emulator, a loaded machine) set it, so that a deadline meant as
 * "surely long enough" stays so; nothing in the libraries or the tool reads it.
 */
inline double timeScale() {
    const char* text = std::getenv("CAMDEV34_TIME_SCALE");
    if (text == nullptr || text[0] == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0) {
        return 1.0;
    }
    return value;
}

/** A deadline of the tests, multiplied by timeScale(). */
template <typename Rep, typename Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> deadline) {
    const double ms = std::chrono::duration<double, std::milli>(deadline).count() * timeScale();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::ceil(ms)));
}

/** A number of seconds multiplied by timeScale(), as text for a command line (--timeout). */
inline std::string scaledSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds * timeScale());
    return text;
}

}  // namespace camdev34::test
