#include "engine/io/clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/io/real_ticks.h"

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

// A sleep as long as the wait to the next tick sees the tick passed, on a clock that was set
// as well; the wait is never longer than one tick.
TEST(RealClock, SleepToTheNextTickSeesItPassed) {
    engine::RealClock fresh;
    engine::RealClock moved;
    moved.set(12345);
    const std::chrono::duration<double> tick(1.0 / engine::kTicksPerSecond);
    for (int round = 0; round < 3; ++round) {
        const std::uint32_t a = fresh.now();
        const std::uint32_t b = moved.now();
        const std::chrono::nanoseconds wait = engine::until_next_real_tick();
        EXPECT_GT(wait.count(), 0);
        EXPECT_LE(wait, tick + std::chrono::microseconds(2));
        std::this_thread::sleep_for(wait);
        EXPECT_NE(fresh.now(), a) << round;
        EXPECT_NE(moved.now(), b) << round;
    }
}

}  // namespace
