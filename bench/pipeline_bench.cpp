/*
 * Times the stages that turn a 320 x 200 frame of colour indices into a 1920 x 1080 output, first
 * one by one and then as a chain, with a plain copy of the output as the yardstick. Each stage's
 * input is prepared by the stages before it outside the loop, so a result covers that stage alone.
 * The background renderer, the CRT map, the way back from pixels to indices and the audio callback
 * are measured separately. Rates are in pixels, or in stereo frames for audio, so stages with
 * different output sizes can be compared per item.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/pipeline/background.h"
#include "app/pipeline/scale.h"
#include "app/pipeline/screen.h"
#include "app/window/audio.h"

namespace {

using app::Look;
using app::Pixels;
namespace screen = app::screen;
namespace scale = app::scale;
namespace background = app::background;

constexpr std::uint64_t kOutW = 1920, kOutH = 1080;

std::vector<std::uint8_t> busy_indices() {
    std::vector<std::uint8_t> indices(64000);
    // Takes bits 13 to 16 of the product, which gives a repeatable spread over 0 to 15 with few
    // flat runs: the first four indices are 0, 11, 7 and 3.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = (i * 2654435761u >> 13) & 15;
    return indices;
}

// Fixes the palette so that runs differ in filter and effect alone.
Look look_of(app::Filter filter, app::Screen effect) {
    Look look;
    look.filter = filter;
    look.screen = effect;
    look.palette = app::Palette::Amber;
    return look;
}

// The baseline: copying the finished 1920 x 1080 output once.
void BM_Memcpy1080p(benchmark::State& state) {
    const Pixels from(kOutW * kOutH, 0x123456);
    Pixels to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_Memcpy1080p);

void BM_Colourize(benchmark::State& state) {
    const auto indices = busy_indices();
    const Look look = look_of(app::Filter::Nearest, app::Screen::None);
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen::colourize(indices, engine::pal::kDefaultRegisters, look));
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_Colourize);

// The game screen scaled to its placed 1280 x 960; argument: the filter.
void BM_ScaleFrame(benchmark::State& state) {
    const Look look = look_of(static_cast<app::Filter>(state.range(0)), app::Screen::None);
    const Pixels source = screen::colourize(busy_indices(), engine::pal::kDefaultRegisters, look);
    // The target size comes from the same placement call that the redraw chain uses, so both scale
    // to the same rectangle.
    const auto rect = scale::place_screen(kOutW, kOutH, look);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scale::scale_frame(source, 320, 200, rect.w, rect.h, look));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rect.w * rect.h));
}
BENCHMARK(BM_ScaleFrame)->ArgName("filter")->DenseRange(0, 2);

// The scaled screen composed into the 1920 x 1080 output, the crt map kept; argument: the
// screen effect.
void BM_Compose(benchmark::State& state) {
    // The filter stays at Sharp because scaling happens before the loop; the argument changes just
    // the effect that compose applies.
    const Look look = look_of(app::Filter::Sharp, static_cast<app::Screen>(state.range(0)));
    const Pixels colours = screen::colourize(busy_indices(), engine::pal::kDefaultRegisters, look);
    const auto rect = scale::place_screen(kOutW, kOutH, look);
    const Pixels scaled = scale::scale_frame(colours, 320, 200, rect.w, rect.h, look);
    screen::CrtMap map;
    for (auto _ : state) benchmark::DoNotOptimize(screen::compose(scaled, rect, look, map));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutW * kOutH));
}
BENCHMARK(BM_Compose)->ArgName("effect")->DenseRange(0, 3);

// The whole redraw chain: colourize, scale, compose; arguments: filter and effect.
void BM_RedrawChain(benchmark::State& state) {
    const Look look =
        look_of(static_cast<app::Filter>(state.range(0)), static_cast<app::Screen>(state.range(1)));
    const auto indices = busy_indices();
    const auto rect = scale::place_screen(kOutW, kOutH, look);
    // Declared outside the loop so that compose gets the same map on each redraw, as it does in
    // BM_Compose; BM_CrtMapBuild measures the build from an empty one.
    screen::CrtMap map;
    for (auto _ : state) {
        const Pixels colours = screen::colourize(indices, engine::pal::kDefaultRegisters, look);
        const Pixels scaled = scale::scale_frame(colours, 320, 200, rect.w, rect.h, look);
        benchmark::DoNotOptimize(screen::compose(scaled, rect, look, map));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutW * kOutH));
}
// Three filters by four effects, 12 runs in all.
BENCHMARK(BM_RedrawChain)->ArgNames({"filter", "effect"})->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}});

// Reports a set number of workers in place of the machine's own, so the runs with 1 and 4 mean the
// same on any machine.
class FixedWorkers : public background::Workers {
public:
    explicit FixedWorkers(unsigned n) : n_(n) {}
    unsigned available() const override { return n_; }

private:
    unsigned n_;
};

// The background renderer over the 1920 x 1080 output with a plain copy; argument: workers.
void BM_BackgroundRender(benchmark::State& state) {
    const FixedWorkers workers(static_cast<unsigned>(state.range(0)));
    // The screen is centred: (1920 - 1280) / 2 = 320 pixels at each side and (1080 - 960) / 2 = 60
    // rows above and below.
    const app::ScreenRect rect{320, 60, 1280, 960, kOutW, kOutH};
    const Pixels source(rect.w * rect.h, 0x336699);
    // The row counts from the top of the placed screen, not of the output: source has 960 rows, so
    // a row of 960 or more would read past its end. Calls share nothing but data they read, so
    // several workers can run the rule at once.
    auto rule = [&](std::uint64_t row, std::span<std::uint32_t> out) {
        std::memcpy(out.data(), source.data() + row * rect.w, rect.w * sizeof(std::uint32_t));
    };
    for (auto _ : state) benchmark::DoNotOptimize(background::render(rect, Look{}, rule, workers));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutW * kOutH));
}
// Wall-clock time is used because the default CPU time counts the main thread and would miss work
// done on other threads.
BENCHMARK(BM_BackgroundRender)->ArgName("workers")->Arg(1)->Arg(4)->UseRealTime();

void BM_CrtMapBuild(benchmark::State& state) {
    for (auto _ : state) {
        // A new map each time, since one kept from the last iteration would already be filled for
        // this size.
        screen::CrtMap map;
        benchmark::DoNotOptimize(screen::update_crt_map(map, 1280, 960));
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 960);
}
BENCHMARK(BM_CrtMapBuild);

void BM_IndexFrame(benchmark::State& state) {
    const Pixels frame = screen::colourize(busy_indices(), engine::pal::kDefaultRegisters, Look{});
    for (auto _ : state) benchmark::DoNotOptimize(screen::index_frame(frame));
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_IndexFrame);

// One data callback of 1,024 stereo frames with a clip playing; argument: 0 F32, 1 S16.
void BM_AudioCallback(benchmark::State& state) {
    const bool f32 = state.range(0) == 0;
    app::window::CallbackState cb;
    cb.mixer = std::make_shared<engine::audio::SharedSoundQueue>(48000);
    cb.channels = 2;
    // Room for 1,024 frames of two samples: 8,192 bytes as F32, 4,096 as S16. The callback is told
    // the length in bytes, not frames.
    std::vector<std::uint8_t> buffer(1024 * 2 * (f32 ? 4 : 2));
    const auto callback = f32 ? app::window::audio_callback_f32 : app::window::audio_callback_i16;
    engine::Bytes clip(16000);
    // A square wave, 20 samples at 0 and then 20 at 255, so the mixer has a changing signal to
    // work on.
    for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = (i / 20) % 2 ? 255 : 0;
    for (auto _ : state) {
        // The clip is queued again once it has played out, with the clock stopped; without this,
        // later iterations would measure silence.
        state.PauseTiming();
        cb.mixer->with([&](engine::audio::SoundQueue& q) {
            if (q.clips.empty()) engine::audio::queue_clip(q, 16000, clip, 128);
        });
        state.ResumeTiming();
        callback(&cb, buffer.data(), static_cast<int>(buffer.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_AudioCallback)->ArgName("s16")->Arg(0)->Arg(1);

}  // namespace
