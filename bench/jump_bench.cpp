#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/jump_host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"

namespace {

// One request that does nothing itself: both copies in and out, beside a memcpy of the party
// block twice and the 16 bytes of the view words.
void BM_JumpPerformOp(benchmark::State& state) {
    ks1::SpaceGame game = bench::screen_space_game();
    ks1::jump_host::JumpHost host(game);
    ks1::jump::JumpView view;
    engine::Bytes party = game.party;
    bench::VsMemcpy vs(2 * 3974 + 16);
    vs.start();
    for (auto _ : state) {
        auto r = ks1::jump_host::perform_op(host, ks1::jump::op::SetCursor{174, 137}, view, party);
        benchmark::DoNotOptimize(r);
    }
    vs.report(state);
}
BENCHMARK(BM_JumpPerformOp);

// The whole hundred-frame animation on a clock that steps one tick a wait, beside a memcpy of
// one page a frame.
void BM_JumpAnimation(benchmark::State& state) {
    ks1::SpaceGame game = bench::screen_space_game();
    ks1::jump_host::JumpHost host(game);
    ks1::jump::JumpView view;
    view.ship_item = 92;
    engine::Bytes party = game.party;
    bench::VsMemcpy vs(100 * 8000);
    vs.start();
    for (auto _ : state) {
        auto r = ks1::jump_host::jump_animation(host, view, party);
        benchmark::DoNotOptimize(r);
    }
    vs.report(state);
}
BENCHMARK(BM_JumpAnimation)->Unit(benchmark::kMillisecond);

}  // namespace
