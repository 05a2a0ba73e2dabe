// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/stress/Generator.h"

namespace camhal {

/** Everything `camhal stress` was asked to do; each field starts at its default. */
struct StressOptions {
    std::string modulePath;
    std::string cameraId = "0";
    /** The seed of the generated run; drawn (and reported) when not given. */
    uint64_t seed = 0;
    bool seedGiven = false;
    /** Steps to generate; 0 when the run is bounded by durationSeconds instead. */
    uint64_t steps = 200;
    double durationSeconds = 0;
    /** The chance of each fault per generated request, in the order given. */
    std::vector<FaultChance> faults;
    /** Seconds of silence before a step flushes, and as long again for what flush brings. */
    double timeoutSeconds = 2;
    /** A script to run as written instead of a generated one. */
    std::string replayPath;
    /** Where to write the script (the shrunk one after a failure, else the one run). */
    std::string savePath;
    bool json = false;
    bool verbose = false;
};

/**
 * Reads `--fault NAME=P` into *chance: a fault the stress tool draws (any but delay) and a
 * probability from 0 to 1. False with a one-line reason in *error.
 */
[[nodiscard]] bool parseFaultChance(const std::string& text, FaultChance* chance,
                                    std::string* error);

}  // namespace camhal
