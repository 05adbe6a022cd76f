// The Choices panel drawing a 12-option menu at 304 x 180 and the tool bar drawing 20 commands
// at 640 x 36, each with the layout pass before it, beside a memcpy of the 64,000-byte frame
// in the same run.

#include <benchmark/benchmark.h>

#include <string>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/choices.h"
#include "app/panels/game_view.h"
#include "app/panels/layout.h"
#include "app/panels/registry.h"
#include "app/panels/toolbar.h"
#include "bench/ratio.h"

namespace {

// A font of 255 glyphs, each a 6 x 8 frame and a diagonal.
app::assets::PanelAssets bench_font() {
    app::assets::PanelAssets assets;
    // Each stroke gives row before column and includes both ends, so 0,0 to 7,5 covers 8 rows and
    // 6 columns.
    for (int c = 0; c < 255; ++c)
        assets.font_ly.push_back({{0, 0, 7, 5, 1, 16}, {1, 1, 6, 4, 3, 16}});
    return assets;
}

// Builds a pending decision of the given kind with ids made of the prefix and a running number, so
// one helper serves both the menu and the command bar.
engine::play::Decision decision(std::uint8_t kind, int options, const std::string& prefix) {
    engine::play::Decision d;
    d.kind = kind;
    d.context = {"t", "6923", std::nullopt, std::nullopt, 0};
    // Keys repeat after ten options, so option 10 has the same key 0x13B as option 0. The last
    // field is false for every third option starting at 0: with 12 options that is 0, 3, 6 and 9.
    for (int i = 0; i < options; ++i)
        d.options.push_back({prefix + std::to_string(i),
                             "Option number " + std::to_string(i),
                             {engine::input::Key{static_cast<std::uint16_t>(0x13B + i % 10)}},
                             nullptr,
                             i % 3 != 0});
    return d;
}

// The font, registry, view and panel state are built once and shared by all rounds; only the
// layout pass, the new canvas and the drawing are timed.
void BM_ChoicesDrawMenu12At304x180(benchmark::State& state) {
    const app::assets::PanelAssets assets = bench_font();
    app::panels::PanelRegistry registry = app::panels::build_registry();
    app::panels::GameView view;
    view.pending = decision(engine::play::kMenu, 12, "menu:");
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Ground};
    app::choices::ChoicesState choices;
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, scene, view, 640, 400);
        // The canvas size is fixed here and not taken from the layout pass, so a change in docking
        // cannot alter how many pixels are drawn. Making the canvas anew each round is part of the
        // figure.
        app::panels::PanelCanvas canvas = app::panels::new_canvas(304, 180);
        app::choices::draw(assets, choices, scene, view, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
}
BENCHMARK(BM_ChoicesDrawMenu12At304x180);

void BM_ToolbarDraw20At640x36(benchmark::State& state) {
    const app::assets::PanelAssets assets = bench_font();
    app::panels::PanelRegistry registry = app::panels::build_registry();
    app::panels::GameView view;
    // A ground decision, unlike the menu kind above; its 20 options use each of the ten keys
    // twice.
    view.pending = decision(engine::play::kGround, 20, "cmd:");
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Ground};
    app::toolbar::ToolbarState toolbar;
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, scene, view, 640, 400);
        app::panels::PanelCanvas canvas = app::panels::new_canvas(640, 36);
        app::toolbar::draw(assets, toolbar, view, canvas);
        // Handing over the pixel pointer keeps the compiler from dropping a drawing whose result
        // is never read.
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
}
BENCHMARK(BM_ToolbarDraw20At640x36);

}  // namespace
