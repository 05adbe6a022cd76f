// The registered Picture panel answering a menu decision under the real pointer in a window
// under Xvfb: the rows are found in the frame's glyphs; a click on the second row's text gives
// the game that row's key, its release queued behind it, and a click beside the text answers
// nothing. The keys are read as the game reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include "app/window/host.h"
#include "app/window/routing.h"
#include "engine/io/input.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/decisions.h"
#include "tests/kit/text_cells.h"
#include "tests/kit/xvfb.h"

namespace {

using PictureX11 = kit::WindowX11Test;

TEST_F(PictureX11, ClickOnARowsTextAnswersWithItsKey) {
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 2, false);
        auto& app = host->app;
        const std::string id = focus(*host);
        // The classic preset: the Picture over the whole 320x200 screen, nothing above it.
        app.look.layout.preset = app::LayoutPreset::Classic;
        app.ui_state.view.layout_preset = 1;
        std::erase_if(app.registry.entries, [](const auto& e) { return e.name != "Picture"; });
        ks1::scene::Scene picture{ks1::scene::ScreenKind::Picture};
        host->notify(engine::AnyRef(picture));

        engine::play::Decision menu =
            kit::key_decision(engine::play::kMenu, {{"Buy", 'b'}, {"Sell", 's'}, {"Leave", 'l'}});
        for (auto& o : menu.options) o.label = o.id;
        menu.context.program = "t";
        menu.context.routine = "x11";
        host->present_decision(std::move(menu));
        // The menu as the frame's text: a row every 10 pixels from (40, 60).
        auto& shown = app.ui_state.view.frame.text.shown;
        shown.clear();
        std::int64_t y = 60;
        for (const char* row : {"Buy", "Sell", "Leave"}) {
            for (const auto& cell : kit::text_cells(row, {.x = 40, .y = y})) shown.push_back(cell);
            y += 10;
        }

        const auto area = *app::window::layout_for_window(app, app.main_window_id);
        const int bar = app::window::bar_height(app);
        auto click_at = [&](double ux, double uy) {
            const auto x = static_cast<int>(area.x0 + (ux + 0.5) * area.width / area.grid_x);
            const auto y = static_cast<int>(area.y0 + (uy + 0.5) * area.height / area.grid_y) + bar;
            xdo("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
            xdo("click 1");
        };
        // Beside "Buy" on its line first: had it answered, its key would be read first.
        click_at(120, 63);
        click_at(50, 73);  // on "Sell"
        const std::uint16_t key = host->read_key();
        const auto& queued = app.decision_input.events;
        const auto* up =
            queued.empty() ? nullptr : std::get_if<engine::input::KeyUp>(&queued.front());
        std::printf("key %d release %d left %zu\n", key, up ? up->word : -1, queued.size());
        return 0;
    });
    EXPECT_EQ(r.out, "key 115 release 115 left 1\n") << r.err;
}

}  // namespace
