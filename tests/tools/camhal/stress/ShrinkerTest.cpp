// SPDX-License-Identifier: Apache-2.0
// The shrinker's delta debugging: what it returns still fails, no single item can be taken from
// it, each subset is tried once, and the budget holds.
#include "tools/camhal/stress/Shrinker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace camhal {
namespace {

// True when every needed item is kept.
bool keepsAll(const std::vector<size_t>& kept, const std::vector<size_t>& needed) {
    return std::all_of(needed.begin(), needed.end(), [&](size_t item) {
        return std::find(kept.begin(), kept.end(), item) != kept.end();
    });
}

TEST(Shrinker, FindsAOneMinimalSubsetOfSyntheticFailures) {
    // Columns: what fails, the items, the predicate, the size of a 1-minimal result (its
    // items, where there is one such subset).
    struct Case {
        const char* what;
        size_t count;
        std::function<bool(const std::vector<size_t>&)> fails;
        std::vector<size_t> expected;
    };
    const Case kCases[] = {
        {"one item of many", 40, [](const auto& kept) { return keepsAll(kept, {27}); }, {27}},
        {"two far apart",
         33,
         [](const auto& kept) {
             return keepsAll(kept, {0, 32});
         },
         {0, 32}},
        {"three together",
         16,
         [](const auto& kept) {
             return keepsAll(kept, {5, 6, 7});
         },
         {5, 6, 7}},
        {"the first of a pair in order",
         10,
         // Fails when an item 3 comes with any of 7 to 9: one of them is enough.
         [](const auto& kept) {
             return keepsAll(kept, {3}) &&
                    std::any_of(kept.begin(), kept.end(), [](size_t i) { return i >= 7; });
         },
         {3, 9}},
        {"nothing at all", 8, [](const auto&) { return true; }, {}},
        {"everything", 5, [](const auto& kept) { return kept.size() == 5; }, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Shrinker shrinker(1000);
        std::map<std::vector<size_t>, int> tries;
        const std::vector<size_t> result =
            shrinker.minimize(c.count, [&](const std::vector<size_t>& kept) {
                EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
                ++tries[kept];
                return c.fails(kept);
            });
        EXPECT_FALSE(shrinker.exhausted());
        EXPECT_EQ(result.size(), c.expected.size());
        EXPECT_TRUE(c.fails(result));
        // 1-minimal: taking any one item away makes the failure go.
        for (size_t drop = 0; drop < result.size(); ++drop) {
            std::vector<size_t> smaller = result;
            smaller.erase(smaller.begin() + static_cast<std::ptrdiff_t>(drop));
            EXPECT_FALSE(c.fails(smaller)) << "item " << result[drop] << " can go";
        }
        for (const auto& [kept, times] : tries) {
            EXPECT_EQ(times, 1) << kept.size() << " items tried again";
        }
        EXPECT_EQ(shrinker.trials(), tries.size());
    }
}

TEST(Shrinker, StopsAtItsBudgetWithAFailingSubset) {
    // Halves, quarters and two complements: the second complement fails, and is the last try.
    Shrinker shrinker(8);
    const std::vector<size_t> result = shrinker.minimize(64, [](const std::vector<size_t>& kept) {
        return keepsAll(kept, {1, 40});
    });
    EXPECT_TRUE(shrinker.exhausted());
    EXPECT_EQ(shrinker.trials(), 8u);
    EXPECT_TRUE(keepsAll(result, {1, 40}));
    EXPECT_EQ(result.size(), 48u);
}

}  // namespace
}  // namespace camhal
