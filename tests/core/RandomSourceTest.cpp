/*
 * Checks RandomSource as a seeded generator: equal seeds give equal sequences, Below stays under
 * its bound and reaches each value, seeding from a clock repeats while the clock reads the same,
 * and the object serves std::shuffle as its generator. Draws turns a run of Below calls into a
 * vector so that whole sequences can be compared.
 */
#include "core/RandomSource.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <vector>

namespace jk::core {
namespace {

// Each call advances the caller's generator, so later draws continue from where this run stopped.
std::vector<std::uint32_t> Draws(RandomSource& random, std::uint32_t bound, int count) {
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(random.Below(bound));
    }
    return draws;
}

TEST(RandomSourceTest, FixedSeedGivesTheSameSequenceEveryRun) {
    RandomSource first(20240615);
    RandomSource second(20240615);
    const std::vector<std::uint32_t> draws = Draws(first, 1000, 200);
    EXPECT_EQ(Draws(second, 1000, 200), draws);
    // The engine is the standard's mt19937: its 10000th output from the default seed is fixed.
    RandomSource standard(5489u);
    std::uint32_t last = 0;
    for (int i = 0; i < 10000; ++i) {
        last = standard();
    }
    EXPECT_EQ(last, 4123659995u);

    RandomSource other(20240616);
    // A seed one higher must change the sequence; 200 draws over 1000 values make an accidental
    // match of the whole vector unlikely.
    EXPECT_NE(Draws(other, 1000, 200), draws);
}

TEST(RandomSourceTest, BelowStaysInRangeAndReachesEveryValue) {
    RandomSource random(7);
    // Bounds run from 1, where only 0 fits, through 2^31 + 1 to the largest 32-bit value, all
    // drawn from one generator.
    for (const std::uint32_t bound : {1u, 2u, 3u, 10u, 0x80000001u, 0xFFFFFFFFu}) {
        for (const std::uint32_t draw : Draws(random, bound, 500)) {
            ASSERT_LT(draw, bound) << bound;
        }
    }
    const std::vector<std::uint32_t> small = Draws(random, 6, 600);
    for (std::uint32_t value = 0; value < 6; ++value) {
        // Six values over 600 draws expect about 100 each; more than 50 rules out a value never or
        // seldom drawn, and the fixed seed gives the same counts each run.
        EXPECT_GT(std::count(small.begin(), small.end(), value), 50) << value;
    }
    EXPECT_EQ(random.Below(0), 0u);
}

TEST(RandomSourceTest, SeedFromTheClockRepeatsWithTheClock) {
    test::FakeClock clock;
    RandomSource a = RandomSource::SeededFrom(clock);
    RandomSource b = RandomSource::SeededFrom(clock);
    EXPECT_EQ(Draws(a, 100, 50), Draws(b, 100, 50));
    clock.Advance(std::chrono::milliseconds(1));
    RandomSource later = RandomSource::SeededFrom(clock);
    RandomSource again = RandomSource::SeededFrom(test::FakeClock());
    EXPECT_NE(Draws(later, 100, 50), Draws(again, 100, 50));
}

TEST(RandomSourceTest, ShufflesWithTheStandardAlgorithm) {
    std::vector<int> a(20);
    std::iota(a.begin(), a.end(), 0);
    std::vector<int> b = a;
    RandomSource first(3);
    RandomSource second(3);
    std::shuffle(a.begin(), a.end(), first);
    std::shuffle(b.begin(), b.end(), second);
    EXPECT_EQ(a, b);
    // Sorting back to 0..19 shows the shuffle lost and duplicated nothing.
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(a, expected);
}

} // namespace
} // namespace jk::core
