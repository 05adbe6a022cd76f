#include <benchmark/benchmark.h>

#include "bench/ratio.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground.h"
#include "tests/kit/ground_boot.h"

namespace {

// The main screen drawn over a booted game, beside a copy of the 262,144-byte planar screen.
void BM_MainScreen(benchmark::State& state) {
    ks1::GroundGame game = kit::boot_game(kit::boot_world());
    if (!ks1::boot::game_init(game)) {
        state.SkipWithError("boot world did not boot");
        return;
    }
    bench::VsMemcpy vs(262144);
    vs.start();
    for (auto _ : state) {
        ks1::boot::main_screen(game, true);
        benchmark::DoNotOptimize(game.screen);
    }
    vs.report(state);
}
BENCHMARK(BM_MainScreen);

// The whole ground start on the kit world; a fresh game per call, built outside the timing.
void BM_GameInit(benchmark::State& state) {
    const kit::BootWorld world = kit::boot_world();
    for (auto _ : state) {
        state.PauseTiming();
        ks1::GroundGame game = kit::boot_game(world);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ks1::boot::game_init(game));
        state.PauseTiming();
        { ks1::GroundGame gone = std::move(game); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GameInit);

bool enter(ks1::GroundGame& game, std::uint16_t world, std::uint16_t area, std::uint16_t level) {
    ks1::walk::WalkCall call = ks1::walk::top_level(game);
    return ks1::walk::enter_area(call, world, area, level);
}

// The boot world after init_world of world 0, area 0, with no level entered.
ks1::GroundGame world_game(const kit::BootWorld& world) {
    ks1::GroundGame game = kit::boot_game(world);
    if (!ks1::state::init_world(game, 0, 0)) return game;
    ks1::state::poke_ds_byte(game, ks1::walk::kLevel, 0xFF);
    return game;
}

// Entering level 0 of area 0. Arg 1: the level is resident (entered before, an interior in
// between, so its cells are kept); arg 0: the first entry, which builds it from its sectors.
void BM_EnterArea(benchmark::State& state) {
    const bool resident = state.range(0) != 0;
    const kit::BootWorld world = kit::boot_world();
    ks1::GroundGame game = world_game(world);
    if (!enter(game, 0, 0, 0)) {
        state.SkipWithError("level 0 was not entered");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (resident) {
            enter(game, 9, 9, 5);
        } else {
            ks1::GroundGame gone = std::move(game);
            game = world_game(world);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(enter(game, 0, 0, 0));
    }
}
BENCHMARK(BM_EnterArea)->Arg(1)->Arg(0);

// The landing from space on the kit world: the fresh image from T.DAT around the party block
// and the item table, the seed and game_init, landing again each round on the game the last one
// left; beside a copy of the 65,536-byte data segment that it rebuilds.
void BM_Land(benchmark::State& state) {
    kit::BootWorld world = kit::boot_world();
    world.files.put("T.DAT", kit::t_dat(world.ds.image()));
    ks1::GroundGame game = kit::boot_game(world);
    if (!ks1::boot::game_init(game) || !ks1::landing::land(game)) {
        state.SkipWithError("the kit world did not land");
        return;
    }
    bench::VsMemcpy vs(0x10000);
    vs.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::landing::land(game));
    vs.report(state);
}
BENCHMARK(BM_Land);

}  // namespace
