// The Viewport and the Minimap on the largest kit map (21,845 cells, 32 NPCs, a fight with its
// overlays): the map drawn at zoom 0.25 in a 640x400 panel and in the fixed view, the minimap at
// 128x64 over the same map and over a map that changes every draw, each after the layout pass
// that sizes the panels, beside a memcpy of the 64,000-byte frame and one of the canvas's
// pixels.

#include <benchmark/benchmark.h>

#include "app/panels/layout.h"
#include "app/panels/minimap.h"
#include "app/panels/registry.h"
#include "app/panels/viewport.h"
#include "bench/drawn.h"
#include "bench/ratio.h"
#include "tests/app/panels/ground_scene.h"

namespace {

constexpr std::size_t kFrameBytes = 64'000;

// 85 x 257 cells of mixed tiles (shifted by `shift`), the party in the middle, 32 NPCs around
// it, a party fight.
ks1::scene::Scene largest_fight(int shift = 0) {
    kit::GroundScene g(85, 257);
    for (int r = 0; r < 85; ++r)
        for (int c = 0; c < 257; ++c)
            g.cell(r, c, 1, static_cast<std::uint8_t>((r * 7 + c * 3 + shift) % 200));
    g.party(42, 128, 2);
    for (int n = 0; n < 32; ++n)
        g.npc(static_cast<std::int16_t>(36 + n % 12), static_cast<std::int16_t>(118 + n / 2),
              static_cast<std::uint8_t>(n % 2));
    g.raw().fight = true;
    g.raw().combat.present = true;
    g.scroll(39, 122);
    return g.build();
}

template <typename Draw>
void run(benchmark::State& state, std::uint32_t w, std::uint32_t h, app::panels::GameView view,
         Draw draw) {
    const auto assets = kit::ground_assets();
    app::panels::PanelRegistry registry = app::panels::build_registry(assets);
    const ks1::scene::Scene scene = largest_fight();
    app::panels::PanelCanvas canvas = app::panels::new_canvas(w, h);
    bench::VsMemcpy vs(kFrameBytes);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, scene, view, 1280, 800);
        draw(*assets, scene, view, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
    bench::report_drawn(state, vs, std::size_t{w} * h);
}

void BM_DrawMapZoomQuarter640x400(benchmark::State& state) {
    app::panels::GameView view;
    view.zoom = 0.25f;
    view.camera_target = {0, 0};
    run(state, 640, 400, std::move(view),
        [](const auto& assets, const auto& scene, const auto& view, auto& canvas) {
            app::viewport::draw_map(
                assets, scene, view, canvas,
                app::viewport::camera(scene, view, canvas.width, canvas.height));
        });
}
BENCHMARK(BM_DrawMapZoomQuarter640x400);

void BM_DrawMapFixedView640x400(benchmark::State& state) {
    app::panels::GameView view;
    view.fixed_view = true;
    run(state, 640, 400, std::move(view), app::viewport::render);
}
BENCHMARK(BM_DrawMapFixedView640x400);

// The window draws the minimap every frame over the map its scene shares while the level
// stays, so the tiles drawn for it are kept from the draw before.
void BM_Minimap128x64(benchmark::State& state) {
    run(state, 128, 64, app::panels::GameView{}, app::minimap::draw);
}
BENCHMARK(BM_Minimap128x64);

// The minimap when the map changes at every draw: two maps of other tiles in turn, so that
// every cell is drawn again each time.
void BM_Minimap128x64MapChanged(benchmark::State& state) {
    const auto assets = kit::ground_assets();
    app::panels::PanelRegistry registry = app::panels::build_registry(assets);
    const ks1::scene::Scene scenes[2] = {largest_fight(), largest_fight(1)};
    const app::panels::GameView view;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(128, 64);
    bench::VsMemcpy vs(kFrameBytes);
    std::size_t turn = 0;
    vs.start();
    for (auto _ : state) {
        const ks1::scene::Scene& scene = scenes[turn++ % 2];
        app::layout::dock_panels(registry, scene, view, 1280, 800);
        app::minimap::draw(*assets, scene, view, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
    bench::report_drawn(state, vs, std::size_t{128} * 64);
}
BENCHMARK(BM_Minimap128x64MapChanged);

}  // namespace
