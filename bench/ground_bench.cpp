#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/idle_host.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/machine/trace.h"

namespace {

using bench::IdleHost;

ks1::GroundGame bench_game() {
    const engine::Bytes ds(0x10000, 0x5A);
    return ks1::state::new_game(
        ds, engine::Bytes(ks1::kPartyBlockBytes, 0), std::make_unique<IdleHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
}

// The 1990 routines read their variables from the data segment, a few from the party block.
void BM_PeekDs(benchmark::State& state) {
    const ks1::GroundGame game = bench_game();
    const auto width = static_cast<unsigned>(state.range(0));
    std::uint16_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ks1::state::peek(game, ks1::kDataSegment, offset, width));
        offset = static_cast<std::uint16_t>(offset + 0x0101);
    }
}
BENCHMARK(BM_PeekDs)->Arg(1)->Arg(2)->Arg(4);

void BM_PeekPartyBlock(benchmark::State& state) {
    const ks1::GroundGame game = bench_game();
    const auto width = static_cast<unsigned>(state.range(0));
    std::uint16_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ks1::state::peek(game, ks1::kPartySegment, offset, width));
        offset = static_cast<std::uint16_t>((offset + 37) % ks1::kPartyBlockBytes);
    }
}
BENCHMARK(BM_PeekPartyBlock)->Arg(1)->Arg(2)->Arg(4);

// Writes with the ground trace off, as in every run that does not record.
void BM_PokeDs(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    const auto width = static_cast<unsigned>(state.range(0));
    std::uint16_t offset = 0;
    std::uint32_t value = 0;
    for (auto _ : state) {
        ks1::state::poke(game, ks1::kDataSegment, offset, value++, width);
        offset = static_cast<std::uint16_t>(offset + 0x0101);
    }
    benchmark::DoNotOptimize(game.memory.ds.data());
}
BENCHMARK(BM_PokeDs)->Arg(1)->Arg(2)->Arg(4);

// Entry memory of one dispatched routine: the data segment, the party block and the ticks.
void BM_RecordCall(benchmark::State& state) {
    const ks1::GroundGame game = bench_game();
    ks1::Mem mem;
    mem.on = true;
    ks1::trace::enter_routine(mem, "npc_tick", {});
    for (auto _ : state) {
        ks1::trace::record_call(mem, game.memory);
        mem.retained = 0;  // each call replaces the last; keep the budget out of the way
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            (0x10000 + ks1::kPartyBlockBytes + 4));
}
BENCHMARK(BM_RecordCall);

}  // namespace
