// The registered Continue and Cargo panels under the real pointer in a window under Xvfb: one
// click anywhere answers an ack prompt, and a "+" press on another cargo row sends that row's
// selection keys, then the list's increase keys. The keys are read as the game reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/decisions.h"
#include "tests/kit/xvfb.h"

namespace {

using ShopX11 = kit::WindowX11Test;

TEST_F(ShopX11, AckClickAnywhereAndCargoPlus) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        // The classic preset keeps the plain 320x200 screen, the overlays placed over it.
        app.look.layout.preset = app::LayoutPreset::Classic;
        app.ui_state.view.layout_preset = 1;
        // Only the panels with their own view are under test: an overlay entry without one
        // (the Ovrel page, the text input box) would take the clicks over them.
        std::erase_if(app.registry.entries, [](const auto& e) { return !e.view; });
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host->notify(engine::AnyRef(ground));
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const int bar = app::window::bar_height(app);
        auto click_at = [&](double ux, double uy) {
            const auto x = static_cast<int>(area.x0 + (ux + 0.5) * area.width / area.grid_x);
            const auto y = static_cast<int>(area.y0 + (uy + 0.5) * area.height / area.grid_y) + bar;
            xdo("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
            xdo("click 1");
        };

        host->present_decision(kit::key_decision(5, {{"other", 32}, {"continue", 13}}));
        click_at(37, 181);
        std::printf("ack %d\n", host->read_key());
        std::fflush(stdout);

        engine::play::Decision cargo = kit::key_decision(2, {{"esc", 27}});
        cargo.id = "d:9";
        cargo.title = "Cargo";
        cargo.context.program = "t";
        cargo.context.routine = "11571";
        engine::play::List list;
        for (const std::uint16_t key : {'a', 'b', 'c'}) {
            engine::play::Row row;
            row.label = std::string("Ore ") + static_cast<char>(key);
            row.input = {engine::input::Key{key}};
            list.rows.push_back(row);
        }
        list.increase = {engine::input::Key{43}};
        list.submit = {engine::input::Key{13}};
        cargo.list = list;
        host->present_decision(std::move(cargo));
        click_at(20, 36);  // "+" of row 1 (slot 1: y 31..40); row 0 is current
        const std::uint16_t first = host->read_key();
        const std::uint16_t second = host->read_key();
        std::printf("cargo %d %d\n", first, second);
        return 0;
    });
    EXPECT_EQ(r.out, "ack 13\ncargo 98 43\n") << r.err;
}

}  // namespace
