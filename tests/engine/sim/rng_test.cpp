/*
 * Pins down the engine's random numbers: the exact sequence from seed 1, the arithmetic of one
 * step, and the log that draw keeps of its results. The generator state is a seed and that log.
 * Filling or taking the log must not disturb the seed, and the last two tests watch over this.
 */
#include "engine/sim/rng.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

namespace rng = engine::rng;

// The first twelve values of this generator from seed 1.
const std::vector<std::uint16_t> kFromSeedOne = {41,    18467, 6334,  26500, 19169, 15724,
                                                 11478, 29358, 26962, 24464, 5705,  28145};

TEST(EngineRng, DrawsTheKnownSequenceFromSeedOneAndLogsIt) {
    rng::EngineRng g;
    std::vector<std::uint16_t> got;
    for (std::size_t i = 0; i < kFromSeedOne.size(); ++i) got.push_back(rng::draw(g));
    EXPECT_EQ(got, kFromSeedOne);
    EXPECT_EQ(g.draws, kFromSeedOne);
}

// The value comes from the new seed, shifted right by 16 and cut to 15 bits: 2745024 / 65536 gives
// 41, and 3357800067 gives 51235, less 32768 is 18467.
TEST(EngineRng, OneDrawAdvancesTheSeedModulo2To32AndKeepsFifteenBits) {
    struct Case {
        std::uint32_t seed, next;
        std::uint16_t value;
    };
    const Case cases[] = {
        {1, 2745024, 41},              // 1 x 214013 + 2531011
        {2745024, 3357800067, 18467},  // bit 31 of the seed is not part of the value
        {0xFFFFFFFF, 2316998, 35},     // the product wraps
    };
    for (const Case& c : cases) {
        rng::EngineRng g{c.seed, {}};
        EXPECT_EQ(rng::draw(g), c.value) << c.seed;
        EXPECT_EQ(g.seed, c.next) << c.seed;
    }
}

TEST(EngineRng, CharacteristicsPairConsecutiveDraws) {
    rng::EngineRng g;
    // (41 % 6) + (18467 % 6) + 2 = 12, (6334 % 6) + (26500 % 6) + 2 = 10, ...
    EXPECT_EQ(rng::roll_characteristics(g), (std::array<std::uint8_t, 6>{12, 10, 11, 2, 8, 12}));
    // Six rolls use exactly twelve draws. The fourth is the lowest possible: 11478 and 29358 both
    // divide by 6, leaving 0 + 0 + 2.
    EXPECT_EQ(g.draws, kFromSeedOne);
}

TEST(EngineRng, AFullLogIsEmptiedBeforeTheNextDraw) {
    rng::EngineRng g;
    for (std::size_t i = 0; i < rng::kMaxDraws; ++i) rng::draw(g);
    EXPECT_EQ(g.draws.size(), rng::kMaxDraws);
    const std::uint16_t next = rng::draw(g);
    EXPECT_EQ(g.draws, std::vector<std::uint16_t>{next});
}

TEST(EngineRng, TakingTheLogLeavesItEmptyAndTheSequenceUnbroken) {
    rng::EngineRng g;
    for (int i = 0; i < 3; ++i) rng::draw(g);
    // Kept from before the call, to show that taking the log neither changes the seed nor reports
    // another one.
    const std::uint32_t seed = g.seed;
    const rng::TakenLog taken = rng::take_log(g);
    EXPECT_EQ(taken.draws,
              std::vector<std::uint16_t>(kFromSeedOne.begin(), kFromSeedOne.begin() + 3));
    EXPECT_EQ(taken.seed, seed);
    EXPECT_TRUE(g.draws.empty());
    EXPECT_EQ(g.seed, seed);
    EXPECT_EQ(rng::draw(g), kFromSeedOne[3]);
    EXPECT_EQ(g.draws.size(), 1u);
}

}  // namespace
