#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/fnv.h"

// Save checksums and state hashes run FNV-1a over a whole 64 KiB image.
static void BM_FnvImage(benchmark::State& state) {
    std::vector<std::uint8_t> image(65536, 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(engine::fnv::hash(image));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
}
BENCHMARK(BM_FnvImage);
