#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/mcp/state/answers.h"
#include "app/mcp/state/assert.h"
#include "app/mcp/state/observe.h"
#include "bench/ratio.h"

namespace {

// A ground decision snapshot at a fight: five members in full gear, 32 NPCs on the level.
app::mcp::SharedView full_ground_view() {
    ks1::prompts::DecisionSnapshot s;
    s.scene = ks1::scene::new_scene(ks1::scene::ScreenKind::Ground);
    engine::Bytes& party = s.scene.party;
    party.assign(3974, 0);
    party[0] = 0x1F;
    for (std::size_t m = 0; m < 5; ++m) {
        const std::size_t at = 258 + 256 * m;
        for (std::size_t i = 0; i < 12; ++i) party[at + i] = static_cast<std::uint8_t>('A' + i);
        party[at + 37] = 20;
        for (std::size_t k = 0; k < 23; ++k)
            party[at + 204 + 2 * k] = static_cast<std::uint8_t>(1 + 23 * m + k);
        s.members.push_back({static_cast<std::uint16_t>(m), 10, 12});
    }
    s.scene.level = 1;
    s.scene.npcs.resize(32);
    for (std::size_t n = 0; n < 32; ++n) {
        s.scene.npcs[n][2] = 1;
        s.scene.npcs[n][32] = static_cast<std::uint8_t>(n + 1);
        s.npc_hits[static_cast<std::uint8_t>(n + 1)] = static_cast<std::int32_t>(n);
    }
    s.encounter = "fight";
    s.scene.combat.encounter = true;
    for (std::uint8_t n = 0; n < 37; ++n)
        s.scene.combat.turn_queue.push_back(
            {n < 5 ? ks1::round::Unit::Kind::Skyfarer : ks1::round::Unit::Kind::Npc, n});
    s.scene.combat.log_head = {"Ann fires.", "Miss.", "The guard fires.", "Hit."};
    app::mcp::SharedView view;
    view.snapshot = std::move(s);
    return view;
}

}  // namespace

// What a pick run pays at each decision: the observation after the pick and its change events
// against the one before, beside a memcpy of the party block and the NPC records.
static void BM_McpStateObserveAndDiff(benchmark::State& state) {
    app::mcp::SharedView view = full_ground_view();
    engine::play::Decision d;
    d.context.program = "t";
    d.state_hash = "s:0000000000000000";
    const app::mcp::state::Value before = app::mcp::state::observe(d, view);
    view.snapshot->clock = 1;
    bench::VsMemcpy vs(3974 + 32 * 46);
    std::size_t events = 0;
    vs.start();
    for (auto _ : state) {
        const app::mcp::state::Value after = app::mcp::state::observe(d, view);
        const auto diff = app::mcp::state::diff_states(before, after);
        events = diff.size();
        benchmark::DoNotOptimize(diff.data());
    }
    vs.report(state);
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_McpStateObserveAndDiff);

// The assertion observation of the same snapshot, beside a memcpy of the party block.
static void BM_McpRouteBuildObservation(benchmark::State& state) {
    const app::mcp::SharedView view = full_ground_view();
    bench::VsMemcpy vs(3974);
    vs.start();
    for (auto _ : state) {
        auto o = app::mcp::route::build_observation(view, nullptr);
        benchmark::DoNotOptimize(o);
    }
    vs.report(state);
}
BENCHMARK(BM_McpRouteBuildObservation);
