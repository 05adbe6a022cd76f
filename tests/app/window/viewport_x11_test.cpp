// The Viewport under the real pointer in a window under Xvfb, in a fight on a kit scene: a
// click on a door two cells away queues the walk to its neighbour for the game; the scene with
// the party there sends the key that steps in and its release; a 6-pixel drag is no click.

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/panels/ground_scene.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/xvfb.h"

namespace {

using ViewportX11 = kit::WindowX11Test;

// A 7 x 12 map: a door (flags 0, tile 5) at (3, 4) walled in but for (3, 3); the party at
// (3, 1), facing left.
kit::GroundScene door_fight() {
    kit::GroundScene g(7, 12);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) g.cell(3 + dr, 4 + dc, 0, 1);
    g.cell(3, 4, 0, 5).cell(3, 3, 1, 20);
    g.party(3, 1, 6);
    g.raw().fight = true;
    g.raw().combat.present = true;
    return g;
}

// The first walk among the commands queued for the game (hover commands go there too), as
// "walk r,c"; "none" when there is none.
std::string next_walk(app::window::WindowApp& app) {
    while (!app.ui_commands.empty()) {
        const std::any next = app::window::next_command(app);
        const auto* c = std::any_cast<ks1::squad::GroundCommand>(&next);
        if (!c || c->kind != 20 || c->action != 0 || !c->target) continue;
        if (const auto* cell = std::get_if<ks1::round::Cell>(&*c->target))
            return "walk " + std::to_string(cell->row) + "," + std::to_string(cell->col);
    }
    return "none";
}

TEST_F(ViewportX11, DoorClickWalksThenStepsInAndADragIsNoClick) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        // The classic preset: the Viewport at (0, 54) of the 320 x 200 screen, the game's own
        // scroll (0, 0).
        app.look.layout.preset = app::LayoutPreset::Classic;
        app.ui_state.view.layout_preset = 1;
        app.ui_state.view.fixed_view = true;
        std::erase_if(app.registry.entries, [](const auto& e) { return !e.view; });
        kit::GroundScene g = door_fight();
        {
            ks1::scene::Scene scene = g.build();
            host->notify(engine::AnyRef(scene));
        }
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const int bar = app::window::bar_height(app);
        const auto window_x = [&](double ux) {
            return std::to_string(
                static_cast<int>(area.x0 + (ux + 0.5) * area.width / area.grid_x));
        };
        const auto window_y = [&](double uy) {
            return std::to_string(
                static_cast<int>(area.y0 + (uy + 0.5) * area.height / area.grid_y) + bar);
        };
        const auto move = [&](double ux, double uy) {
            xdo("mousemove --window " + id + " " + window_x(ux) + " " + window_y(uy));
            settle(*host, 100);
        };
        // The door's middle: screen (16 * 4 + 8, 54 + 16 * 3 + 8).
        move(72, 110);
        xdo("click 1");
        settle(*host);
        std::printf("click: %s\n", next_walk(app).c_str());
        // The party arrives beside the door: Right turns it, then its release.
        g.party(3, 3, 6).raw().combat.logged = 1;
        {
            ks1::scene::Scene scene = g.build();
            host->notify(engine::AnyRef(scene));
        }
        std::string ring;
        // The game reads the answering input before its ring.
        for (const engine::input::InputEvent& e : app.decision_input.events)
            ring += engine::input::to_text(e) + " ";
        for (const engine::input::InputEvent& e : app.input.events)
            ring += engine::input::to_text(e) + " ";
        std::printf("arrived: %s\n", ring.c_str());
        // A drag of 6 screen pixels within a cell is no click.
        app.ui_commands.clear();
        move(16 * 7 + 2, 54 + 16 * 5 + 4);
        xdo("mousedown 1");
        settle(*host, 100);
        move(16 * 7 + 8, 54 + 16 * 5 + 4);
        xdo("mouseup 1");
        settle(*host);
        std::printf("drag: %s\n", next_walk(app).c_str());
        return 0;
    });
    EXPECT_EQ(r.out, "click: walk 3,3\narrived: Key(333) KeyUp(333) \ndrag: none\n") << r.err;
}

}  // namespace
