#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/jump_host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"

namespace {

class QuietHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
    void present(std::span<const std::uint32_t> pixels) override {
        benchmark::DoNotOptimize(pixels.data());
    }
};

ks1::SpaceGame jump_game() {
    ks1::SpaceGame game;
    game.image.assign(0x10000, 0);
    game.party.assign(3974, 0);
    game.host = std::make_unique<QuietHost>();
    game.clock = std::make_unique<engine::VirtualClock>();
    game.dac = ks1::state::default_space_dac();
    ks1::state::init_space_screen(game);
    return game;
}

// One request that does nothing itself: both copies in and out, beside a memcpy of the party
// block twice and the 16 bytes of the view words.
void BM_JumpPerformOp(benchmark::State& state) {
    ks1::SpaceGame game = jump_game();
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
    ks1::SpaceGame game = jump_game();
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
