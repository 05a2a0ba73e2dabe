// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "tools/camhal/options/FaultOption.h"
#include "tools/camhal/stress/CameraModel.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/** A one-shot fault and the chance that a generated request carries it. */
struct FaultChance {
    FaultKind kind = FaultKind::kLoseBuffer;
    double probability = 0;
};

/**
 * Generates stress scripts from a camera's model and a seed, round by round. A round is a
 * session process's worth of steps: it starts with a configuration, then draws captures (from
 * the camera's templates, with request keys changed to advertised values, repeated or in
 * bursts and batches, each request carrying a drawn one-shot fault or none), waits, flushes,
 * reconfigurations and close-and-reopen at random points.
 *
 * What a round holds depends only on the model, the seed, the fault chances and the round's
 * index: never on what a camera answered or when, so the same seed replays the same run.
 */
class Generator {
public:
    Generator(const CameraModel& model, uint64_t seed, std::vector<FaultChance> faults);

    /** The steps of round index (steps of them, at least 1). */
    std::vector<Step> round(uint64_t index, size_t steps) const;

private:
    using Random = std::mt19937_64;

    /** An index below count (count above 0). */
    static size_t below(Random& random, size_t count);
    /** A number in [0, 1). */
    static double unit(Random& random);
    [[nodiscard]] static bool chance(Random& random, double probability);

    Step configure(Random& random, bool* highSpeed, size_t* highSpeedConfig) const;
    /** A capture in a configuration of streams streams (high-speed, in highSpeedConfig). */
    Step capture(Random& random, size_t streams, bool highSpeed, size_t highSpeedConfig) const;
    /** An entry of the key with a value drawn from its domain; false when it cannot be made. */
    [[nodiscard]] bool drawEntry(Random& random, const KeyDomain& key, SetOption* entry) const;

    const CameraModel& model;
    uint64_t seed;
    std::vector<FaultChance> faults;
    // Indices of model.outputs by kind of stream.
    std::vector<size_t> processed;
    std::vector<size_t> stalling;
    std::vector<size_t> raw;
};

}  // namespace camhal
