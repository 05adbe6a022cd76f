/*
 * Times building a ground scene and taking an anchor snapshot from one large synthetic game, which
 * is filled before any timing. The scene benchmark runs with and without an earlier scene's map to
 * reuse, so the gap between the two shows what the map costs.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/scene_build.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

namespace {

constexpr std::uint16_t kMapSegment = 0x5000;

// The largest map the scene keeps (21,845 cells in 0xFFFF bytes), 32 NPCs, a fight with a full
// log of 64 lines.
ks1::GroundGame largest_map_game() {
    ks1::GroundGame game = ks1::state::new_game(
        engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
        std::make_unique<bench::IdleHost>(), std::make_unique<engine::VirtualClock>(),
        std::make_unique<engine::files::OverlayFiles>());
    ks1::state::poke_ds_byte(game, 0x5C3A, 10);
    ks1::state::poke_ds_byte(game, 0x5C3B, 10);
    ks1::state::poke_ds_word(game, 0x6D2B, 200);
    // The segment here must be the one the cells are stored under below; offset 0 makes the map
    // start at its first byte.
    ks1::state::poke_far_ptr(game, 0x00BC, ks1::state::FarPtr{0, kMapSegment});
    ks1::state::poke_ds_byte(game, 0x6418, 32);
    engine::Bytes cells(0x10000);
    // The product is cut to a byte, so cell 37 holds 259 - 256 = 3. As 7 is odd, all 256 values
    // appear before the pattern repeats.
    for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = static_cast<std::uint8_t>(k * 7);
    game.memory.segments[kMapSegment] = std::move(cells);
    ks1::squad::CombatState combat;
    combat.encounter = true;
    for (int i = 0; i < 64; ++i)
        combat.p1.log.push_back("The guard fires at Ann: miss " + std::to_string(i));
    game.combat = std::move(combat);
    return game;
}

void BM_BuildScene(benchmark::State& state) {
    const bool shared = state.range(0) != 0;
    ks1::GroundGame game = largest_map_game();
    // Made from the same unchanged game, so its map matches every scene built in the loop.
    const ks1::scene::Scene first = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground);
    bench::VsMemcpy vs(0xFFFF);
    vs.start();
    for (auto _ : state) {
        ks1::scene::Scene s = ks1::scene::build_scene(game, ks1::scene::ScreenKind::Ground,
                                                      shared ? first.map : nullptr);
        benchmark::DoNotOptimize(s);
    }
    vs.report(state);
}
BENCHMARK(BM_BuildScene)->Arg(1)->Arg(0)->ArgName("previous_map");

void BM_AnchorSnapshot(benchmark::State& state) {
    ks1::GroundGame game = largest_map_game();
    game.mode = 3;
    for (auto _ : state) benchmark::DoNotOptimize(ks1::prompts::anchor_snapshot(game, 5));
}
BENCHMARK(BM_AnchorSnapshot);

}  // namespace
