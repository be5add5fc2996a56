#include "os/foundation/RandomSource.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<std::uint32_t> draws(os::RandomSource& source, int count) {
    std::vector<std::uint32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(source.next());
    return values;
}

TEST(RandomSource, ASeedRepeatsItsSequenceAndAnotherSeedDoesNot) {
    os::RandomSource a(7), b(7), c(8);
    const auto first = draws(a, 20);
    EXPECT_EQ(first, draws(b, 20));
    EXPECT_NE(first, draws(c, 20));
    a.seed(7);
    EXPECT_EQ(first, draws(a, 20));
}

TEST(RandomSource, StaysInItsRangeAndReachesEveryValueBelowACount) {
    os::RandomSource source(1);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        EXPECT_LE(source.next(), os::RandomSource::kMax);
        const int value = source.below(7);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 7);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(source.below(0), 0);
    EXPECT_EQ(source.below(-3), 0);
}

}  // namespace
