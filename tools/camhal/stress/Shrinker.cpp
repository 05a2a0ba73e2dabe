// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/Shrinker.h"

#include <algorithm>

namespace camhal {

// False means either that the set passed or that the tries ran out, and only a set that really ran
// is remembered in passed. Remembering them spares minimize() a rerun when another split yields
// the same set.
bool Shrinker::test(const std::vector<size_t>& kept, const Fails& fails) {
    if (passed.count(kept) != 0 || exhausted()) {
        return false;
    }
    ++tried;
    if (fails(kept)) {
        return true;
    }
    passed.insert(kept);
    return false;
}

// Narrows the items by delta debugging, without trying the full set itself, so the caller should
// know that it fails. If 8 items fail whenever 3 and 6 are both kept, halves and quarters pass,
// then dropping chunks leaves {2..7}, {2,3,6,7}, {3,6,7} and finally {3,6}.
std::vector<size_t> Shrinker::minimize(size_t count, const Fails& fails) {
    passed.clear();
    std::vector<size_t> current(count);
    for (size_t i = 0; i < count; ++i) {
        current[i] = i;
    }
    size_t granularity = 2;
    while (current.size() >= 2 && !exhausted()) {
        // The current items in granularity chunks of (nearly) equal size.
        std::vector<std::vector<size_t>> chunks;
        const size_t size = current.size();
        for (size_t c = 0; c < granularity; ++c) {
            // Each chunk ends where the next begins, so none overlap: 5 items in 2 chunks split
            // into 2 and 3.
            const size_t begin = c * size / granularity;
            const size_t end = (c + 1) * size / granularity;
            chunks.emplace_back(current.begin() + static_cast<std::ptrdiff_t>(begin),
                                current.begin() + static_cast<std::ptrdiff_t>(end));
        }
        bool reduced = false;
        for (const std::vector<size_t>& chunk : chunks) {
            if (!chunk.empty() && test(chunk, fails)) {
                current = chunk;
                granularity = 2;
                reduced = true;
                break;
            }
        }
        for (size_t c = 0; !reduced && c < chunks.size(); ++c) {
            std::vector<size_t> complement;
            // Needs both ranges sorted, which holds because current starts ascending and keeps its
            // order.
            std::set_difference(current.begin(), current.end(), chunks[c].begin(), chunks[c].end(),
                                std::back_inserter(complement));
            // With two chunks the complement is the other chunk, already tried above.
            if (granularity > 2 && test(complement, fails)) {
                current = complement;
                granularity = std::max<size_t>(granularity - 1, 2);
                reduced = true;
            }
        }
        if (!reduced) {
            // Chunks are single items by now, so no finer split exists.
            if (granularity >= current.size()) {
                break;
            }
            granularity = std::min(granularity * 2, current.size());
        }
    }
    // The loop never tries taking the last item away.
    if (current.size() == 1 && test({}, fails)) {
        current.clear();
    }
    return current;
}

}  // namespace camhal
