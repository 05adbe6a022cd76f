#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"

namespace {

// A host that wants decisions and drops them.
class DecisionHost final : public engine::GameHost {
public:
    std::size_t presented = 0;
    bool wants_decision() override { return true; }
    void present_decision(engine::play::Decision&& decision) override {
        presented += decision.options.size();
        benchmark::DoNotOptimize(decision.state_hash.data());
    }
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

// A full space game: the 64 KiB image, the party block, a 64 KiB side buffer.
ks1::SpaceGame bench_game() {
    ks1::SpaceGame game;
    game.image.assign(0x10000, 0);
    game.party.assign(3974, 0);
    game.side.assign(0x10000, 0);
    for (std::size_t i = 0; i < game.image.size(); ++i)
        game.image[i] = static_cast<std::uint8_t>(i * 37);
    // The station tables end at once; the crew screen is up at station 13.
    for (std::uint16_t at : {1594, 2729})
        ks1::state::space_poke_byte(game, static_cast<std::uint16_t>(at + 8), 0);
    ks1::state::space_poke_byte(game, 17958, 0);
    ks1::state::space_poke_byte(game, 18490, 0);
    ks1::state::space_poke_byte(game, 17980, 0);
    ks1::state::space_poke_word(game, 917, 1);
    ks1::state::space_poke_word(game, 921, 13);
    game.host = std::make_unique<DecisionHost>();
    game.clock = std::make_unique<engine::VirtualClock>();
    game.dac = ks1::state::default_space_dac();
    return game;
}

// The state hash of a full game beside a copy of the bytes it reads.
void BM_SpaceStateHash(benchmark::State& state) {
    const ks1::SpaceGame game = bench_game();
    bench::VsMemcpy vs(game.image.size() + game.party.size() + game.side.size() + 768);
    vs.start();
    for (auto _ : state) benchmark::DoNotOptimize(ks1::play::space_state_hash(game));
    vs.report(state);
}
BENCHMARK(BM_SpaceStateHash);

// A station prompt keyed by a 64 KiB byte string: the key hashed and the state hashed, beside a
// copy of the key and the state.
void BM_StationCommandPrompt64K(benchmark::State& state) {
    ks1::SpaceGame game = bench_game();
    const engine::Bytes key(0x10000, 0x5A);
    bench::VsMemcpy vs(key.size() + game.image.size() + game.party.size() + game.side.size() + 768);
    vs.start();
    for (auto _ : state) ks1::play::station_command_prompt(game, "9FDB", engine::ByteView(key));
    vs.report(state);
}
BENCHMARK(BM_StationCommandPrompt64K);

}  // namespace
