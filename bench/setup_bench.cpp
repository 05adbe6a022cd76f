#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/setup/pages.h"
#include "app/window/menu_tone.h"
#include "bench/ratio.h"

namespace {

// One menu tone per iteration (it is computed under the sound queue's lock); argument: the
// variant. "vs_memcpy" compares it with copying the tone's 2,400 bytes.
void BM_MenuTone(benchmark::State& state) {
    const auto variant = static_cast<std::uint8_t>(state.range(0));
    bench::VsMemcpy ratio(app::setup::kToneSamples);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::setup::menu_tone(false, variant));
    ratio.report(state);
}
BENCHMARK(BM_MenuTone)->Arg(0)->Arg(1)->Arg(2);

// The start page drawn into its frame with its glyph entries (done for every input the start
// page takes), beside a copy of the frame's 256,000 bytes.
void BM_RenderStartPage(benchmark::State& state) {
    const app::setup::Page page = app::setup::intro_page(std::nullopt, true);
    bench::VsMemcpy ratio(64000 * sizeof(std::uint32_t));
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(app::setup::render_page(page));
    ratio.report(state);
}
BENCHMARK(BM_RenderStartPage);

// Building the start page with a problem message: the wrapping and the 25 lines.
void BM_BuildStartPage(benchmark::State& state) {
    const std::string message =
        "The game in the folder \"Kestrion\" is not complete: 5 of its 64 files are missing "
        "(A0.PIC, A1.PIC, A2.PIC, SPCPICS.PIC and 1 more). Try a complete copy.";
    for (auto _ : state) benchmark::DoNotOptimize(app::setup::intro_page(message, true));
}
BENCHMARK(BM_BuildStartPage);

}  // namespace
