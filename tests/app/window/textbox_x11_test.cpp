// The registered Text input overlay under the real pointer in a window under Xvfb: clicks on
// two digits of its grid and on "OK" answer a number question with each digit's press and
// release, then the submit key, as the game reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/panels/registry.h"
#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/decisions.h"
#include "tests/kit/xvfb.h"

namespace {

using TextBoxX11 = kit::WindowX11Test;

TEST_F(TextBoxX11, GridDigitsAndOkAnswerANumberQuestion) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        app.look.layout.preset = app::LayoutPreset::Classic;
        app.ui_state.view.layout_preset = 1;
        // The Ovrel page has no view of its own yet and would take the clicks over the box.
        std::erase_if(app.registry.entries, [](const auto& e) { return !e.view; });
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host->notify(engine::AnyRef(ground));

        engine::play::Decision d = kit::key_decision(engine::play::kNumber, {{"back", 27}});
        d.id = "d:4";
        d.text = engine::play::TextInput{
            4, engine::play::Digits{}, {engine::input::Key{13}}, std::nullopt};
        host->present_decision(std::move(d));
        const auto entry = std::ranges::find(app.registry.entries, std::string("Text input"),
                                             &app::panels::PanelEntry::name);
        if (entry == app.registry.entries.end()) return 1;
        // A layout pass places the box.
        const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do app::window::pump_events(*host, 16'000'000);
        while (entry->hidden && std::chrono::steady_clock::now() < shown);
        const auto* docked = std::get_if<app::panels::Docked>(&entry->placement);
        if (!docked || entry->hidden) {
            std::printf("the box is not shown\n");
            return 1;
        }
        const auto box = docked->rect;
        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const int bar = app::window::bar_height(app);
        // A point of the box, in its own pixels.
        auto click_at = [&](double px, double py) {
            const double ux = box.x + px, uy = box.y + py;
            const auto x = static_cast<int>(area.x0 + (ux + 0.5) * area.width / area.grid_x);
            const auto y = static_cast<int>(area.y0 + (uy + 0.5) * area.height / area.grid_y) + bar;
            xdo("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
            xdo("click 1");
        };
        // 15 cells of 20 x 14 from y 52: "7" is cell 7, "3" cell 3; "OK" the third quarter of
        // the bottom row.
        const std::int64_t w = box.width, h = box.height;
        click_at(7 * 20 + 10, 59);
        click_at(3 * 20 + 10, 59);
        click_at(w / 4 * 2 + 10, h - 7);
        // The answer comes whole: each press with its release.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app.decision_input.events.size() < 6 && std::chrono::steady_clock::now() < until)
            app::window::pump_events(*host, 16'000'000);
        std::string queued;
        for (const auto& e : app.decision_input.events) {
            if (const auto* k = std::get_if<engine::input::Key>(&e))
                queued += " d" + std::to_string(k->word);
            if (const auto* k = std::get_if<engine::input::KeyUp>(&e))
                queued += " u" + std::to_string(k->word);
        }
        std::printf("queued%s\n", queued.c_str());
        const std::uint16_t a = host->read_key();
        const std::uint16_t b = host->read_key();
        const std::uint16_t c = host->read_key();
        std::printf("read %d %d %d\n", a, b, c);
        return 0;
    });
    EXPECT_EQ(r.out, "queued d55 u55 d51 u51 d13 u13\nread 55 51 13\n") << r.err;
}

}  // namespace
