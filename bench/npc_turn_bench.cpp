#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"

namespace {

constexpr std::uint8_t kRifle = 7;
constexpr std::uint16_t kRecords = 0x63F4;

constexpr std::uint16_t kMapSegment = 0x5000;
constexpr std::int16_t kRows = 120;
constexpr std::int16_t kCols = 182;

// Five members at (10, 90), 32 hostile riflemen in rows 44 and 46. The
// builder's map is one band of 12 rows; the game gets the full map in a segment of its own.
kit::FightBuilder field() {
    kit::FightBuilder f(1, kCols);
    for (std::uint8_t m = 0; m < 5; ++m) f.member({.slot = m, .name = "Member"});
    f.order({0, 1, 2, 3, 4}).party(10, 90);
    f.ds().far_ptr(0x6D6D, kit::FightBuilder::kItemsAt, ks1::kDataSegment);
    f.ds().byte(static_cast<std::uint16_t>(kit::FightBuilder::kItemsAt + 46 * kRifle + 39), 104);
    for (std::uint8_t n = 1; n <= 32; ++n) {
        const auto row = static_cast<std::int16_t>(n <= 16 ? 44 : 46);
        const auto col = static_cast<std::int16_t>(50 + 5 * ((n - 1) % 16));
        f.npc({.n = n, .row = row, .col = col, .weapon = kRifle});
        f.ds().byte(static_cast<std::uint16_t>(kRecords + 46 * n + 30), 200);
    }
    return f;
}

// The 120 x 182 map of cells (0, 20, 0), a broken wall (tile 0) across row 38, five cells of
// every eight, that the searched paths go round; each NPC's number on its cell.
ks1::GroundGame field_game() {
    ks1::GroundGame game = field().game();
    ks1::Bytes map(3u * kRows * kCols, 0);
    for (std::size_t i = 0; i < map.size(); i += 3) map[i + 1] = 20;
    for (std::int16_t c = 0; c < kCols; ++c)
        if (c % 8 < 5) map[3u * (38 * kCols + c) + 1] = 0;
    for (std::uint8_t n = 1; n <= 32; ++n) {
        const ks1::round::Cell at = ks1::round::npc_cell(game, n);
        map[3u * (at.row * kCols + at.col) + 2] = n;
    }
    game.memory.segments[kMapSegment] = std::move(map);
    ks1::state::poke_far_ptr(game, 0x00BC, {0, kMapSegment});
    ks1::state::poke_ds_byte(game, 0x5C3A, kRows / 12);
    return game;
}

struct Fight {
    ks1::GroundGame game = field_game();
    decltype(game.memory.ds) ds;
    ks1::Segments segments;
    ks1::squad::CombatState combat;
    Fight() {
        kit::open_encounter(game, kit::fight_def("f", ks1::round::boundary::Level{}));
        game.rng_state = 12345;
        ds = game.memory.ds;
        segments = game.memory.segments;
        combat = *game.combat;
    }
    void reset() {
        game.memory.ds = ds;
        game.memory.segments = segments;
        game.combat = combat;
        game.rng_state = 12345;
    }
};

// One round: every NPC closes in 10 squares along its searched path and fires; the log keeps
// its last 64 lines. The image and the fight are put back between rounds (outside the timing).
void BM_RoundOf32NpcTurns(benchmark::State& state) {
    Fight fight;
    bench::VsMemcpy ratio(fight.ds.size());
    ratio.start();
    for (auto _ : state) {
        state.PauseTiming();
        fight.reset();
        state.ResumeTiming();
        for (std::uint8_t n = 1; n <= 32; ++n) {
            fight.game.combat->p1.fx = ks1::round::Fx{};
            fight.game.combat->p1.fx.unit = ks1::round::Unit{ks1::round::Unit::Kind::Npc, n};
            ks1::npc_turn::take_turn(fight.game, n);
        }
        benchmark::DoNotOptimize(fight.game.combat->p1.log);
    }
    ratio.report(state);
}
BENCHMARK(BM_RoundOf32NpcTurns)->Unit(benchmark::kMillisecond);

// One NPC closes in 10 squares: a search at each step.
void BM_CloseIn10Steps(benchmark::State& state) {
    Fight fight;
    bench::VsMemcpy ratio(fight.ds.size());
    ratio.start();
    for (auto _ : state) {
        state.PauseTiming();
        fight.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ks1::npc_turn::close_in(fight.game, 1, 10, 4));
    }
    ratio.report(state);
}
BENCHMARK(BM_CloseIn10Steps)->Unit(benchmark::kMicrosecond);

// One whole combat round through the fight step: the round start, the 32 NPC turns and the
// five member prompts, each member ending its turn, until the next round begins.
void BM_CombatRoundThroughTheFightStep(benchmark::State& state) {
    Fight fight;
    ks1::round::Def def = kit::fight_def("f", ks1::round::boundary::Level{});
    def.end = ks1::round::ending::Open{1000};
    fight.game.combat->p1.defs = {def};
    fight.combat = *fight.game.combat;
    bench::VsMemcpy ratio(fight.ds.size());
    ratio.start();
    for (auto _ : state) {
        state.PauseTiming();
        fight.reset();
        state.ResumeTiming();
        ks1::GroundGame& game = fight.game;
        ks1::round::update_reach(game);
        game.combat->p1.encounter->choosing = false;
        ks1::round::next_round(game);
        for (int turn = 0;
             turn < 5 && game.combat->p1.encounter && game.combat->p1.encounter->round == 1; ++turn)
            ks1::round::after_melee(game);
        benchmark::DoNotOptimize(game.combat->p1.log);
    }
    ratio.report(state);
}
BENCHMARK(BM_CombatRoundThroughTheFightStep)->Unit(benchmark::kMillisecond);

// One combat tick outside fights with 32 alerted NPCs each taking a follow step (against the
// 100 us a tick of headless play may take).
void BM_TickWith32AlertedFollowing(benchmark::State& state) {
    Fight fight;
    fight.game.combat->p1.encounter.reset();
    fight.game.combat->encounter = false;
    for (std::uint8_t n = 1; n <= 32; ++n) {
        fight.game.combat->p1.npcs[n].alerted = 5;
        fight.game.combat->p1.npcs[n].alert_full = 5;
    }
    fight.game.combat->p1.walked = 11;
    fight.combat = *fight.game.combat;
    bench::VsMemcpy ratio(fight.ds.size());
    ratio.start();
    for (auto _ : state) {
        state.PauseTiming();
        fight.reset();
        state.ResumeTiming();
        ks1::round::tick(fight.game, {});
        benchmark::DoNotOptimize(fight.game.combat->p1.npcs);
    }
    ratio.report(state);
}
BENCHMARK(BM_TickWith32AlertedFollowing)->Unit(benchmark::kMicrosecond);

}  // namespace
