#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/scenario/pokes.h"
#include "bench/ratio.h"
#include "ks1/machine/memory_access.h"

namespace {

namespace pokes = app::pokes;
namespace schema = app::schema;

// A ground image of random bytes with its party block at 9000:0000.
ks1::GroundGame ground_game() {
    std::mt19937 gen(7);
    ks1::GroundGame game;
    for (auto& b : game.memory.ds) b = static_cast<std::uint8_t>(gen());
    engine::Bytes party(schema::kPartyBytes);
    for (auto& b : party) b = static_cast<std::uint8_t>(gen());
    game.memory.segments[0x9000] = std::move(party);
    ks1::state::poke_far_ptr(game, 0x6D65, {0x0000, 0x9000});
    ks1::state::poke_far_ptr(game, 0x5E02, {});
    ks1::state::poke_ds_word(game, 0x6D2B, 20);
    ks1::state::poke_ds_byte(game, 0x5C3A, 2);
    return game;
}

}  // namespace

// The loader's lossless check at every load: the capture of the live state and its party
// encoded back, against a memcpy of the data segment and the party block (69,510 bytes).
static void BM_PokesCaptureLossless(benchmark::State& state) {
    const ks1::GroundGame game = ground_game();
    const schema::Value& party = schema::reviewed_schema().at("properties").at("party");
    bench::VsMemcpy ratio(0x10000 + schema::kPartyBytes);
    ratio.start();
    for (auto _ : state) {
        const schema::Value record = pokes::capture_record(game);
        benchmark::DoNotOptimize(schema::encode_party(party, record["party"]));
    }
    ratio.report(state);
}
BENCHMARK(BM_PokesCaptureLossless)->Unit(benchmark::kMillisecond);

// 1,000 byte targets (the first 22 monster records, byte by byte) written, then read back.
static void BM_PokesWriteReadBack(benchmark::State& state) {
    ks1::GroundGame game = ground_game();
    std::vector<std::string> names;
    for (unsigned k = 0; names.size() < 1000; ++k)
        for (unsigned i = 0; i < 46 && names.size() < 1000; ++i)
            names.push_back("t.monsters[" + std::to_string(k) + "].raw+" + std::to_string(i));
    for (auto _ : state) {
        pokes::SymbolicModel model;
        for (std::size_t n = 0; n < names.size(); ++n)
            if (!pokes::write_target(model, game, names[n], n & 0xFF))
                state.SkipWithError("write failed");
        benchmark::DoNotOptimize(pokes::read_back(model, game));
    }
    state.counters["targets"] = static_cast<double>(names.size());
}
BENCHMARK(BM_PokesWriteReadBack)->Unit(benchmark::kMillisecond);
