// The idle work after a pass with nothing due, over the full panel registry, beside a copy of
// the registry's entries: it runs after every pass, up to a thousand times a second.

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/panels/registry.h"
#include "app/window/host.h"
#include "app/window/idle.h"
#include "bench/ratio.h"

namespace {

void BM_AboutToWaitNothingDue(benchmark::State& state) {
    app::window::WindowApp app;
    app.registry = app::panels::build_registry();
    const auto t0 = std::chrono::steady_clock::now();
    app.second_tick_at = app.refresh_tick_at = t0;
    const auto at = t0 + std::chrono::milliseconds(1);
    state.counters["entries"] = static_cast<double>(app.registry.entries.size());
    bench::VsMemcpy ratio(app.registry.entries.size() * sizeof(app::panels::PanelEntry));
    ratio.start();
    for (auto _ : state) {
        app::window::about_to_wait(app, at);
        benchmark::DoNotOptimize(app.hold_ticks);
    }
    ratio.report(state);
}
BENCHMARK(BM_AboutToWaitNothingDue);

}  // namespace
