// The layout pass on a 640 x 400 ground canvas during a fight and put_text of 53 characters,
// each beside a memcpy of the 64,000-byte frame in the same run; the game view's snapshot with
// a full combat log and a frame of text.

#include <benchmark/benchmark.h>

#include <string>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/layout.h"
#include "app/panels/registry.h"
#include "app/window/host.h"
#include "bench/ratio.h"

namespace {

void BM_DockPanelsFight640x400(benchmark::State& state) {
    app::panels::PanelRegistry registry = app::panels::build_registry();
    app::panels::GameView view;
    view.fixed_view = true;
    ks1::scene::Scene fight{ks1::scene::ScreenKind::Ground};
    fight.combat.present = true;
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, fight, view, 640, 400);
        benchmark::DoNotOptimize(registry.entries.data());
    }
    vs.report(state);
}
BENCHMARK(BM_DockPanelsFight640x400);

void BM_PutText53Chars(benchmark::State& state) {
    // A font of 255 glyphs, each a 6 x 8 frame and a diagonal.
    app::assets::PanelAssets assets;
    for (int c = 0; c < 255; ++c)
        assets.font_ly.push_back({{0, 0, 7, 5, 1, 16}, {1, 1, 6, 4, 3, 16}});
    const std::string text(53, 'M');
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 8);
        app::panels::put_text(assets, canvas, text, 2, 0, 14);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
}
BENCHMARK(BM_PutText53Chars);

void BM_ApplyUpdate256LogEntries(benchmark::State& state) {
    app::window::WindowApp app;
    for (int i = 0; i < 256; ++i)
        app::combat_log::push_entry(
            app.ui_state.view.combat_log,
            {1, "Gunner hits the raider for 12 points " + std::to_string(i)});
    engine::textlog::TextRun run;
    run.text.push_back('A');
    run.before.assign(48, 0);
    run.after.assign(48, 7);
    app.ui_state.view.frame.text.shown.assign(256, run);
    app.ui_state.view.frame.text.drawn.assign(256, run);
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::panels::GameView snapshot = app::panels::apply_update(app);
        benchmark::DoNotOptimize(snapshot.combat_log.entries.size());
    }
    vs.report(state);
}
BENCHMARK(BM_ApplyUpdate256LogEntries);

}  // namespace
