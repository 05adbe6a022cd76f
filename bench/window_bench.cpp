// The window host: an empty event pass, a faithful redraw, a PNG frame-dump encode, each beside
// a copy of the same pixels. One host for the whole program (one event loop per process); it
// runs on SDL's dummy video driver unless another is chosen.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/ovrel/png.h"
#include "app/window/host.h"
#include "app/window/input.h"
#include "app/window/keys.h"
#include "bench/ratio.h"
#include "ks1/ui/scene.h"

namespace {

app::window::WindowHost& host() {
    static std::shared_ptr<app::window::WindowHost> h = [] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        const auto look = std::filesystem::temp_directory_path() / "ks-window-bench-look.toml";
        auto made = app::window::run_gui_at(look, 3, true, true, false);  // faithful, 960 x 600
        if (!made) std::abort();
        return std::move(*made);
    }();
    return *h;
}

std::vector<std::uint32_t> busy(std::size_t n) {
    std::vector<std::uint32_t> pixels(n);
    for (std::size_t i = 0; i < n; ++i) pixels[i] = (i * 2654435761u) & 0xFFFFFF;
    return pixels;
}

void BM_EmptyPass(benchmark::State& state) {
    auto& h = host();
    for (auto _ : state) app::window::pump_events(h, 0);
}
BENCHMARK(BM_EmptyPass);

void BM_FaithfulRedraw960x600(benchmark::State& state) {
    auto& h = host();
    h.app.kept_frame = busy(64000);
    for (auto _ : state) {
        h.app.redraw_wanted = true;
        if (!app::window::redraw(h.app)) state.SkipWithError("redraw failed");
    }
    state.SetBytesProcessed(state.iterations() * 960 * 600 * 4);
}
BENCHMARK(BM_FaithfulRedraw960x600);

// A redraw pass with neither the screen nor the window changed: no compose and no upload, the
// kept texture presented again; beside a copy of the window's pixels.
void BM_FaithfulRedrawUnchanged(benchmark::State& state) {
    auto& h = host();
    h.app.kept_frame = busy(64000);
    h.app.redraw_wanted = true;
    if (!app::window::redraw(h.app)) state.SkipWithError("redraw failed");
    bench::VsMemcpy vs(std::size_t{960} * 600 * 4);
    vs.start();
    for (auto _ : state) {
        if (!app::window::redraw(h.app)) state.SkipWithError("redraw failed");
    }
    vs.report(state);
}
BENCHMARK(BM_FaithfulRedrawUnchanged);

// GameHost::present of the ordinary mode (the frame indexed, compared, kept and a redraw asked):
// a frame that differs from the kept one in every call, and the same frame again.
void present_frames(benchmark::State& state, bool changed) {
    auto& h = host();
    const auto a = busy(64000);
    auto b = a;
    b[31999] ^= 1;
    h.app.faithful = false;  // the indexing path; the faithful host only compares and copies
    h.present(a);
    bench::VsMemcpy vs(64000 * 4);
    vs.start();
    bool flip = false;
    for (auto _ : state) {
        flip = changed && !flip;
        h.present(flip ? b : a);
        benchmark::ClobberMemory();
    }
    vs.report(state);
    h.app.faithful = true;
}

void BM_PresentFrameChanged(benchmark::State& state) {
    present_frames(state, true);
}
BENCHMARK(BM_PresentFrameChanged);

void BM_PresentFrameUnchanged(benchmark::State& state) {
    present_frames(state, false);
}
BENCHMARK(BM_PresentFrameUnchanged);

void BM_Memcpy960x600(benchmark::State& state) {
    const auto src = busy(960 * 600);
    std::vector<std::uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * 960 * 600 * 4);
}
BENCHMARK(BM_Memcpy960x600);

// Against a copy of the frame's pixels.
void BM_PngEncode1920x1080(benchmark::State& state) {
    const auto pixels = busy(1920 * 1080);
    bench::VsMemcpy ratio(std::size_t{1920} * 1080 * 4);
    ratio.start();
    for (auto _ : state) {
        auto png = app::png::encode_rgb(1920, 1080, pixels);
        benchmark::DoNotOptimize(png->data());
    }
    ratio.report(state);
    state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_PngEncode1920x1080);

void BM_Memcpy1920x1080(benchmark::State& state) {
    const auto src = busy(1920 * 1080);
    std::vector<std::uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_Memcpy1920x1080);

// The key routing of the ordinary mode on the ground (panels asked, the view's commands, the
// ring): eight key words of a tap sequence, beside the same words pushed straight into the
// game's input ring as the faithful mode does (the counter "vs_ring").
void BM_RouteKeys(benchmark::State& state) {
    auto& h = host();
    h.app.faithful = false;
    ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
    h.notify(engine::AnyRef(ground));
    constexpr std::array<std::uint16_t, 8> kWords = {0x151, 0x149, 'a', 'x', 13, 0x148, 'b', 315};
    const auto ring_ns = bench::call_ns(
        [&] {
            app::window::KeyWords words(kWords.begin(), kWords.end());
            app::window::push_key_words(h.app.input, words, app::window::WordKind::Key);
            h.app.input.events.clear();
        },
        1000);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        app::window::KeyWords words(kWords.begin(), kWords.end());
        app::window::route_keys(h.app, words);
        h.app.input.events.clear();
        h.app.ui_commands.clear();
    }
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ring_ns"] = ring_ns;
    state.counters["vs_ring"] = ring_ns > 0 ? per / ring_ns : 0;
    h.app.ui_scene.reset();
    h.app.faithful = true;
}
BENCHMARK(BM_RouteKeys);

}  // namespace
