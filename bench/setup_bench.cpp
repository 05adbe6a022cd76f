#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/setup/menu_tone.h"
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

}  // namespace
