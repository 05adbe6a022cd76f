/*
 * Times the redraw of a crew record over a game state that is filled in by hand. record_game takes
 * the bench's ready-made screen game and writes item sheets, item records, slot words, slot
 * positions and skill names straight into its memory. BM_CrewRecordRedraw then reaches the two
 * drawing routines by name through a StationHost built over that game, passing member 1 to both.
 * The setup runs once, outside the timed loop, so every round draws from the same prepared game.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"

namespace {

// A member with a full pack (a two-slot item among one-slot ones), worn and hand items, two
// 24-pixel and 48-pixel item sheets, 40 skills with their names, and a selected slot.
ks1::SpaceGame record_game() {
    using namespace ks1::state;
    ks1::SpaceGame game = bench::screen_space_game();
    game.side.assign(4096, 0);
    for (std::uint16_t sheet = 0; sheet < 2; ++sheet) {
        engine::bin::Pic pic;
        pic.height = sheet == 0 ? 120 : 60;
        pic.width = 36;
        // Each row takes width * 4 bytes, so the first sheet holds 120 * 36 * 4 = 17,280 bytes and
        // the second 8,640.
        pic.data.assign(std::size_t{pic.height} * pic.width * 4,
                        static_cast<std::uint8_t>(0x5A + sheet));
        game.assets.objects.push_back(std::move(pic));
    }
    for (std::uint16_t d = 1; d <= 3; ++d) {
        game.side[46 * d + 29] = 1;
        game.side[46 * d + 38] = static_cast<std::uint8_t>(d == 2 ? 103 : 4 * d);
    }
    // Odd n stores 3 and even n stores 1, except n = 4, which stores 2.
    for (std::uint16_t n = 1; n <= 23; ++n)
        set_party_byte(game, 2685 + 5 * n, static_cast<std::uint8_t>(n == 4 ? 2 : 1 + n % 2 * 2));
    for (std::uint16_t s = 0; s < 23; ++s) {
        // Slot words are stored low byte first; slot 5 holds 0xFFFF in place of its number.
        const std::uint16_t w = s == 5 ? 0xFFFF : static_cast<std::uint16_t>(s + 1);
        set_party_byte(game, 462 + 256 + 2 * s, static_cast<std::uint8_t>(w));
        set_party_byte(game, 463 + 256 + 2 * s, static_cast<std::uint8_t>(w >> 8));
        // Positions run six to a row: s = 8 gets 20 + 16 = 36 and 8 + 2 * 48 = 104.
        space_poke_word(game, static_cast<std::uint16_t>(0x1C1B + 4 * s), 20 + 16 * (s / 6));
        space_poke_word(game, static_cast<std::uint16_t>(0x1C1D + 4 * s), 8 + 48 * (s % 6));
    }
    for (std::uint16_t i = 0; i < 80; ++i) {
        // Names start 16 bytes apart, so the 11 bytes copied, closing zero included, cannot reach
        // the next one.
        const auto text = static_cast<std::uint16_t>(0xC000 + 16 * i);
        space_poke_word(game, static_cast<std::uint16_t>(0x1ADB + 4 * i), text);
        space_poke_word(game, static_cast<std::uint16_t>(0x1ADD + 4 * i), 0x261D);
        const char name[] = "Skill name";
        for (std::uint16_t k = 0; k < sizeof name; ++k)
            space_poke_byte(game, static_cast<std::uint16_t>(text + k),
                            static_cast<std::uint8_t>(name[k]));
        if (i % 2 == 0) set_party_byte(game, 256 + 299 + i, static_cast<std::uint8_t>(i % 9 + 1));
    }
    space_poke_word(game, 0x4724, 5);
    return game;
}

// One redraw of the crew record's inventory and skill page through the dispatcher, beside a
// memcpy of one 32,768-byte page.
void BM_CrewRecordRedraw(benchmark::State& state) {
    ks1::SpaceGame game = record_game();
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    const std::array<std::int32_t, 1> member{1};
    bench::VsMemcpy vs(32768);
    vs.start();
    for (auto _ : state) {
        // Put back to zero before each redraw, so that no round depends on what the last one left
        // in this word.
        ks1::state::space_poke_word(game, 0x46F6, 0);
        const auto a = host.call_routine("draw_character_inventory", member);
        const auto b = host.call_routine("draw_character_skills", member);
        if (!a.is_ok() || !b.is_ok()) state.SkipWithError("crew record redraw failed");
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    vs.report(state);
}
BENCHMARK(BM_CrewRecordRedraw);

}  // namespace
