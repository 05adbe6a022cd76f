// Pointer answers to decisions: the rows of a 12-option menu matched to a full page of glyphs
// (40 x 25) and its hot spots marked in fresh copies, as every Picture draw does while a
// decision waits, beside a memcpy of the 64,000-byte frame; the routing of one pointer Move.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/mouse/decision.h"
#include "app/panels/pointer_routing.h"
#include "app/panels/registry.h"
#include "bench/ratio.h"
#include "tests/kit/decisions.h"
#include "tests/kit/text_cells.h"

namespace {

using engine::textlog::TextRun;

// 25 lines of 40 glyphs: 12 option labels down the middle, filler text around them.
struct Page {
    std::vector<TextRun> screen;
    engine::play::Decision decision;
};

Page full_page() {
    Page p;
    std::vector<std::pair<std::string, std::uint16_t>> options;
    for (int i = 0; i < 12; ++i)
        options.emplace_back("Option number " + std::to_string(i + 1), 'a' + i);
    p.decision = kit::key_decision(engine::play::kMenu, options);
    for (auto& o : p.decision.options) o.label = o.id;
    p.decision.context.program = "b";
    p.decision.context.routine = "bench";
    for (int line = 0; line < 25; ++line) {
        std::string text(40, 'x');
        if (line >= 6 && line < 18) {
            const std::string label = p.decision.options[line - 6].label;
            text = std::string(10, ' ') + label + std::string(30 - label.size(), ' ');
        }
        for (TextRun& cell : kit::text_cells(text.c_str(), {.x = 0, .y = 8 * line}))
            p.screen.push_back(cell);
    }
    return p;
}

void BM_MatchRowsAndHotspotsFullPage(benchmark::State& state) {
    const Page page = full_page();
    const std::optional<engine::play::Decision> shown = page.decision;
    bench::VsMemcpy vs(64'000);
    vs.start();
    for (auto _ : state) {
        auto boxes = app::decision::match_rows_to_screen(page.screen, page.decision);
        std::vector<TextRun> screen = page.screen, overlay;
        app::decision::screen_hotspots(screen, overlay, shown);
        benchmark::DoNotOptimize(boxes.data());
        benchmark::DoNotOptimize(screen.data());
    }
    vs.report(state);
}
BENCHMARK(BM_MatchRowsAndHotspotsFullPage);

void BM_RoutePointerMove(benchmark::State& state) {
    app::panels::PanelRegistry registry = app::panels::build_registry();
    app::panels::GameView view;
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Picture};
    const app::window::PointerEvent move{};
    std::int32_t x = 0;
    for (auto _ : state) {
        auto out = app::panels::route_pointer(registry, "Picture", scene, view, move, x, 20);
        x = (x + 1) % 320;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RoutePointerMove);

}  // namespace
