#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"

namespace {

namespace ci = ks1::commands_items;
namespace state = ks1::state;

constexpr std::uint16_t kItems = 0x9200;
constexpr std::uint16_t kMap = 0x8000;
constexpr std::size_t kEntryListBytes = 128 * 9;

// A ground game with one-cell item definitions, every instance free, a 1 x 12 map and the
// object entry list at 9000:0602, the trace off.
ks1::GroundGame bench_game() {
    ks1::GroundGame game = ks1::state::new_game(
        engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
        std::make_unique<bench::IdleHost>(), std::make_unique<engine::VirtualClock>(),
        std::make_unique<engine::files::OverlayFiles>());
    game.memory.segments[kItems] = engine::Bytes(46 * 4, 0);
    game.memory.segments[kMap] = engine::Bytes(3 * 12 * 16, 0);
    state::poke_far_ptr(game, ks1::walk::kItemDefs, {0, kItems});
    state::poke_far_ptr(game, ks1::walk::kMapPointer, {0, kMap});
    state::poke_ds_word(game, ks1::walk::kMapColumns, 16);
    state::poke_ds_byte(game, ks1::walk::kMapSectors, 1);
    state::poke_far_ptr(game, ks1::walk::kEntryList, {0x602, ks1::kPartySegment});
    for (std::uint16_t n = 1; n <= 256; ++n)
        state::party_poke_byte(game, ci::instance_place(n), 0xFF);
    state::party_poke_byte(game, ci::member_field(0, ci::kHits), 20);
    state::poke_ds_byte(game, 0x6D20, 1);  // outside the starport area
    return game;
}

std::uint16_t new_instance(ks1::GroundGame& game, std::uint16_t n) {
    state::party_poke_byte(game, ci::instance_place(n), 1);
    return n;
}

// The longest search: pack cells 0-17 full, the object goes to 18.
void BM_StowIntoTheLastPackCell(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    for (std::uint16_t s = 0; s < 18; ++s) ci::set_cell_word(game, 0, s, new_instance(game, s + 1));
    const std::uint16_t n = new_instance(game, 19);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ci::stow_item(game, 0, n));
        ci::set_cell_word(game, 0, 18, 0);
    }
}
BENCHMARK(BM_StowIntoTheLastPackCell);

// Dropping into the last free object entry and taking the object back, 126 entries in use.
void BM_DropAndTakeWith126Entries(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    for (std::uint16_t e = 1; e <= 126; ++e)
        state::poke(game, ks1::kPartySegment, static_cast<std::uint16_t>(0x602 + 9 * e), 200, 2);
    state::poke_ds_word(game, ci::kBroken, 1);  // the selected walker takes without a question
    const std::uint16_t n = new_instance(game, 1);
    bench::VsMemcpy ratio(kEntryListBytes);
    ratio.start();
    for (auto _ : state) {
        ci::set_cell_word(game, 0, 0, n);
        ks1::inventory::drop_item(game, 0, 0);
        benchmark::DoNotOptimize(ci::take_item(game));
    }
    ratio.report(state);
}
BENCHMARK(BM_DropAndTakeWith126Entries);

// The drop alone (the list search and the chaining), the entry and the cell reset by hand.
void BM_DropWith126Entries(benchmark::State& state) {
    ks1::GroundGame game = bench_game();
    for (std::uint16_t e = 1; e <= 126; ++e)
        state::poke(game, ks1::kPartySegment, static_cast<std::uint16_t>(0x602 + 9 * e), 200, 2);
    const std::uint16_t n = new_instance(game, 1);
    bench::VsMemcpy ratio(kEntryListBytes);
    ratio.start();
    for (auto _ : state) {
        ci::set_cell_word(game, 0, 0, n);
        ks1::inventory::drop_item(game, 0, 0);
        state::poke(game, ks1::kPartySegment, 0x602 + 9 * 127, 0, 2);
        state::poke(game, kMap, 0, 0, 1);
    }
    ratio.report(state);
}
BENCHMARK(BM_DropWith126Entries);

void BM_CopyTheEntryList(benchmark::State& state) {
    engine::Bytes from(kEntryListBytes, 0x5A), to(kEntryListBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kEntryListBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyTheEntryList);

}  // namespace
