// The Party strip and the keyboard cursor in a window under Xvfb, on a kit squad-turn scene:
// a click on END TURN gives the game the end of the turn, a right click on the third portrait
// its F-key with the release queued behind it, and x, Right, Enter the walk to the cell right
// of the acting member.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/panels/party_scene.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/xvfb.h"

namespace {

using PartyStripX11 = kit::WindowX11Test;

// The commands queued for the game past the hovers, as "kind" or "walk r,c"; "none" when empty.
std::string game_commands(app::window::WindowApp& app) {
    std::string out;
    while (!app.ui_commands.empty()) {
        const std::any next = app::window::next_command(app);
        const auto* c = std::any_cast<ks1::squad::GroundCommand>(&next);
        if (!c || c->kind == 1) continue;
        out += out.empty() ? "" : " ";
        const auto* cell = c->target ? std::get_if<ks1::round::Cell>(&*c->target) : nullptr;
        if (c->kind == 20 && c->action == 0 && cell)
            out += "walk " + std::to_string(cell->row) + "," + std::to_string(cell->col);
        else
            out += std::to_string(c->kind);
    }
    return out.empty() ? "none" : out;
}

TEST_F(PartyStripX11, EndTurnPortraitFKeyAndCursorWalk) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        // Ada, Bo and Cy, broken up: Bo acts from (3, 4) of a 7 x 12 map in the open squad turn.
        kit::GroundScene g(7, 12);
        g.party(3, 2).walker(0, 3, 2).walker(1, 3, 4).walker(2, 5, 2);
        ks1::scene::Scene scene = g.build();
        scene.party = kit::party_block({"Ada", "Bo", "Cy"}, {0, 1, 2, 7, 7});
        scene.fight = scene.combat.present = true;
        scene.combat.squad_turn = scene.combat.turn_open = true;
        scene.broken = true;
        scene.acting = 1;
        host->notify(engine::AnyRef(scene));

        // The modern layout: the strip docked where the layout pass puts it. (The classic one
        // hands the strip's 1990 rectangle to the 1990 screen's own click handling.)
        app::window::refresh_frame(app, app.main_window_id);
        const auto strip = std::ranges::find(app.registry.entries, std::string_view{"Party strip"},
                                             &app::panels::PanelEntry::name);
        const auto* docked = std::get_if<app::panels::Docked>(&strip->placement);
        if (!docked) return 8;
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const int bar = app::window::bar_height(app);
        const auto move = [&](double ux, double uy) {
            ux += docked->rect.x;
            uy += docked->rect.y;
            const auto x = static_cast<int>(area.x0 + (ux + 0.5) * area.width / area.grid_x);
            const auto y = static_cast<int>(area.y0 + (uy + 0.5) * area.height / area.grid_y) + bar;
            xdo("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
            settle(*host, 100);
        };
        move(230, 10);
        xdo("click 1");
        settle(*host);
        std::printf("end turn: %s\n", game_commands(app).c_str());
        std::fflush(stdout);

        move(100, 20);  // the third portrait (slot 2: x 86 to 125)
        xdo("click 3");
        settle(*host);
        // The game reads the answering input before its ring.
        const auto queued = [&] {
            std::string out;
            for (const engine::input::InputEvent& e : app.decision_input.events)
                out += " " + engine::input::to_text(e);
            for (const engine::input::InputEvent& e : app.input.events)
                out += " " + engine::input::to_text(e);
            return out;
        };
        const std::string pressed = queued();
        std::printf("right click:%s\n", pressed.c_str());
        std::fflush(stdout);
        if (!pressed.empty()) {
            const std::uint16_t key = host->read_key();
            std::printf("read %d, left:%s\n", key, queued().c_str());
        }
        app.ui_commands.clear();

        xdo("key --window " + id + " x Right Return");
        settle(*host);
        std::printf("keys: %s\n", game_commands(app).c_str());
        return 0;
    });
    EXPECT_EQ(
        r.out,
        "end turn: 22\nright click: Key(317) KeyUp(317)\nread 317, left: KeyUp(317)\nkeys: walk "
        "3,5\n")
        << r.err;
}

}  // namespace
