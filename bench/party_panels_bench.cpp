// The party panels of a squad-turn fight, each with the layout pass before it, beside a memcpy
// of the 64,000-byte frame and one of the canvas's pixels in the same run: the Party strip
// with every combat overlay and the formation picture, the Initiative order band of 37 entries
// and the Combat controls bar.

#include <benchmark/benchmark.h>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/combat_controls.h"
#include "app/panels/game_view.h"
#include "app/panels/initiative.h"
#include "app/panels/layout.h"
#include "app/panels/party_strip.h"
#include "app/panels/registry.h"
#include "bench/drawn.h"
#include "bench/ratio.h"
#include "tests/app/panels/party_scene.h"

namespace {

using ks1::round::Unit;

// A font of 255 glyphs, each a 6 x 8 frame and a diagonal; C.DAT pictures 0 to 4 are 16 x 16
// figure sheets.
app::assets::PanelAssets bench_assets() {
    app::assets::PanelAssets assets;
    for (int c = 0; c < 255; ++c)
        assets.font_ly.push_back({{0, 0, 7, 5, 1, 16}, {1, 1, 6, 4, 3, 16}});
    for (int p = 0; p < 5; ++p) assets.c_dat.push_back(kit::tile_sheet(1));
    return assets;
}

// Five members, every one with its badges, marks and pending order, two down, three hit by
// the playing effect; 37 units in the turn order.
struct Fight {
    ks1::scene::Scene scene = kit::squad_fight_scene();
    app::panels::GameView view;
    Fight() {
        scene.party =
            kit::party_block({"Ada", "Bo", "Cyrus Longname", "Dee", "Eve"}, {0, 1, 2, 3, 4});
        scene.party[258 + 256 * 1 + 36] = 10;
        scene.party[258 + 256 * 3 + 36] = 12;
        auto& c = scene.combat;
        for (std::uint8_t m = 0; m < 5; ++m) {
            c.turns[m] = {
                .evade = true, .hold = m % 2 == 0, .may_move = m % 2 == 1, .may_attack = true};
            c.order_icons[m] = m % 2 ? "boot" : "crosshair";
            scene.walkers[m][1] = m;
        }
        c.fx.seq = 3;
        for (std::uint8_t m : {0, 2, 4})
            c.fx.hits.push_back({Unit{Unit::Kind::Skyfarer, m}, {}, 2});
        for (std::uint8_t n = 1; n <= 32; ++n) {
            ks1::scene::NpcRecord r{};
            r[13] = n % 3;
            r[8] = n % 2;
            r[36] = n;
            scene.npcs.push_back(r);
        }
        for (std::uint8_t k = 0; k < 37; ++k)
            c.turn_queue.push_back(k % 7 == 0 ? Unit{Unit::Kind::Skyfarer, std::uint8_t(k % 5)}
                                              : Unit{Unit::Kind::Npc, std::uint8_t(1 + k % 32)});
        c.round = 12;
        c.pools = {40, 35};
        view.effect_playing = true;
        view.effect_sequence = 3;
        view.effect_progress = 0.3f;
        view.hover = app::panels::ViewTarget{3, 2, 0, 0};
        view.routed_size = {320, 22};
    }
};

template <typename Draw>
void run(benchmark::State& state, std::uint32_t width, std::uint32_t height, Draw draw) {
    const app::assets::PanelAssets assets = bench_assets();
    app::panels::PanelRegistry registry = app::panels::build_registry();
    Fight f;
    bench::VsMemcpy vs(64000);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, f.scene, f.view, 640, 400);
        app::panels::PanelCanvas canvas = app::panels::new_canvas(width, height);
        draw(assets, f, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
    bench::report_drawn(state, vs, std::size_t{width} * height);
}

void BM_PartyStripDrawFight(benchmark::State& state) {
    run(state, 320, 64, [](const auto& assets, const Fight& f, auto& canvas) {
        app::party_strip::draw(assets, f.scene, f.view, canvas);
    });
}
BENCHMARK(BM_PartyStripDrawFight);

// 914 pixels wide: every one of the 37 entries drawn at the least width.
void BM_InitiativeDraw37(benchmark::State& state) {
    run(state, 26 + 37 * 24, 24, [](const auto& assets, const Fight& f, auto& canvas) {
        app::initiative::draw(assets, f.scene, f.view, canvas);
    });
}
BENCHMARK(BM_InitiativeDraw37);

void BM_CombatControlsDraw(benchmark::State& state) {
    run(state, 320, 22, [](const auto& assets, const Fight& f, auto& canvas) {
        app::combat_controls::draw(assets, f.scene, f.view, canvas);
    });
}
BENCHMARK(BM_CombatControlsDraw);

}  // namespace
