// The idle work with its clock given: nothing when nothing is due, the 50-millisecond hold
// count and its pause during a drag, the frame held back by a step's playback, the one-second
// look save, the faithful mode and the close; the repeated Cargo press on a real host.

#include "app/window/idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "app/window/host.h"
#include "tests/kit/fake_panel.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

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

// While a panel is dragged the 50-millisecond work waits: the hold count neither grows nor
// resets, and goes on once the drag is over.
TEST_F(Idle, DragPausesTheHeldClick) {
    hold_cargo();
    for (int i = 1; i <= 3; ++i) app::window::about_to_wait(app, t0 + i * 50ms);
    app.ui_state.drag = app::window::UiState::Drag{"Side panel", 0, {0, 0}, {0, 0}, std::nullopt};
    for (int i = 4; i <= 9; ++i) app::window::about_to_wait(app, t0 + i * 50ms);
    EXPECT_EQ(app.hold_ticks, 3u);
    EXPECT_EQ(app.refresh_tick_at, t0 + 450ms);
    app.ui_state.drag.reset();
    app::window::about_to_wait(app, t0 + 500ms);
    EXPECT_EQ(app.hold_ticks, 4u);
}

// The frame held back while a step plays, or entries wait, shows at the first pass after.
TEST_F(Idle, HeldFrameShowsOncePlaybackIsOver) {
    app::screen::IndexedScreen frame;
    frame.indices.assign(64000, 5);
    app.playback.held_frame = frame;
    app.playback.step_started = t0;
    app::window::about_to_wait(app, t0 + 10ms);
    EXPECT_TRUE(app.playback.held_frame) << "the step still plays";
    app.playback.queue.push_back({ks1::scene::Scene{}, {}, false});
    app::window::about_to_wait(app, t0 + 20ms);
    EXPECT_TRUE(app.playback.held_frame) << "an entry still waits";
    app.playback.step_started.reset();
    app.playback.queue.clear();
    app.redraw_wanted = false;
    app::window::about_to_wait(app, t0 + 30ms);
    EXPECT_FALSE(app.playback.held_frame);
    EXPECT_EQ(app.ui_state.view.frame.indices, frame.indices);
    EXPECT_TRUE(app.redraw_wanted);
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

// An input poll with nothing to hand over waits for the clock's next tick or for the idle work's
// next due time, whichever is first (the 50-millisecond work only with the pointer in the
// window); a millisecond without a tick to wait for or while a step plays back; nothing when
// work is overdue.
TEST_F(Idle, PollWaitsForTheTickOrTheNextIdleWork) {
    struct Case {
        const char* name;
        std::chrono::milliseconds at;
        std::optional<std::chrono::nanoseconds> tick;
        bool pointer;
        bool playing;
        bool faithful;
        std::chrono::nanoseconds want;
    };
    const Case cases[] = {
        {"tick first", 10ms, 30ms, true, false, false, 30ms},
        {"refresh first", 10ms, 54ms, true, false, false, 40ms},
        {"refresh overdue", 60ms, 20ms, true, false, false, 0ms},
        {"pointer outside: no refresh", 10ms, 54ms, false, false, false, 54ms},
        {"no tick known", 10ms, std::nullopt, true, false, false, 1ms},
        {"playback", 10ms, 30ms, true, true, false, 1ms},
        {"faithful: no refresh", 10ms, 54ms, true, false, true, 54ms},
        {"faithful: the second", 990ms, 54ms, true, false, true, 10ms},
    };
    for (const Case& c : cases) {
        app.faithful = c.faithful;
        app.main_pointer.reset();
        if (c.pointer) app.main_pointer = std::pair{10.0, 10.0};
        app.playback.step_started.reset();
        if (c.playing) app.playback.step_started = t0;
        EXPECT_EQ(app::window::poll_wait(app, t0 + c.at, c.tick), c.want) << c.name;
    }
}

// Held on Cargo, the press repeats at the eighth and tenth tick, and what the panel answers
// goes on to the game.
TEST(IdleHost, HeldCargoPressForwardsItsCommands) {
    kit::TempDir dir;
    const kit::ChildRun r = kit::run_headless_window_child([&] {
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!made) return 9;
        app::window::WindowHost& host = **made;
        auto& app = host.app;
        const kit::PanelLog log = std::make_shared<std::vector<std::string>>();
        using S = app::panels::PanelSide;
        app.registry.entries = {
            kit::fake_entry(log, "Picture", {0, 0, 320, 200}, S::Fill, 0),
            kit::fake_entry(log, "Cargo", {100, 100, 50, 50}, S::Centred, 95),
        };
        namespace ui = app::window::ui;
        kit::fake_of(app.registry.entries[1]).answer = [](const app::window::PointerEvent& e) {
            return e.kind == app::window::PointerKind::Down
                       ? app::window::UiCommands{ui::SelectMember{2}}
                       : app::window::UiCommands{};
        };
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        app.main_pointer = std::pair{area.x0 + 120.5 * area.width / area.grid_x,
                                     area.y0 + 120.5 * area.height / area.grid_y};
        app.ui_state.capture = app::window::UiState::Capture{"Cargo", 0, std::nullopt};
        const auto t0 = app.refresh_tick_at;
        for (int i = 1; i <= 10; ++i) app::window::about_to_wait(app, t0 + i * 50ms);
        std::printf("%s:", kit::take_log(log).c_str());
        for (std::any c = host.next_command(); c.has_value(); c = host.next_command())
            std::printf(" %s", ks1::squad::GroundCommand::select(2) ==
                                       std::any_cast<ks1::squad::GroundCommand>(c)
                                   ? "SelectMember(2)"
                                   : "other");
        std::printf("\n");
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.out,
              "Cargo Down(Left) 20,20 | Cargo Down(Left) 20,20: SelectMember(2) SelectMember(2)\n")
        << r.err;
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
