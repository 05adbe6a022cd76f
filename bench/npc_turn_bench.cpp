#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fight.h"

namespace {

constexpr std::uint8_t kRifle = 7;
constexpr std::uint16_t kRecords = 0x63F4;

// A 120 x 182 map: five members at (10, 90), 32 hostile riflemen in two rows 36 and 38 rows
// below them, a wall across row 30 with gaps every 16 columns that the searched paths go round.
kit::FightBuilder field() {
    kit::FightBuilder f(10, 182);
    for (std::uint8_t m = 0; m < 5; ++m) f.member({.slot = m, .name = "Member"});
    f.order({0, 1, 2, 3, 4}).party(10, 90);
    for (std::int16_t c = 0; c < 182; ++c)
        if (c % 16 != 8) f.cell(30, c, 0, 0);
    f.ds().far_ptr(0x6D6D, kit::FightBuilder::kItemsAt, ks1::kDataSegment);
    f.ds().byte(static_cast<std::uint16_t>(kit::FightBuilder::kItemsAt + 46 * kRifle + 39), 104);
    for (std::uint8_t n = 1; n <= 32; ++n) {
        const auto row = static_cast<std::int16_t>(n <= 16 ? 46 : 48);
        const auto col = static_cast<std::int16_t>(50 + 5 * ((n - 1) % 16));
        f.npc({.n = n, .row = row, .col = col, .weapon = kRifle}).occupant(row, col, n);
        f.ds().byte(static_cast<std::uint16_t>(kRecords + 46 * n + 30), 200);
    }
    return f;
}

struct Fight {
    ks1::GroundGame game = field().game();
    decltype(game.memory.ds) ds;
    ks1::squad::CombatState combat;
    Fight() {
        kit::open_encounter(game, kit::fight_def("f", ks1::round::boundary::Level{}));
        game.rng_state = 12345;
        ds = game.memory.ds;
        combat = *game.combat;
    }
    void reset() {
        game.memory.ds = ds;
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

}  // namespace
