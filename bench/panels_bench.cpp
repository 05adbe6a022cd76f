// The hit test over the seventeen registered panels, all docked over the whole screen so that
// every entry is a candidate, beside a copy of the registry's entries.

#include <benchmark/benchmark.h>

#include "app/panels/registry.h"
#include "app/window/hit_test.h"
#include "bench/ratio.h"

namespace {

void BM_HitTest17Entries(benchmark::State& state) {
    const app::panels::PanelRegistry registry = app::panels::build_registry();
    const ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
    const app::window::GridArea area{0, 86, 640, 480, 320, 200};
    std::uint32_t x = 0;
    bench::VsMemcpy vs(registry.entries.size() * sizeof(app::panels::PanelEntry));
    vs.start();
    for (auto _ : state) {
        x = (x + 37) % 640;
        auto hit = app::window::panel_at(registry, ground, false, 0, x, 300, area);
        benchmark::DoNotOptimize(hit);
    }
    vs.report(state);
}
BENCHMARK(BM_HitTest17Entries);

}  // namespace
