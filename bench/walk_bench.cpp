/*
 * Measures what reaching a walk routine by name costs, and how fast speaker samples are decoded.
 * Two routines are timed both through the dispatcher and by direct call with the same arguments,
 * so the gap within a pair is the dispatch overhead. The decoder is set beside a plain memcpy of
 * the same generated samples. Games and samples are built before the timed loops, so setup stays
 * out of the figures.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/idle_host.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/ground/walk/walk.h"

namespace {

// A ground game whose map segment holds one row of cells, the trace off.
ks1::GroundGame bench_game() {
    ks1::GroundGame game = ks1::state::new_game(
        engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
        std::make_unique<bench::IdleHost>(), std::make_unique<engine::VirtualClock>(),
        std::make_unique<engine::files::OverlayFiles>());
    // 64 cells of 3 bytes. The middle byte of a cell holds the cell's own offset, at most 189, so
    // the cast loses nothing: the cell at offset 3 has 3 in byte 4.
    engine::Bytes cells(3 * 64, 0);
    for (std::size_t i = 0; i < cells.size(); i += 3) cells[i + 1] = static_cast<std::uint8_t>(i);
    game.memory.segments[0x8000] = std::move(cells);
    return game;
}

// The core routine through the dispatcher's door.
void BM_CallRoutineVehicleTerrain(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    std::uint16_t at = 0;
    for (auto _ : state) {
        // Built anew in each pass, so its cost counts towards the dispatched time.
        ks1::walk::WalkCall call = ks1::walk::top_level(game);
        const std::uint16_t args[] = {at, 0x8000, 1};
        benchmark::DoNotOptimize(ks1::walk::call_routine(call, "vehicle_terrain", args));
        // Steps one whole cell and wraps from 189 to 0, so the offset stays on a cell start inside
        // the 192-byte segment.
        at = static_cast<std::uint16_t>((at + 3) % (3 * 64));
    }
}
BENCHMARK(BM_CallRoutineVehicleTerrain);

// The same body called directly.
void BM_DirectVehicleTerrain(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    std::uint16_t at = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ks1::walk::vehicle_terrain(game, at, 0x8000, 1));
        at = static_cast<std::uint16_t>((at + 3) % (3 * 64));
    }
}
BENCHMARK(BM_DirectVehicleTerrain);

void BM_CallRoutineWideRandom(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    for (auto _ : state) {
        ks1::walk::WalkCall call = ks1::walk::top_level(game);
        benchmark::DoNotOptimize(ks1::walk::call_routine_wide(call, "random", {6}));
    }
}
BENCHMARK(BM_CallRoutineWideRandom);

void BM_DirectRandom(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::state::random(game, 6));
}
BENCHMARK(BM_DirectRandom);

// A 64,000-byte sound on the speaker (delta mode, the heaviest path) beside a copy of its
// samples.
engine::Bytes sound_samples() {
    engine::Bytes samples(64000);
    std::uint32_t x = 1;
    for (std::uint8_t& s : samples) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed gives the same bytes on every
        // call. The top byte is taken because the low bits of such a generator repeat quickly. The
        // first x is 0x41C67EA6, giving sample 0x41.
        x = x * 1103515245u + 12345u;
        s = static_cast<std::uint8_t>(x >> 24);
    }
    return samples;
}

void BM_DecodeSpeakerSamples(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    const engine::Bytes samples = sound_samples();
    std::vector<engine::audio::PortWrite> log;
    for (auto _ : state) {
        // Clearing keeps the capacity, so the reserve below allocates in the first pass and costs
        // almost nothing later.
        log.clear();
        log.reserve(3 * samples.size() + 8);
        std::uint8_t speaker = 0;
        ks1::walk::decode_speaker_samples(game.memory, samples,
                                          static_cast<std::uint32_t>(samples.size()), 148, 8, 0, 0,
                                          speaker, log);
        benchmark::DoNotOptimize(log.data());
    }
    // Must match the sample count; BM_CopySamples reports the same figure, which keeps the two
    // rates comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_DecodeSpeakerSamples);

void BM_CopySamples(benchmark::State& state) {
    const engine::Bytes samples = sound_samples();
    engine::Bytes copy(samples.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), samples.data(), samples.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_CopySamples);

}  // namespace
