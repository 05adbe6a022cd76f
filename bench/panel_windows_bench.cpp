// Panel windows: the idle pass's synchronisation with one panel (the Minimap) in a window of its
// own and nothing to open or close, beside a memcpy of the panel registry's entries. A program
// of its own: it needs an ordinary-mode window host, and a process has one event loop. It runs
// on SDL's dummy video driver unless another is chosen.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/look/look.h"
#include "app/window/host.h"
#include "app/window/panel_windows.h"
#include "bench/ratio.h"

namespace {

app::window::WindowHost& host() {
    static std::shared_ptr<app::window::WindowHost> h = [] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        const auto dir = std::filesystem::temp_directory_path() / "ks-panel-windows-bench";
        std::filesystem::create_directories(dir);
        app::Look look;
        look.layout.components["Minimap"].host = app::PanelHost::Window;
        if (!app::look::save(look, dir / "look.toml")) std::abort();
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        if (!made) std::abort();
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        (*made)->notify(engine::AnyRef(ground));
        app::window::pump_events(**made, 0);  // the idle pass opens and shows the window
        if ((*made)->app.panel_windows.size() != 1) std::abort();
        return std::move(*made);
    }();
    return *h;
}

void BM_SyncOnePanelWindow(benchmark::State& state) {
    auto& app = host().app;
    bench::VsMemcpy ratio(app.registry.entries.size() * sizeof(app::panels::PanelEntry));
    ratio.start();
    for (auto _ : state) {
        app::window::sync_panel_windows(app);
        benchmark::DoNotOptimize(app.panel_windows.data());
    }
    ratio.report(state);
    if (app.panel_windows.size() != 1 || !app.panel_windows[0].shown)
        state.SkipWithError("the panel window did not stay open and shown");
}
BENCHMARK(BM_SyncOnePanelWindow);

}  // namespace
