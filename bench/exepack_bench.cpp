/*
 * Times exepack::unpack on a program made in memory. The image comes from a fixed seed and is
 * packed once before the timed loop, so each iteration and each run unpacks the same bytes; an
 * unpack error marks the benchmark as failed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/data/exepack.h"
#include "tests/kit/exe.h"

namespace {

// An image of 320 KiB that packs to about 200 KB: literal stretches (code and text) between
// runs of zeros and filler bytes, as in the 1990 programs.
kit::MzExe program_like() {
    kit::MzExe exe;
    std::uint32_t x = 0x1990;
    while (exe.image.size() < 320 * 1024) {
        x = x * 1103515245u + 12345u;
        const std::size_t n = 16 + (x >> 16) % 480;
        const std::uint8_t base = static_cast<std::uint8_t>(x >> 24);
        if ((x >> 8) % 8 < 3) {
            exe.image.insert(exe.image.end(), n, (x >> 12) % 2 ? 0x00 : base);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                exe.image.push_back(static_cast<std::uint8_t>(base + i * 37 + (i >> 3)));
        }
    }
    // The last stretch can overshoot by up to 494 bytes; the cut makes the size exact.
    exe.image.resize(320 * 1024);
    // The largest first number, 1999 * 31 = 61,969, still fits 16 bits.
    for (std::uint16_t i = 0; i < 2000; ++i)
        exe.relocations.push_back(
            {static_cast<std::uint16_t>(i * 31), static_cast<std::uint16_t>((i % 5) << 12)});
    return exe;
}

void BM_ExepackUnpack(benchmark::State& state) {
    const engine::Bytes packed = kit::pack(program_like());
    for (auto _ : state) {
        auto out = engine::exepack::unpack(packed);
        if (!out) state.SkipWithError(out.error().to_text().c_str());
        benchmark::DoNotOptimize(out);
    }
    // The rate counts packed input, not the larger unpacked image.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packed.size()));
    state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_ExepackUnpack);

}  // namespace
