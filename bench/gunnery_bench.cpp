/*
 * Times two drawing routines of the gunner station, the full station redraw and the weapon panel
 * alone, each against a 32,768-byte memcpy measured in the same run. Both benchmarks build their
 * own game through gun_game, which fills the assets with plain rectangles and pokes the state
 * words by hand. That setup runs before the timed loop, and the loop then redraws the same game
 * over and over.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/present/ly.h"
#include "ks1/space/encounters.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/weapon_panel.h"

namespace {

// Answers every routine and menu at once.
class QuickCaller final : public ks1::StationCaller {
public:
    ks1::host::RoutineResult call(ks1::SpaceGame&, std::string_view,
                                  std::span<const std::int16_t>) override {
        return ks1::host::RoutineResult::ok();
    }
    ks1::host::RoutineResult station_menu(ks1::SpaceGame&, std::span<const ks1::MenuEntry>,
                                          std::size_t, std::int16_t, std::int16_t,
                                          std::optional<engine::ByteView>, bool) override {
        // The arguments are ignored and the result is fixed at 0xFFFF, so no time goes into
        // waiting for a choice.
        return ks1::host::RoutineResult::ok(0xFFFF);
    }
};

// A drawing list of `n` drawings, each one filled rectangle.
engine::ly::Drawings boxes(std::size_t n) {
    engine::ly::Drawings d(n);
    // Sizes vary with the index but repeat every 16 drawings: i = 9 gives 8 + 1 = 17 - 8 = 9 and
    // 16 + 9 = 25.
    for (std::size_t i = 0; i < n; ++i)
        d[i] = {{0, 0, static_cast<std::int16_t>(8 + i % 8), static_cast<std::int16_t>(16 + i % 16),
                 2, 0}};
    return d;
}

// Gunner 1 with a gun, crew member 1, four hostiles ahead and the station drawings.
ks1::SpaceGame gun_game() {
    using namespace ks1::state;
    ks1::SpaceGame game = bench::screen_space_game();
    game.ui_mode = true;
    game.assets.drawings["STATIONS.LY"] = boxes(48);
    game.assets.drawings["GUNS.LY"] = boxes(32);
    game.assets.font.advance.fill(8);
    // One glyph for each of the 256 byte values, so any character of a text has a drawing.
    game.assets.font.glyphs = boxes(256);
    space_poke_word(game, kActiveStation, 11);
    space_poke_word(game, kOwnGridX, 5);
    space_poke_word(game, kOwnGridY, 5);
    space_poke_word(game, kCurrentGroup, 1);
    space_poke_word(game, kGunCharge, 80);
    // Each slot s fills its own entry in several tables. For s = 3 the words go to 0x02A7, 0x02A9,
    // 0x0339 (value 250) and 0x0341. The table at 0x0333 holds exactly four words before the one
    // at 0x033B begins, so a fifth slot would overwrite its first entry.
    for (std::uint16_t s = 0; s < 4; ++s) {
        space_poke_word(game, static_cast<std::uint16_t>(0x029B + 4 * s), 1);
        space_poke_word(game, static_cast<std::uint16_t>(0x029B + 4 * s + 2), s);
        space_poke_word(game, static_cast<std::uint16_t>(0x0333 + 2 * s), 130 + 40 * s);
        space_poke_word(game, static_cast<std::uint16_t>(0x033B + 2 * s), 10);
        space_poke_word(game, ship_record(s), 110);
        // The cells are neighbours, offsets 95 to 98 of the grid, and hold s + 1, so slot 0 is
        // stored as 1.
        space_poke_byte(game, static_cast<std::uint16_t>(kTacticalGrid + 15 * 6 + 5 + s),
                        static_cast<std::uint8_t>(s + 1));
    }
    set_party_byte(game, 161, 1);
    set_party_byte(game, 200, 5);
    // Writes the letters A to F to party bytes 258 to 263.
    for (std::size_t i = 0; i < 6; ++i) set_party_byte(game, 256 + 2 + i, 'A' + i);
    return game;
}

// The gunner station redrawn, as after each shot and task run, beside a memcpy of one page.
void BM_RedrawGunStation(benchmark::State& state) {
    ks1::SpaceGame game = gun_game();
    QuickCaller caller;
    bench::VsMemcpy vs(32768);
    vs.start();
    // The result is handed to DoNotOptimize so that the compiler can't drop it as unused.
    for (auto _ : state) benchmark::DoNotOptimize(ks1::state::redraw_gun_station(game, 0, caller));
    vs.report(state);
}
BENCHMARK(BM_RedrawGunStation);

// The weapon panel drawn on both pages.
void BM_WeaponPanel(benchmark::State& state) {
    ks1::SpaceGame game = gun_game();
    game.help_line = "Hit. Click Target again";
    bench::VsMemcpy vs(32768);
    vs.start();
    for (auto _ : state) ks1::state::weapon_panel(game, 0);
    vs.report(state);
}
BENCHMARK(BM_WeaponPanel);

}  // namespace
