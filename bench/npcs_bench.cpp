#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/play/answerer.h"
#include "engine/play/session_host.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground_boot.h"

namespace {

// A host that only lets ticks pass: every poll is one tick of the clock; after `limit` ticks a
// key ends the key wait and the loop stops at its next top.
class TickHost final : public engine::GameHost {
public:
    std::uint32_t limit = 0;
    std::uint32_t ticks = 0;

    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    bool stop_requested() override { return ticks >= limit; }
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        if (ticks >= limit) return engine::input::Idle{};
        clock.wait_tick();
        if (++ticks == limit) return engine::input::Key{'a'};
        return engine::input::Idle{};
    }
};

// The kit's booted world, kept alive, with 40 walking NPCs spread over level 0, entered, the
// party at its start cell, headless (mode 8).
ks1::GroundGame npc_world_game(TickHost*& host) {
    std::vector<engine::world::ObjectRecord> npcs;
    for (std::uint8_t k = 0; k < 40; ++k)
        npcs.push_back(kit::boot_npc(static_cast<std::uint8_t>(1 + (k / 8) * 5),
                                     static_cast<std::uint8_t>(2 + (k % 8) * 5), 0));
    kit::BootWorld world = kit::npc_world(npcs);
    kit::keep_alive(world);
    auto tick_host = std::make_unique<TickHost>();
    host = tick_host.get();
    ks1::GroundGame game = ks1::state::new_game(
        world.ds.image(), world.party.block(), std::move(tick_host),
        std::make_unique<engine::VirtualClock>(0), std::make_unique<kit::FakeFiles>(world.files));
    if (!ks1::state::init_world(game, 0, 0)) return game;
    ks1::state::poke_ds_byte(game, ks1::walk::kLevel, 0xFF);
    ks1::walk::WalkCall call = ks1::walk::top_level(game);
    ks1::walk::enter_area(call, 0, 0, 0);
    ks1::state::poke_ds_byte(game, ks1::walk::kEvent, 0xFF);
    return game;
}

// Where the 40 NPCs stand (row and column words).
std::vector<std::uint32_t> npc_places(const ks1::GroundGame& game) {
    std::vector<std::uint32_t> out;
    for (std::uint16_t k = 0; k < 40; ++k)
        out.push_back(ks1::state::peek_ds(
            game, static_cast<std::uint16_t>(ks1::walk::kMonsters + 46 * k + 32), 4));
    return out;
}

// Headless ground ticks per CPU second: the main loop over 1,800 ticks (100 seconds of game
// time, the NPC job every 19 ticks).
void BM_GroundLoopTicks(benchmark::State& state) {
    TickHost* host = nullptr;
    ks1::GroundGame game = npc_world_game(host);
    constexpr std::uint32_t kTicks = 1800;
    // Counts the NPC jobs and the NPC half steps, to show that the NPCs walk.
    ks1::walk::RoutineTable table = ks1::walk::core_routines();
    std::uint64_t jobs = 0;
    table.by_name["npc_tick"] = [&jobs, tick = table.by_name["npc_tick"]](
                                    ks1::walk::WalkCall& call, std::span<const std::uint16_t> a) {
        ++jobs;
        return tick(call, a);
    };
    game.routines = &table;
    std::uint64_t steps = 0;
    for (auto _ : state) {
        host->ticks = 0;
        host->limit = kTicks;
        const auto before = npc_places(game);
        ks1::state::run_main_loop(game, false);
        const auto after = npc_places(game);
        for (std::size_t k = 0; k < after.size(); ++k) steps += after[k] != before[k];
    }
    state.counters["npc_jobs_per_run"] =
        static_cast<double>(jobs) / static_cast<double>(state.iterations());
    state.counters["npcs_moved_per_run"] =
        static_cast<double>(steps) / static_cast<double>(state.iterations());
    state.counters["ticks_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTicks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroundLoopTicks)->Unit(benchmark::kMillisecond);

// A time answer as an agent's session host gives it: the first ground decision answered
// "wait:<ticks>", the loop run through the grant to the next decision, where the run unwinds.
class GrantHost final : public engine::play::SessionHostBase {
public:
    explicit GrantHost(std::uint32_t ticks) {
        session.answer_hook = [ticks, this](engine::play::PlaySession& s) {
            if (!answered && s.pending() != nullptr) {
                answered = true;
                const engine::play::Answer wait{
                    s.pending()->id, engine::play::PickId{"wait:" + std::to_string(ticks)}};
                if (engine::answerer::choose(s, wait)) return;
            }
            reached = answered;
            engine::play::resume_panic(engine::play::PlayError(engine::play::AwaitingDecision{}));
        };
    }
    bool answered = false;
    bool reached = false;
};

// Ticks per CPU second of a ground time grant: the kit's headless world with its 40 walking NPCs
// and a party-combat state (whose squad clock the waited ticks feed), under an agent's session
// host, against BM_GroundLoopTicks's bare loop.
void BM_GroundGrantTicks(benchmark::State& state) {
    constexpr std::uint32_t kTicks = 1800;
    TickHost* unused = nullptr;
    benchmark::IterationCount reached = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ks1::GroundGame game = npc_world_game(unused);
        auto host = std::make_unique<GrantHost>(kTicks);
        GrantHost* grant = host.get();
        game.host = std::move(host);
        game.combat.emplace();
        state.ResumeTiming();
        try {
            ks1::state::run_main_loop(game, false);
        } catch (const engine::play::PlayError&) {
        }
        reached += grant->reached ? 1 : 0;
    }
    if (reached != state.iterations()) return state.SkipWithError("the grant did not run out");
    state.counters["ticks_per_cpu_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTicks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroundGrantTicks)->Unit(benchmark::kMillisecond);

// One NPC tick of the same world through the dispatcher, without (0) and with (1) the redraw.
void BM_NpcTick(benchmark::State& state) {
    TickHost* host = nullptr;
    ks1::GroundGame game = npc_world_game(host);
    const std::uint16_t args[] = {static_cast<std::uint16_t>(state.range(0))};
    for (auto _ : state) benchmark::DoNotOptimize(ks1::walk::run_routine(game, "npc_tick", args));
}
BENCHMARK(BM_NpcTick)->Arg(0)->Arg(1);

}  // namespace
