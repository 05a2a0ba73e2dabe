// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

namespace camhal {

/**
 * Delta debugging (ddmin): reduces a failing list of items, named by their indices, to a subset
 * that still fails and from which no single item can be taken without the failure going (1-
 * minimal), trying halves, then complements, then finer splits. Every subset is tried at most
 * once; the tries stop at a budget, the result then being the smallest failing subset found.
 */
class Shrinker {
public:
    /** True when the items kept (indices in increasing order) still fail the same way. */
    using Fails = std::function<bool(const std::vector<size_t>& kept)>;

    /** At most maxTrials calls of fails over all minimize() calls. */
    explicit Shrinker(size_t maxTrials) : maxTrials(maxTrials) {}

    /** A failing subset of 0 .. count-1 (all of them taken to fail). */
    std::vector<size_t> minimize(size_t count, const Fails& fails);

    /** Calls of fails so far. */
    size_t trials() const { return tried; }
    /** True once the budget ran out (the last result may then not be 1-minimal). */
    [[nodiscard]] bool exhausted() const { return tried >= maxTrials; }

private:
    [[nodiscard]] bool test(const std::vector<size_t>& kept, const Fails& fails);

    size_t maxTrials;
    size_t tried = 0;
    std::set<std::vector<size_t>> passed;
};

}  // namespace camhal
