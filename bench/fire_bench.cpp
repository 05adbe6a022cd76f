#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fight.h"

namespace {

// Ada at (10, 0); NPC 1 at (10, 20); NPCs 2..27 on the rest of row 10 from column 3 to 29 and
// NPCs 28..32 around NPC 1: 32 NPCs, 27 of them on the 29 cells of the line of fire.
kit::FightBuilder crowded_line() {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(10, 0);
    std::uint8_t n = 1;
    f.npc({.n = n, .row = 10, .col = 20}).occupant(10, 20, n);
    for (std::int16_t col = 3; col <= 29; ++col) {
        if (col == 20) continue;
        ++n;
        f.npc({.n = n, .row = 10, .col = col}).occupant(10, col, n);
    }
    const std::int16_t around[][2] = {{9, 19}, {9, 20}, {9, 21}, {11, 19}, {11, 20}};
    for (const auto& c : around) {
        ++n;
        f.npc({.n = n, .row = c[0], .col = c[1]}).occupant(c[0], c[1], n);
    }
    return f;
}

// A wide miss along the whole line, then 20 further burst rolls; every roll misses, so the fight
// stays as it is while the log (64 lines kept) takes every line.
void BM_Burst20AlongTheLine(benchmark::State& state) {
    ks1::GroundGame game = crowded_line().game();
    const ks1::fire::Task task{ks1::fire::Difficulty::Impossible, 19, -8};
    const ks1::fire::Strike strike{*ks1::fire::weapon_for_item(12), task, 3, false};
    const ks1::fire::AttackRoll wide = ks1::fire::grade_roll(1, 2, task);
    bench::VsMemcpy ratio(64 * 64);
    ratio.start();
    for (auto _ : state) {
        ks1::fire::ShotLine line =
            ks1::fire::shot_along_line(game, ks1::fire::member_unit(0), ks1::fire::npc_unit(1),
                                       {10, 0}, {10, 20}, strike, wide, 0, false);
        for (const ks1::round::Unit u :
             ks1::fire::burst_targets(game, ks1::fire::member_unit(0), ks1::fire::npc_unit(1),
                                      {10, 0}, {10, 20}, 20, line.examined))
            benchmark::DoNotOptimize(ks1::fire::extra_hit(game, u, strike, "burst on"));
        benchmark::DoNotOptimize(line);
    }
    ratio.report(state);
}
BENCHMARK(BM_Burst20AlongTheLine);

// A blast of 150 (reach 9: 361 cells) around NPC 1 on an open map; every roll misses.
void BM_Blast150(benchmark::State& state) {
    ks1::GroundGame game = crowded_line().game();
    const ks1::fire::Task task{ks1::fire::Difficulty::Impossible, 19, -8};
    ks1::fire::WeaponDesc weapon = *ks1::fire::weapon_for_item(17);
    bench::VsMemcpy ratio(361 * 3);
    ratio.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(ks1::fire::blast(game, {10, 20}, weapon, task, 1 << 10, {}));
    ratio.report(state);
}
BENCHMARK(BM_Blast150);

}  // namespace
