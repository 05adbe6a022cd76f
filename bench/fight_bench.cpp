#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fight.h"

namespace {

// One tick of headless play takes about 100 us; each query below is reported as a share of it.
constexpr double kTickNs = 100'000;

void report_tick_share(benchmark::State& state, double total_ns) {
    const double per_call = total_ns / static_cast<double>(state.iterations());
    state.counters["tick_share"] = per_call / kTickNs;
}

// 32 NPCs in the view window at the top of a 48 x 40 map and five members 29 to 32 rows below
// them: every sight line runs its full length over cells that let it pass.
kit::FightBuilder far_sight_fight() {
    kit::FightBuilder f(4, 40);
    for (std::uint8_t n = 1; n <= 32; ++n)
        f.npc({.n = n,
               .row = static_cast<std::int16_t>((n - 1) / 8),
               .col = static_cast<std::int16_t>((n - 1) % 8)});
    for (std::uint8_t m = 0; m < 5; ++m) f.member({.slot = m, .tactics = 1}).order({0, 1, 2, 3, 4});
    f.party(32, 2).view(0, 0);
    return f;
}

void BM_SightScan(benchmark::State& state) {
    const ks1::GroundGame game = far_sight_fight().game();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (std::uint8_t n = 1; n <= 32; ++n)
            benchmark::DoNotOptimize(ks1::round::npc_sees_party(game, n));
    report_tick_share(
        state,
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
}
BENCHMARK(BM_SightScan);

void BM_NpcsByDistanceAndPools(benchmark::State& state) {
    ks1::GroundGame game = far_sight_fight().game();
    kit::open_encounter(game, kit::fight_def("all", ks1::round::boundary::Radius{100}));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ks1::round::npcs_by_distance(game));
        benchmark::DoNotOptimize(ks1::round::tactics_pools(game));
    }
    report_tick_share(
        state,
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
}
BENCHMARK(BM_NpcsByDistanceAndPools);

}  // namespace
