#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio.h"
#include "engine/core/fnv.h"

// Save checksums and state hashes run FNV-1a over a whole 64 KiB image.
static void BM_FnvImage(benchmark::State& state) {
    std::vector<std::uint8_t> image(65536, 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(engine::fnv::hash(image));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_FnvImage);

// The end record of a save file: FNV-1a-64 over the whole file, here the 350 KB of a loop-top
// anchor with a party-combat state, beside a copy of those bytes. Each byte's step waits for the
// last one's multiply, so this is the floor of any anchor that keeps the format.
static void BM_FnvAnchorFile(benchmark::State& state) {
    constexpr std::size_t kBytes = 350'000;
    std::vector<std::uint8_t> file(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i)
        file[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    bench::VsMemcpy ratio(kBytes);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(engine::fnv::hash(file));
    ratio.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_FnvAnchorFile);
