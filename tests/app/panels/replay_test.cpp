// The effect playback queue: which scenes start a step, the step's timing and progress, the
// scenes queued meanwhile and the overflow.

#include "app/panels/replay.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using app::replay::advance_playback;
using app::replay::PlaybackQueue;
using app::replay::record_frame;
using std::chrono::milliseconds;

const app::replay::Clock::time_point t0{};

// A scene of fight step `seq`; with `effects` it carries one shot.
ks1::scene::Scene step(std::uint32_t seq, bool effects, std::uint32_t number = 0) {
    ks1::scene::Scene s;
    s.combat.fx.seq = seq;
    if (effects) s.combat.fx.shots.push_back({{1, 1}, {2, 2}, 170});
    s.step = number;
    return s;
}

app::screen::IndexedScreen frame_of(std::uint8_t v) {
    app::screen::IndexedScreen f;
    f.indices.assign(64000, v);
    return f;
}

TEST(PlaybackQueue, EffectStepsStartAndOtherScenesShowAtOnce) {
    PlaybackQueue q;
    // A new sequence without shots, hits, blasts or a walk is no step.
    auto shown = record_frame(q, step(5, false), frame_of(1), t0);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->new_step);
    EXPECT_FALSE(app::replay::busy(q));
    // A walk of one cell is none either; of two it is.
    ks1::scene::Scene walk = step(6, false);
    walk.combat.fx.walk = {{1, 1}};
    EXPECT_FALSE(app::replay::effect_step(walk, 0));
    walk.combat.fx.walk.push_back({1, 2});
    EXPECT_TRUE(app::replay::effect_step(walk, 0));
    EXPECT_FALSE(app::replay::effect_step(walk, 6));  // the same sequence again
    shown = record_frame(q, step(7, true), frame_of(2), t0);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->new_step);
    EXPECT_TRUE(app::replay::busy(q));
    EXPECT_EQ(q.step_sequence, 7u);
}

TEST(PlaybackQueue, ProgressFollowsTheStepLength) {
    struct Case {
        std::uint32_t pace;
        int at_ms;
        bool running;
        float progress;
    };
    const Case cases[] = {
        {400, 200, true, 0.5f},  {400, 399, true, 399.0f / 400},
        {400, 400, false, 0.0f}, {0, 0, true, 0.0f},  // 0 ms counts as 1
        {0, 1, false, 0.0f},
    };
    for (const Case& c : cases) {
        PlaybackQueue q;
        q.pace_ms = c.pace;
        ASSERT_TRUE(record_frame(q, step(1, true), frame_of(0), t0));
        const auto a = advance_playback(q, t0 + milliseconds(c.at_ms));
        EXPECT_EQ(a.progress.running, c.running) << c.pace << " " << c.at_ms;
        EXPECT_FLOAT_EQ(a.progress.fraction, c.progress) << c.pace << " " << c.at_ms;
        EXPECT_TRUE(a.due.empty());
    }
}

TEST(PlaybackQueue, QueuedScenesShowInOrderUpToTheNextStep) {
    PlaybackQueue q;
    q.pace_ms = 100;
    ASSERT_TRUE(record_frame(q, step(1, true, 10), frame_of(0), t0));
    // Held back: a plain scene, then a later one replacing it (the same sequence), then a step.
    EXPECT_FALSE(record_frame(q, step(1, true, 11), frame_of(0), t0));
    EXPECT_FALSE(record_frame(q, step(1, true, 12), frame_of(0), t0));
    EXPECT_FALSE(record_frame(q, step(2, true, 13), frame_of(0), t0));
    EXPECT_FALSE(record_frame(q, step(2, false, 14), frame_of(0), t0));
    ASSERT_EQ(q.queue.size(), 3u);
    EXPECT_EQ(q.queue[0].scene.step, 12u);
    EXPECT_TRUE(advance_playback(q, t0 + milliseconds(50)).due.empty());
    auto a = advance_playback(q, t0 + milliseconds(100));
    ASSERT_EQ(a.due.size(), 2u);  // the plain scene, then the step that starts
    EXPECT_EQ(a.due[0].scene.step, 12u);
    EXPECT_EQ(a.due[1].scene.step, 13u);
    EXPECT_TRUE(a.progress.running);
    EXPECT_EQ(a.progress.step, 2u);
    a = advance_playback(q, t0 + milliseconds(200));
    ASSERT_EQ(a.due.size(), 1u);
    EXPECT_EQ(a.due[0].scene.step, 14u);
    EXPECT_FALSE(a.progress.running);
    EXPECT_FALSE(app::replay::busy(q));
}

TEST(PlaybackQueue, HeldFrameGoesWithTheNextEntry) {
    PlaybackQueue q;
    ASSERT_TRUE(record_frame(q, step(1, true), frame_of(1), t0));
    q.held_frame = frame_of(9);
    EXPECT_FALSE(record_frame(q, step(1, false), frame_of(2), t0));
    EXPECT_FALSE(q.held_frame);
    EXPECT_EQ(q.queue.back().frame.indices[0], 9);
}

TEST(PlaybackQueue, OverflowShowsTheNewestAndDropsTheRest) {
    PlaybackQueue q;
    ASSERT_TRUE(record_frame(q, step(1000, true), frame_of(0), t0));
    for (std::uint32_t k = 1; k <= 32; ++k)
        EXPECT_FALSE(record_frame(q, step(1000 + k, true, k), frame_of(0), t0)) << k;
    q.held_frame = frame_of(7);
    const auto shown = record_frame(q, step(2000, true, 33), frame_of(1), t0);
    ASSERT_TRUE(shown);  // the 33rd: shown at once with the frame held back
    EXPECT_EQ(shown->scene.step, 33u);
    EXPECT_EQ(shown->frame.indices[0], 7);
    EXPECT_FALSE(app::replay::busy(q));
    EXPECT_FALSE(q.held_frame);
    // The next scene shows at once.
    EXPECT_TRUE(record_frame(q, step(2000, false, 34), frame_of(0), t0));
}

}  // namespace
