// The information panels of a ground fight, each drawn after the layout pass that sizes it,
// beside a memcpy of the 64,000-byte frame and one of the panel's own pixels in the same run:
// the Combat log holding 256 entries (text lines and glyph lines), the Side panel's equipment
// card of a split party and its status view of a whole one, and the Ovrel page's Map tab of a
// 110 x 52 map seen whole, with 32 NPCs on it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/ovrel/tabs.h"
#include "app/panels/canvas.h"
#include "app/panels/combat_log.h"
#include "app/panels/layout.h"
#include "app/panels/ovrel_panel.h"
#include "app/panels/registry.h"
#include "app/panels/side_panel.h"
#include "bench/drawn.h"
#include "bench/ratio.h"
#include "tests/app/panels/ground_scene.h"

namespace {

constexpr std::size_t kFrameBytes = 64'000;
constexpr std::uint32_t kCanvasWidth = 640, kCanvasHeight = 400;

// The kit's tile sheets with a font of 255 glyphs, each a 6 x 8 frame and a diagonal.
std::shared_ptr<app::assets::PanelAssets> fight_assets() {
    auto assets = kit::ground_assets();
    for (int c = 0; c < 255; ++c)
        assets->font_ly.push_back({{0, 0, 7, 5, 1, 16}, {1, 1, 6, 4, 3, 16}});
    return assets;
}

// A split party in round 2 of a fight on a 110 x 52 map of mixed tiles, member 1 acting with a
// loaded weapon in its primary slot, 32 NPCs around the party.
ks1::scene::Scene fight_scene() {
    kit::GroundScene g(110, 52);
    for (int r = 0; r < 110; ++r)
        for (int c = 0; c < 52; ++c)
            g.cell(r, c, 1, static_cast<std::uint8_t>((r * 7 + c * 3) % 200));
    g.party(55, 26);
    for (int n = 0; n < 32; ++n)
        g.npc(static_cast<std::int16_t>(45 + n % 20), static_cast<std::int16_t>(10 + n),
              static_cast<std::uint8_t>(n % 3));
    ks1::scene::Scene s = g.build();
    s.kind = ks1::scene::ScreenKind::Ground;
    s.party.assign(4096, 0);
    s.party[0] = 0x1F;
    for (std::size_t m = 0; m < 5; ++m) {
        const std::string name = "Skyfarer " + std::to_string(m);
        std::ranges::copy(name, s.party.begin() + std::ptrdiff_t(256 * m + 258));
        s.party[256 * m + 504] = 3;  // the primary slot: item 3 of the item list
    }
    s.party[2685 + 5 * 3] = 1;      // item type
    s.party[2685 + 5 * 3 + 1] = 7;  // ammo
    s.party[2685 + 5 * 3 + 2] = 12;
    s.fight = true;
    s.broken = true;
    s.acting = 1;
    s.combat.present = true;
    s.combat.round = 2;
    return s;
}

// The size the layout gave the panel; (1, 1) when it is not docked.
std::pair<std::uint32_t, std::uint32_t> laid_out(const app::panels::PanelRegistry& registry,
                                                 std::string_view name) {
    for (const app::panels::PanelEntry& e : registry.entries)
        if (e.name == name)
            if (const auto* d = std::get_if<app::panels::Docked>(&e.placement))
                return {std::max<std::uint32_t>(d->rect.width, 1),
                        std::max<std::uint32_t>(d->rect.height, 1)};
    return {1, 1};
}

template <typename Draw>
void run(benchmark::State& state, std::string_view panel, const app::panels::GameView& view,
         Draw draw, bool whole_party = false) {
    const auto assets = fight_assets();
    app::panels::PanelRegistry registry = app::panels::build_registry(assets);
    ks1::scene::Scene scene = fight_scene();
    scene.broken = !whole_party;
    app::layout::dock_panels(registry, scene, view, kCanvasWidth, kCanvasHeight);
    const auto [w, h] = laid_out(registry, panel);
    if (w * h <= 1) state.SkipWithError("the panel was not laid out");
    bench::VsMemcpy vs(kFrameBytes);
    vs.start();
    for (auto _ : state) {
        app::layout::dock_panels(registry, scene, view, kCanvasWidth, kCanvasHeight);
        app::panels::PanelCanvas canvas = app::panels::new_canvas(w, h);
        draw(*assets, scene, view, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    vs.report(state);
    bench::report_drawn(state, vs, std::size_t{w} * h);
    state.counters["width"] = w;
    state.counters["height"] = h;
}

void BM_CombatLogDraw256Entries(benchmark::State& state) {
    app::panels::GameView view;
    view.fixed_view = true;
    engine::textlog::TextRun glyph;
    glyph.text.push_back('A');
    glyph.before.assign(48, 0);
    glyph.after.assign(48, 6);
    glyph.width = 6;  // the cell
    glyph.ink_width = 6;
    glyph.height = 8;
    for (int i = 0; i < 256; ++i) {
        if (i % 2 == 0) {
            app::combat_log::push_entry(
                view.combat_log,
                app::combat_log::text_entry("Gunner hits the raider for 12 points, and the raider "
                                            "staggers back " +
                                            std::to_string(i)));
        } else {
            std::vector<engine::textlog::TextRun> line(30, glyph);
            for (std::size_t k = 0; k < line.size(); ++k) line[k].x = std::int64_t(6 * k + 1);
            app::combat_log::push_entry(view.combat_log,
                                        app::combat_log::glyph_entry(std::move(line)));
        }
    }
    view.log_lines = 20;
    run(state, "Combat log", view, app::combat_log::draw);
}
BENCHMARK(BM_CombatLogDraw256Entries);

void BM_SidePanelEquipmentCard(benchmark::State& state) {
    app::panels::GameView view;
    view.fixed_view = true;
    run(state, "Side panel", view, app::side_panel::draw);
}
BENCHMARK(BM_SidePanelEquipmentCard);

void BM_SidePanelStatusView(benchmark::State& state) {
    app::panels::GameView view;
    view.fixed_view = true;
    run(state, "Side panel", view, app::side_panel::draw, true);
}
BENCHMARK(BM_SidePanelStatusView);

void BM_OvrelMapTab110x52(benchmark::State& state) {
    ks1::prompts::GroundSummary seen;
    seen.rows = 110;
    seen.row_size = 52;
    seen.seen_cells.assign(110 * 52 / 8 + 1, 0xFF);
    app::ovrel::publish_seen_map(seen);
    app::panels::GameView view;
    view.fixed_view = true;
    view.page.shown = true;
    view.page.tab = app::ovrel::kTabMap;
    run(state, "Ovrel", view,
        [](const auto& assets, const auto& scene, const auto& view, auto& canvas) {
            app::ovrel::panel_draw(assets, scene, view, {}, canvas);
        });
    app::ovrel::publish_seen_map(std::nullopt);
}
BENCHMARK(BM_OvrelMapTab110x52);

}  // namespace
