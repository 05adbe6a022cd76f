#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/station_host.h"
#include "ks1/space/stations/forwards.h"

namespace {

// A host that wants decisions and has no input.
class DecidingHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    bool wants_decision() override { return true; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

ks1::SpaceGame station_game() {
    ks1::SpaceGame game;
    game.image.assign(0x10000, 0);
    game.party.assign(3974, 0);
    game.host = std::make_unique<DecidingHost>();
    game.clock = std::make_unique<engine::VirtualClock>();
    return game;
}

// A cheap routine of the own table, reached after subsystem 12's table and the support routines
// passed it on.
void BM_StationDispatcherGetTicks(benchmark::State& state) {
    ks1::SpaceGame game = station_game();
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    for (auto _ : state) benchmark::DoNotOptimize(host.call_routine("get_ticks", {}));
}
BENCHMARK(BM_StationDispatcherGetTicks);

// A name no table knows: every table searched, the failure text built.
void BM_StationDispatcherUnknown(benchmark::State& state) {
    ks1::SpaceGame game = station_game();
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    for (auto _ : state) benchmark::DoNotOptimize(host.call_routine("no_such_routine", {}));
}
BENCHMARK(BM_StationDispatcherUnknown);

// struct_copy of 4,096 bytes in the scratch buffer, byte by byte through the far-memory map,
// beside a memcpy of 4,096 bytes.
void BM_StructCopy4K(benchmark::State& state) {
    ks1::SpaceGame game = station_game();
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    const std::vector<std::int32_t> words = {0x2000, 0x9000, 0x4000, 0x9000, 4096};
    bench::VsMemcpy vs(4096);
    vs.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ks1::support::call_support_routine(host, "struct_copy", words, 0xFAFE));
    vs.report(state);
}
BENCHMARK(BM_StructCopy4K);

// The state bytes of a choice point (the 65,536-byte scratch buffer, the stack and three
// arguments); the command prompt then stands back because a key is pending. Beside a memcpy of
// 65,536 bytes.
void BM_RaisePromptStateBytes(benchmark::State& state) {
    ks1::SpaceGame game = station_game();
    game.image[ks1::state::kSpaceKeyByte] = 0x1C;
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    const std::int32_t words[] = {1, 2, 3};
    bench::VsMemcpy vs(65536);
    vs.start();
    for (auto _ : state) host.raise_prompt("AB12", ks1::host::PromptKind{0, 0, 0}, words);
    vs.report(state);
}
BENCHMARK(BM_RaisePromptStateBytes);

}  // namespace
