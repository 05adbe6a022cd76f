#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace {

// A host that keeps the last frame and has no input.
class FrameHost final : public engine::GameHost {
public:
    std::size_t frames = 0;
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
    void present(std::span<const std::uint32_t> pixels) override {
        frames += pixels.size();
        benchmark::DoNotOptimize(pixels.data());
    }
};

// A space game around a zero image and a blank screen; what the two loops read of it.
ks1::SpaceGame bench_game() {
    ks1::SpaceGame game;
    game.image.assign(0x10000, 0);
    game.party.assign(3974, 0);
    game.host = std::make_unique<FrameHost>();
    game.clock = std::make_unique<engine::VirtualClock>();
    game.dac = ks1::state::default_space_dac();
    for (std::size_t i = 0; i < game.assets.fb.planes.size(); ++i)
        game.assets.fb.planes[i] = static_cast<std::uint8_t>(i * 37);
    return game;
}

// One frame hand-off: the shown page captured and presented, one input poll; beside a copy of
// the 256,000-byte frame.
void BM_SpaceHandFrame(benchmark::State& state) {
    ks1::SpaceGame game = bench_game();
    bench::VsMemcpy vs(64000 * 4);
    vs.start();
    for (auto _ : state) ks1::state::space_hand_frame(game);
    vs.report(state);
}
BENCHMARK(BM_SpaceHandFrame);

// The timed tasks with every slot idle and no pointer drawn: ten mouse ticks, each handing a
// frame over.
void BM_SpaceRunTasksIdle(benchmark::State& state) {
    ks1::SpaceGame game = bench_game();
    for (std::uint16_t i = 0; i < 10; ++i)
        ks1::state::space_poke_word(game, static_cast<std::uint16_t>(0x34BA + 2 * i), 0xFFFF);
    bench::VsMemcpy vs(64000 * 4);
    vs.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::state::run_tasks(game, 0xFFFF));
    vs.report(state);
}
BENCHMARK(BM_SpaceRunTasksIdle);

}  // namespace
