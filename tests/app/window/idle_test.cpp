// The idle work with its clock given: nothing when nothing is due, the 50-millisecond hold
// count, the one-second look save, the faithful mode and the close.

#include "app/window/idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <vector>

#include "app/window/host.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Idle : ::testing::Test {
    kit::TempDir dir;
    app::window::WindowApp app;
    app::window::Instant t0 = std::chrono::steady_clock::now();
    Idle() {
        app.settings_path = dir / "look.toml";
        app.second_tick_at = app.refresh_tick_at = t0;
    }
    void hold_cargo() {
        app.ui_state.capture = app::window::UiState::Capture{"Cargo", 0, std::nullopt};
        app.main_pointer = std::pair{10.0, 10.0};
    }
};

TEST_F(Idle, NothingDueDoesNothing) {
    app.look_dirty = true;
    hold_cargo();
    app::window::about_to_wait(app, t0 + 49ms);
    EXPECT_TRUE(app.look_dirty);
    EXPECT_FALSE(fs::exists(app.settings_path));
    EXPECT_EQ(app.hold_ticks, 0u);
    EXPECT_EQ(app.refresh_tick_at, t0);
    EXPECT_EQ(app.second_tick_at, t0);
    EXPECT_FALSE(app.exit_requested);
}

// A changed setting is written at the first pass a second on, and only then.
TEST_F(Idle, ChangedLookIsSavedOnceASecond) {
    app.look_dirty = true;
    app::window::about_to_wait(app, t0 + 999ms);
    EXPECT_FALSE(fs::exists(app.settings_path));
    app::window::about_to_wait(app, t0 + 1s);
    EXPECT_TRUE(fs::exists(app.settings_path));
    EXPECT_FALSE(app.look_dirty);
    EXPECT_EQ(app.second_tick_at, t0 + 1s);
    fs::remove(app.settings_path);
    app::window::about_to_wait(app, t0 + 2500ms);  // due, but nothing changed
    EXPECT_FALSE(fs::exists(app.settings_path));
}

// The hold counts 50-millisecond ticks while the left button holds Cargo; anything else resets.
TEST_F(Idle, HeldCargoCountsTicks) {
    hold_cargo();
    for (int i = 1; i <= 9; ++i) app::window::about_to_wait(app, t0 + i * 50ms);
    EXPECT_EQ(app.hold_ticks, 9u);
    app::window::about_to_wait(app, t0 + 470ms);  // 20 ms after the last tick: not due
    EXPECT_EQ(app.hold_ticks, 9u);
    app.ui_state.capture->button = 1;
    app::window::about_to_wait(app, t0 + 500ms);
    EXPECT_EQ(app.hold_ticks, 0u);
    hold_cargo();
    app.ui_state.capture->panel = "Buy";
    app::window::about_to_wait(app, t0 + 550ms);
    EXPECT_EQ(app.hold_ticks, 0u);
}

// Faithful: no panel-window or 50-millisecond work, but the second and the close still run.
TEST_F(Idle, FaithfulRunsOnlyTheSecondAndTheClose) {
    app.faithful = true;
    hold_cargo();
    app.look_dirty = true;
    app::window::about_to_wait(app, t0 + 1s);
    EXPECT_EQ(app.hold_ticks, 0u);
    EXPECT_EQ(app.refresh_tick_at, t0);
    EXPECT_FALSE(app.look_dirty);
    EXPECT_FALSE(fs::exists(app.settings_path));
    app.close_requested = true;
    app::window::about_to_wait(app, t0 + 1001ms);
    EXPECT_TRUE(app.exit_requested);
}

}  // namespace

namespace {

// The playback progress is drawn again only when it moves into another twentieth of a step.
TEST(PlaybackProgress, RedrawnByTwentieths) {
    using app::replay::Progress;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Progress drawn, now;
        bool changed;
    };
    const std::vector<Case> cases{
        {{}, {}, false},
        {{true, 3, 0.5f}, {}, true},                  // the step ended
        {{}, {true, 3, 0.0f}, true},                  // a step started
        {{true, 3, 0.5f}, {true, 4, 0.5f}, true},     // another step
        {{true, 3, 0.50f}, {true, 3, 0.54f}, false},  // less than a twentieth
        {{true, 3, 0.54f}, {true, 3, 0.55f}, true},   // into the next twentieth
        {{true, 3, nan}, {true, 3, 0.01f}, false},    // not a number counts as 0
        {{true, 3, 0.0f}, {true, 3, 3e38f}, true},    // clamped, still another
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::window::progress_changed(c.drawn, c.now), c.changed)
            << c.drawn.fraction << " -> " << c.now.fraction;
}

}  // namespace
