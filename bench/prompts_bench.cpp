#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

namespace {

// The combat-turn prompt never calls its host.
class QuietHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

constexpr std::uint16_t kMapSegment = 0x5000;

// A fight on the largest map the ground stage holds (120 rows of 182 cells, 21,840 cells in one
// segment), open ground with scattered objects, 32 NPCs on it and five members up, the acting
// one in the middle with a full step budget.
ks1::GroundGame largest_fight() {
    engine::Bytes party(ks1::kPartyBlockBytes, 0);
    party[0] = 0x1F;
    for (int m = 0; m < 5; ++m) {
        party[0x102 + 0x100 * m] = static_cast<std::uint8_t>('A' + m);
        party[0x102 + 0x100 * m + 0x24] = 2;
        party[0x102 + 0x100 * m + 0x25] = 10;
    }
    ks1::GroundGame game = ks1::state::new_game(
        engine::Bytes(0x10000, 0), std::move(party), std::make_unique<QuietHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    constexpr std::uint16_t rows = 120, cols = 182;
    ks1::state::alloc_segment(game, kMapSegment, 0x10000);
    for (std::uint32_t i = 0; i < rows * cols; ++i) {
        const auto at = static_cast<std::uint16_t>(3 * i);
        ks1::state::poke(game, kMapSegment, at, i % 97 == 0 ? (i % 50 + 1) << 1 : 0, 1);
        ks1::state::poke(game, kMapSegment, at + 1, 20, 1);
    }
    ks1::state::poke_far_ptr(game, 188, {0, kMapSegment});
    ks1::state::poke_ds_byte(game, 23610, rows / 12);
    ks1::state::poke_ds_word(game, 27947, cols);
    ks1::state::poke_ds_word(game, 0x6B6C, rows);  // half cells: row 60
    ks1::state::poke_ds_word(game, 0x63F5, cols);  // column 91
    ks1::state::poke_ds_byte(game, 232, 1);
    ks1::state::poke_ds_byte(game, 25624, 32);
    for (std::uint16_t n = 1; n <= 32; ++n) {
        const auto at = static_cast<std::uint16_t>(25590 + 46 * n);
        ks1::state::poke_ds_byte(game, at, 1);
        ks1::state::poke_ds_word(game, at + 30, 2 * n + 2);
    }
    game.combat.emplace();
    game.combat->p1.encounter.emplace();
    game.combat->p1.turns[0] = ks1::round::Turn{.speed = 1, .mp = 62};
    return game;
}

void BM_CombatTurnLargestMap(benchmark::State& state) {
    const ks1::GroundGame game = largest_fight();
    // Against a copy of the map's 21,840 cells of 3 bytes.
    bench::VsMemcpy ratio(65520);
    ratio.start();
    for (auto _ : state) {
        auto d = ks1::turns::offer_combat_turn(game);
        benchmark::DoNotOptimize(d);
    }
    ratio.report(state);
    // What one build offers: the options and the reachable cells.
    const auto d = ks1::turns::offer_combat_turn(game);
    state.counters["options"] = d ? static_cast<double>(d->options.size()) : 0;
    state.counters["cells"] = d && d->movement ? static_cast<double>(d->movement->cells.size()) : 0;
}
BENCHMARK(BM_CombatTurnLargestMap)->Unit(benchmark::kMillisecond);

// The order menu of one target on the largest fight: an NPC (its reach and fire checks) and a
// cell 62 steps east of the acting member (its path search), against the same copy as above.
void execute_bench(benchmark::State& state, const ks1::orders::Target& target) {
    const ks1::GroundGame game = largest_fight();
    bench::VsMemcpy ratio(65520);
    ratio.start();
    for (auto _ : state) {
        auto menu = ks1::orders::execute(game, target);
        benchmark::DoNotOptimize(menu);
    }
    ratio.report(state);
    state.counters["items"] = static_cast<double>(ks1::orders::execute(game, target).items.size());
}

void BM_ExecuteNpcTarget(benchmark::State& state) {
    execute_bench(state, ks1::round::Unit{ks1::round::Unit::Kind::Npc, 1});
}
BENCHMARK(BM_ExecuteNpcTarget)->Unit(benchmark::kMicrosecond);

void BM_ExecuteFarCell(benchmark::State& state) {
    execute_bench(state, ks1::round::Cell{60, 153});
}
BENCHMARK(BM_ExecuteFarCell)->Unit(benchmark::kMicrosecond);

// The hover preview of that far cell: its text and graded path.
void BM_HoverFarCell(benchmark::State& state) {
    ks1::GroundGame game = largest_fight();
    const ks1::orders::Target far = ks1::round::Cell{60, 153};
    bench::VsMemcpy ratio(65520);
    ratio.start();
    for (auto _ : state) {
        ks1::orders::hover_target(game, far);
        benchmark::ClobberMemory();
    }
    ratio.report(state);
}
BENCHMARK(BM_HoverFarCell)->Unit(benchmark::kMicrosecond);

}  // namespace
