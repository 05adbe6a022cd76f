// The panel windows' layout and scene installation: the pointer anchor, the combat log, the pointer
// state after a change of screen and the viewport selection.

#include "app/window/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/panels/render.h"
#include "app/window/host.h"
#include "engine/core/panic.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

namespace {

using app::window::PanelWindowLayout;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// Each row gives a window size w x h, a panel size pw x ph and the look, then the scale and the
// source size expected from them. The scale is the smaller of the two side ratios, and the source
// is the window divided by that scale.
TEST(PanelWindowLayout, ScaleAndSourceSize) {
    struct Case {
        const char* name;
        std::uint32_t w, h, pw, ph;
        app::Shape shape;
        app::Scale scale;
        double want_scale;
        std::uint32_t sw, sh;
    };
    using app::Scale;
    using app::Shape;
    // Worked rows: 1000/320 is 3.125 and 600/200 is 3, so the height decides and 1000/3 is cut to
    // 333. With a height of 700 the width decides, and 700/3.125 gives 224. Classic pixels are 1.2
    // times as tall as wide, so 600/240 is 2.5, floored to 2, and the source height is 600/2.4 =
    // 250. Integer does not floor a scale below one, so 0.5 stays. Zero sizes still give a source
    // of at least 1x1, and a zero panel side counts as 1.
    const std::vector<Case> cases = {
        {"whole scale", 1000, 600, 320, 200, Shape::Square, Scale::Integer, 3.0, 333, 200},
        {"fill", 1000, 600, 320, 200, Shape::Square, Scale::Fill, 3.0, 333, 200},
        {"fill, fraction", 1000, 700, 320, 200, Shape::Square, Scale::Fill, 3.125, 320, 224},
        {"tall pixels", 1000, 600, 320, 200, Shape::Classic, Scale::Integer, 2.0, 500, 250},
        {"below one kept", 160, 100, 320, 200, Shape::Square, Scale::Integer, 0.5, 320, 200},
        {"zero window", 0, 0, 320, 200, Shape::Square, Scale::Integer, 1.0 / 8192, 1, 1},
        {"zero panel", 50, 40, 0, 0, Shape::Square, Scale::Integer, 40.0, 1, 1},
        {"sides cut", 20000, 20000, 1, 1, Shape::Square, Scale::Integer, 8192.0, 1, 1},
    };
    for (const Case& c : cases) {
        app::Look look;
        look.shape = c.shape;
        look.scale = c.scale;
        const PanelWindowLayout l = app::window::panel_window_layout(c.w, c.h, c.pw, c.ph, look);
        EXPECT_DOUBLE_EQ(l.scale, c.want_scale) << c.name;
        EXPECT_EQ(std::pair(l.source_width, l.source_height), std::pair(c.sw, c.sh)) << c.name;
        // The target is the window's own width cut to 8192, which changes just the 20000 row. A
        // zero window keeps a target width of 0 although its source is 1x1.
        EXPECT_EQ(l.target_width, std::min(c.w, 8192u)) << c.name;
    }
}

// The layout refresh docks the window's registry in the canvas of the screen layout (320 x 200
// while the window shows the screen alone), a Window placement kept, and the Viewport's and
// Combat log's sizes follow.
TEST(RefreshLayout, DocksTheRegistryInTheScreenCanvas) {
    kit::TempDir dir;
    // The window work runs in a child process, so its results come back as printed text and an
    // exit code. Code 9 means the host could not be made, which keeps that apart from wrong
    // rectangles.
    const kit::ChildRun r = kit::run_headless_window_child([&] {
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!made) return 9;
        app::window::WindowHost& host = **made;
        auto& app = host.app;
        Scene scene(ScreenKind::Ground);
        host.notify(engine::AnyRef(scene));
        // Gives a panel's placement as text. Hidden is tested before the placement, so a docked
        // but hidden panel reads "hidden", and a placement other than Docked reads "elsewhere".
        const auto rect = [&](const char* name) {
            for (const auto& e : app.registry.entries) {
                if (e.name != name) continue;
                if (e.hidden) return std::string("hidden");
                if (const auto* d = std::get_if<app::panels::Docked>(&e.placement))
                    return std::to_string(d->rect.x) + "," + std::to_string(d->rect.y) + " " +
                           std::to_string(d->rect.width) + "x" + std::to_string(d->rect.height);
                return std::string("elsewhere");
            }
            return std::string("missing");
        };
        const auto size = [](const auto& s) {
            return s ? std::to_string(s->first) + "x" + std::to_string(s->second) : "none";
        };
        app::window::refresh_layout(app, app.main_window_id);
        const auto area = *app::window::main_area(app);
        const auto screen = app::render::screen_layout(area.first, area.second, app.look, scene);
        std::printf("area %ux%u canvas %ux%u\n", area.first, area.second, screen.canvas_width,
                    screen.canvas_height);
        std::printf("viewport %s log %s side %s minimap %s sizes %s %s\n", rect("Viewport").c_str(),
                    rect("Combat log").c_str(), rect("Side panel").c_str(), rect("Minimap").c_str(),
                    size(app.ui_state.view.viewport_size).c_str(),
                    size(app.ui_state.view.log_size).c_str());
        // Any placement that is not Docked would print "elsewhere" here. If the second refresh
        // docked the panel again, a rectangle would be printed instead.
        for (auto& e : app.registry.entries)
            if (e.name == "Side panel") e.placement = app::panels::InWindow{7, 256, 292};
        app::window::refresh_layout(app, app.main_window_id);
        std::printf("side panel in a window: %s\n", rect("Side panel").c_str());
        // Flushed before the body returns, so the captured text does not depend on how the child
        // process ends.
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0);
    // The canvas fits a scale of 3 with tall pixels: 1080/3 = 360 and 1100/3.6 = 305. The four
    // panels tile one block without gaps: 232 + 128 = 360 across, while 100 + 133 + 36 on the left
    // and 100 + 23 + 146 on the right both end at 269.
    EXPECT_EQ(r.out,
              "area 1080x1100 canvas 360x305\n"
              "viewport 0,100 232x133 log 0,233 232x36 side 232,123 128x146 minimap 232,100 "
              "128x23 sizes 232x133 232x36\n"
              "side panel in a window: elsewhere\n");
}

// The view corner is passed signed but stored in unsigned fields, so a left of -6 is held as
// 65530. The anchor test relies on it being read back as -6.
Scene ground(std::uint16_t level_id, std::int16_t left, std::int16_t top) {
    Scene s(ScreenKind::Ground);
    s.level_ids = {level_id, 1};
    s.level = 2;
    s.view_left = static_cast<std::uint16_t>(left);
    s.view_top = static_cast<std::uint16_t>(top);
    return s;
}

// Each test gets a fresh WindowApp with no host or window behind it. The false that install passes
// is the new-step flag, so a test that needs it set calls install_scene directly.
struct Install : ::testing::Test {
    app::window::WindowApp app;
    void install(Scene scene) { app::window::install_scene(app, {std::move(scene), {}, false}); }
};

TEST_F(Install, AnchorFollowsTheLevelAndTheCameraTarget) {
    using Anchor = std::pair<float, float>;
    app::panels::GameView& view = app.ui_state.view;
    install(ground(7, 10, 4));
    // The anchor is row first, then column, and the view corner counts in half cells: top 4 gives
    // 4/2 + 3.5 = 5.5 and left 10 gives 10/2 + 6 = 11.
    EXPECT_EQ(view.anchor, Anchor(5.5f, 11.0f)) << "a new level: the middle of the game's window";
    view.anchor = {20.0f, 30.0f};  // the viewport moved it
    install(ground(7, 40, 40));
    EXPECT_EQ(view.anchor, Anchor(20.0f, 30.0f)) << "same level: kept";
    view.anchor = {1e9f, -1e9f};
    install(ground(7, 40, 40));
    EXPECT_EQ(view.anchor, Anchor(32767.0f, -32768.0f)) << "cut to 16 bits";
    view.anchor = {std::nanf(""), 3.0f};
    install(ground(7, 40, 40));
    // The axes are repaired separately: the row falls back to 40/2 + 3.5 = 23.5, while the finite
    // column 3 is kept.
    EXPECT_EQ(view.anchor, Anchor(23.5f, 3.0f)) << "not finite: the window's middle row";
    Scene grouped = ground(7, 40, 40);
    grouped.row = 8;
    grouped.col = 12;
    view.camera_target = {0, 3};
    install(grouped);
    // The level is unchanged, so without the target the anchor would have stayed at 23.5, 3. The
    // group's half-cell position 8, 12 becomes the middle of its cell: 8/2 + 0.5 and 12/2 + 0.5.
    EXPECT_EQ(view.anchor, Anchor(4.5f, 6.5f)) << "the camera target: the group's cell";
    // Cleared so that the installs below exercise the level rule and not the camera target.
    view.camera_target = {};
    EXPECT_EQ(view.zoom, 1.0f) << "the scene never sets the user's zoom";

    install(ground(8, -6, 2));
    EXPECT_EQ(view.anchor, Anchor(4.5f, 3.0f)) << "another level: recentred";
    // A Record screen of the same level in between keeps the anchor; one without a level
    // record recentres it.
    view.anchor = {1.0f, 1.0f};
    Scene record = ground(8, 0, 0);
    record.kind = ScreenKind::Record;
    install(record);
    install(ground(8, -6, 2));
    EXPECT_EQ(view.anchor, Anchor(1.0f, 1.0f));
    install(Scene(ScreenKind::Record));
    install(ground(8, -6, 2));
    EXPECT_EQ(view.anchor, Anchor(4.5f, 3.0f));
}

TEST_F(Install, FightsSeenCountRisingEdges) {
    // The flag rises at the second and the fifth scene. The third continues the same fight, so the
    // count is 2 and not 3.
    for (const bool fight : {false, true, true, false, true}) {
        Scene s = ground(1, 0, 0);
        s.fight = fight;
        install(s);
    }
    EXPECT_EQ(app.ui_state.view.fights_begun, 2);
    app.ui_state.view.fights_begun = 255;
    Scene calm = ground(1, 0, 0), fight = ground(1, 0, 0);
    fight.fight = true;
    // The loop ended in a fight, so a calm scene has to come first. Without it the next install
    // would be no rising edge, and the 255 would not show that the counter stops there instead of
    // wrapping to 0.
    install(calm);
    install(fight);
    EXPECT_EQ(app.ui_state.view.fights_begun, 255);
}

std::vector<std::string> lines(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("line " + std::to_string(i));
    return out;
}

std::string log_of(const app::combat_log::CombatLog& log) {
    std::string out;
    for (const auto& e : log.entries) out += std::to_string(e.kind) + ":" + e.text + " ";
    return out;
}

TEST_F(Install, MessagesFillTheCombatLog) {
    Scene s = ground(1, 0, 0);
    s.message_count = 3;
    s.messages = lines(1, 3);
    s.message_history = lines(0, 3);
    install(s);
    EXPECT_EQ(log_of(app.ui_state.view.combat_log), "1:line 0 1:line 1 1:line 2 ");
    s.message_count = 5;
    s.messages = lines(2, 5);
    install(s);
    EXPECT_EQ(log_of(app.ui_state.view.combat_log),
              "1:line 0 1:line 1 1:line 2 1:line 3 1:line 4 ");
    install(s);  // the same count: nothing new
    EXPECT_EQ(app.ui_state.view.combat_log.entries.size(), 5u);
    // The count fell back (a new game): emptied, then refilled from the latest lines.
    s.message_count = 1;
    s.messages = {"again"};
    // With no history left, the refill has to come from the messages.
    s.message_history.clear();
    install(s);
    EXPECT_EQ(log_of(app.ui_state.view.combat_log), "1:again ");
    // The ring keeps the newest 256.
    s.message_count = 0;
    // Brings the remembered count back to 0, so that the next install is a rise and not another
    // fall.
    install(s);
    s.message_count = 1;
    s.message_history = lines(0, 300);
    app.ui_state.view.combat_log = {};
    install(s);
    ASSERT_EQ(app.ui_state.view.combat_log.entries.size(), 256u);
    // The count rose by just 1, yet the emptied log takes the long history: 300 - 256 = 44 lines
    // drop off the front.
    EXPECT_EQ(app.ui_state.view.combat_log.entries.front().text, "line 44");
}

TEST_F(Install, ChangeOfScreenResetsThePointerState) {
    install(ground(1, 0, 0));
    // Sets by hand what a press and a hover would leave behind, with values that differ from the
    // ones expected after a reset.
    const auto held = [&] {
        app.ui_state.capture = app::window::UiState::Capture{"Viewport", 0, std::nullopt};
        app.ui_state.hover_panel = "Minimap";
        app.ui_state.hover_mode = 2;
        app.faithful_pointer.buttons = 1;
        app.pointer_focus = app::window::WindowApp::Focus{"Viewport", 3, 4};
    };
    held();
    install(ground(1, 0, 0));
    EXPECT_TRUE(app.pointer_focus && app.ui_state.capture && app.faithful_pointer.buttons == 1)
        << "the same screen keeps it";
    install(Scene(ScreenKind::Record));
    EXPECT_FALSE(app.pointer_focus || app.ui_state.capture || app.ui_state.hover_panel);
    EXPECT_EQ(app.faithful_pointer.buttons, 0);
    // The reset value is 3, not 0.
    EXPECT_EQ(app.ui_state.hover_mode, 3);
    EXPECT_EQ(app.ui_scene->kind, ScreenKind::Record);
}

TEST_F(Install, SelectionStepAndThePendingClick) {
    // The first two values are the pointer position, which a new selection copies as its own x and
    // y.
    app.faithful_pointer = {100, 50, 0, true};
    Scene picked = ground(1, 0, 0);
    picked.selection = ks1::scene::SceneSelection{77, 2};
    picked.step = 12;
    app::window::install_scene(app, {picked, {}, true});
    ASSERT_TRUE(app.selection);
    EXPECT_EQ(app.selection->unit, (ks1::scene::SceneSelection{77, 2}));
    EXPECT_EQ(app.selection->x, 100);
    EXPECT_EQ(app.selection->y, 50);
    EXPECT_TRUE(app.last_entry_new_step);
    EXPECT_EQ(app.last_entry_step, 12u);
    // Both the scene's selection and the pointer change here, but the selection made earlier keeps
    // unit 77.
    picked.selection = ks1::scene::SceneSelection{5, 0};
    app.faithful_pointer.x = 1;
    install(picked);
    EXPECT_EQ(app.selection->unit.id, 77u) << "a selection already made stays";
    app.menu_source_panel = "Minimap";
    // A scene without a selection ends the one in force, and the panel its menu came from is
    // forgotten with it.
    install(ground(1, 0, 0));
    EXPECT_FALSE(app.selection || app.menu_source_panel);

    // Kept in a named variable so that the pending click is still taken while the next line runs.
    // Installing a scene needs it too, and a second use at the same time panics.
    const auto in_use = app.ui_state.view.pending_click.take();
    EXPECT_THROW(install(ground(1, 0, 0)), engine::Panic);
}

TEST(ForgetOnMode, StartupAndCharacterScreensEmptyTheProbeAndTheKeptSave) {
    // The first row names std::pair so that the list's type can be deduced; the bare braces after
    // it convert to that type.
    for (const auto& [kind, kept] : {std::pair{ScreenKind::Startup, false},
                                     {ScreenKind::Cg, false},
                                     {ScreenKind::Ground, true},
                                     {ScreenKind::Space, true},
                                     {ScreenKind::Picture, true}}) {
        // Built anew for each kind with both parts filled, so an empty part afterwards can only
        // come from forget_on_mode.
        app::bug::BugCache cache{ks1::prompts::StateProbe{"s:00", engine::Bytes{1}, "scn", 1},
                                 engine::Bytes{7}};
        app::bug::forget_on_mode(cache, Scene(kind));
        EXPECT_EQ(cache.probe.has_value(), kept);
        EXPECT_EQ(cache.kept_save.has_value(), kept);
    }
}

}  // namespace
