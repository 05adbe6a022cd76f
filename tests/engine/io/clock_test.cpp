#include "engine/io/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(VirtualClock, SetPinsUntilTheNextTick) {
    engine::VirtualClock clock(41);
    EXPECT_EQ(clock.now(), 41u);
    clock.set(100);
    EXPECT_EQ(clock.now(), 100u);
    EXPECT_EQ(clock.counter(), 41u);  // pinning leaves the counter alone
    clock.idle();
    EXPECT_EQ(clock.now(), 100u);
    clock.wait_tick();
    EXPECT_EQ(clock.now(), 42u);  // unpinned: now reads the counter again
    EXPECT_EQ(clock.counter(), 42u);
}

TEST(VirtualClock, CounterWrapsAt32Bits) {
    engine::VirtualClock clock(0xFFFFFFFFu);
    clock.wait_tick();
    EXPECT_EQ(clock.now(), 0u);
}

TEST(RealClock, SetTakesEffectAtOnceAndCounterFollowsNow) {
    engine::RealClock clock;
    for (std::uint32_t tick : {0u, 1000u, 0xFFFFFFF0u}) {
        clock.set(tick);
        // A tick boundary may pass between the two reads.
        EXPECT_LE(clock.now() - tick, 1u) << tick;
        const std::uint32_t counter = clock.counter();
        EXPECT_LE(clock.now() - counter, 1u);
    }
}

TEST(RealClock, FreshClockReadsLikeTheBiosCounterOfTheDay) {
    engine::RealClock clock;
    EXPECT_LT(clock.now(), engine::kTicksPerDay + 1000);
}

TEST(RealClock, WaitTickLetsATickPass) {
    engine::RealClock clock;
    const std::uint32_t before = clock.now();
    clock.wait_tick();
    EXPECT_NE(clock.now(), before);
}

}  // namespace
