#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/ratio.h"
#include "engine/present/fb.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/line_of_fire.h"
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

namespace {

// The classic combat's drawn flight at its longest: 26 steps, each testing its cell and drawing
// its dot on the shown page (the point never enters the target's cell), beside a memcpy of the
// whole 262,144-byte screen.
void BM_ClassicFlight26Steps(benchmark::State& state) {
    kit::FightBuilder f(3, 40);
    f.view(30, 0);
    f.ds().far_ptr(0x716C, 0, 0xA000).far_ptr(0x7168, 0, 0xA200);  // the two display pages
    ks1::GroundGame game = f.game();
    std::fill(game.screen.planes.begin(), game.screen.planes.end(), 0xFF);  // dots of 0 show
    const engine::fb::Framebuffer blank = game.screen;
    std::int16_t tx = 35, ty = 9;
    if (ks1::combat::shot_path(game, 35, 10, tx, ty, -1, false) != 1 ||
        game.screen.planes == blank.planes) {
        state.SkipWithError("the flight did not run its 26 drawn steps");
        return;
    }
    bench::VsMemcpy ratio(engine::fb::kPlanesBytes);
    ratio.start();
    for (auto _ : state) {
        tx = 35, ty = 9;
        benchmark::DoNotOptimize(ks1::combat::shot_path(game, 35, 10, tx, ty, -1, false));
    }
    ratio.report(state);
}
BENCHMARK(BM_ClassicFlight26Steps);

// The line's cells and the units on them over the 29 cells of the crowded line (32 NPCs, 27 on
// it), beside a memcpy of the 32 NPC records.
void BM_UnitsInLine29Cells32Npcs(benchmark::State& state) {
    const ks1::GroundGame game = crowded_line().game();
    if (ks1::fire::units_in_line(game, ks1::round::Side::Party, 0, {10, 0}, {10, 20}, true).size() <
        27) {
        state.SkipWithError("the crowded line holds fewer units");
        return;
    }
    bench::VsMemcpy ratio(32 * 46);
    ratio.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ks1::fire::units_in_line(game, ks1::round::Side::Party, 0, {10, 0}, {10, 20}, true));
    ratio.report(state);
}
BENCHMARK(BM_UnitsInLine29Cells32Npcs);

}  // namespace
