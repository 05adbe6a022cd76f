/*
 * Times the ground view's redraw, the opening of a painter, and the inventory screen with its
 * character sheet, all on games built in memory. Two builders write synthetic picture, layout and
 * font files into an overlay, hand it to a new game, and then poke tables and far pointers into
 * the zeroed data segment where the drawing code reads them. The benchmarks build their game
 * before the loop, so only drawing is timed. The inventory figure is reported against a memcpy of
 * the planar screen, and a last benchmark times such a copy alone.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/display/paint.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/render/inventory_screen.h"
#include "ks1/ground/render/record_page.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/pictures.h"

namespace {

using ks1::state::poke_ds_byte;
using ks1::state::poke_ds_word;

// A width byte stands for 8 pixels, so sheet(30, 36, 1) makes 30 * 36 * 8 = 8,640 of them, 288 to
// a row. The pattern stays within 0 to 15 to fit a nibble: with seed 1, pixel 0 is 1 and pixel 16
// is (112 + 5 + 1) % 16 = 6. The seed only shifts the values, which keeps sheets of one size
// different.
engine::Bytes sheet(std::uint16_t rows, std::uint16_t width_bytes, unsigned seed) {
    engine::Bytes pixels(static_cast<std::size_t>(rows) * width_bytes * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 16 * 5 + seed) % 16);
    kit::PicFile pic;
    pic.height = rows;
    pic.width = width_bytes;
    pic.data = kit::pack_nibbles(pixels);
    return kit::build_pic(pic);
}

// One drawing of a single item per step; the last byte runs from 2 to 14 and starts over after 13
// items.
engine::Bytes layout(unsigned items) {
    engine::ly::Drawings drawings;
    for (unsigned i = 0; i < items; ++i)
        drawings.push_back({{1, 1, 3, 3, 2, static_cast<std::uint8_t>(2 + i % 13)}});
    return kit::build_ly(drawings);
}

// A ground game whose view is full: tiles of both sheets, both overlays on every other cell,
// a two-object chain on every third cell and the 32 NPCs of a map on screen.
ks1::GroundGame full_view() {
    // The overlay is moved into the game below, so every file has to be written before new_game.
    auto files = std::make_unique<engine::files::OverlayFiles>();
    (void)files->write("OBJ.DAT",
                       kit::build_container({sheet(30, 36, 1), sheet(30, 36, 2), sheet(16, 4, 3),
                                             sheet(16, 2, 4), sheet(32, 40, 5)}));
    (void)files->write("X.DAT", kit::build_container({sheet(32, 40, 6), sheet(32, 40, 7)}));
    std::vector<engine::Bytes> c;
    for (unsigned i = 0; i < 6; ++i) c.push_back(sheet(16, 48, 8 + i));
    (void)files->write("C.DAT", kit::build_container(c));
    const kit::FontFiles font = kit::build_font(kit::FontPlan(), 8);
    (void)files->write("FONT.LY", font.ly);
    (void)files->write("GROUND.LY", layout(60));
    (void)files->write("LED.LY", layout(13));

    ks1::GroundGame g =
        ks1::state::new_game(engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
                             std::make_unique<bench::IdleHost>(),
                             std::make_unique<engine::VirtualClock>(), std::move(files));
    ks1::state::poke_far_ptr(g, 0x503A, {0, 0xA200});
    ks1::state::poke_far_ptr(g, 0x7158, {0, 0xA400});
    ks1::state::poke_far_ptr(g, 0x6B57, {0x6B9B, ks1::kDataSegment});
    // The map takes 12 rows * 30 columns * 3 bytes = 1,080 bytes from 0xA000, ending at 0xA438,
    // well short of the object records at 0xB000. A larger map must keep that gap.
    constexpr std::uint16_t kMap = 0xA000, kObjects = 0xB000, cols = 30;
    ks1::state::poke_far_ptr(g, 0x00BC, {kMap, ks1::kDataSegment});
    ks1::state::poke_far_ptr(g, 0x6B6E, {kObjects, ks1::kDataSegment});
    poke_ds_word(g, 0x6D2B, cols);
    // The map's height in units of 12 rows, so 1 has to agree with the 12 rows filled below.
    poke_ds_byte(g, 0x5C3A, 1);
    poke_ds_byte(g, 0x6FB4, '2');
    for (std::uint16_t n = 1; n <= 2; ++n) {
        // Records are 9 bytes and numbered from 1. Byte 2 holds the next object's number: record 1
        // names 2, and record 2 holds 0, which ends the chain.
        poke_ds_byte(g, static_cast<std::uint16_t>(kObjects + 9 * n + 2), n == 1 ? 2 : 0);
        poke_ds_byte(g, static_cast<std::uint16_t>(kObjects + 9 * n + 3), 7 + n);
    }
    unsigned npc = 0;
    for (std::uint16_t r = 0; r < 12; ++r) {
        for (std::uint16_t col = 0; col < cols; ++col) {
            const auto at = static_cast<std::uint16_t>(kMap + 3 * (r * cols + col));
            const unsigned i = r * cols + col;
            // The two top bits are the overlays, while the low bits take the NPC number; 32 is
            // 0x20, so the two never collide.
            std::uint8_t attr = i % 2 ? 0xC0 : 0;
            // With 30 columns, i % 3 equals col % 3, so columns 0, 3, 6, 9 and 12 qualify, five to
            // a row. The 32nd NPC lands on row 6, column 3, and the later cells stay without one.
            if (r < 8 && col < 13 && (i % 3) == 0 && npc < 32) {
                ++npc;
                attr |= static_cast<std::uint8_t>(npc);
                const auto rec = static_cast<std::uint16_t>(0x63F4 + 46 * npc);
                poke_ds_byte(g, static_cast<std::uint16_t>(rec + 8), 2 + npc % 3);
                // Positions are in half cells, so odd-numbered NPCs stand half a cell lower: NPC 1
                // on row 0 gets 1, NPC 2 gets 0.
                poke_ds_word(g, static_cast<std::uint16_t>(rec + 32), 2u * r + npc % 2);
                poke_ds_word(g, static_cast<std::uint16_t>(rec + 34), 2u * col);
                poke_ds_byte(g, static_cast<std::uint16_t>(rec + 36), npc % 8);
            }
            // Bits from 1 up hold the object number, so 2 means object 1, the head of the chain.
            // Cell 1 gets 1 | 2 = 3, cell 4 gets 2.
            poke_ds_byte(g, at, static_cast<std::uint8_t>((i % 2) | (i % 3 == 1 ? 2 : 0)));
            poke_ds_byte(g, static_cast<std::uint16_t>(at + 1), i % 40);
            poke_ds_byte(g, static_cast<std::uint16_t>(at + 2), attr);
        }
    }
    poke_ds_word(g, 0x6415, 1);
    poke_ds_word(g, 0x6266, 1);
    poke_ds_word(g, 0x6B6C, 5);
    poke_ds_word(g, 0x63F5, 9);
    return g;
}

// A full redraw: the cache key forced every time.
void BM_RedrawForced(benchmark::State& state) {
    ks1::GroundGame g = full_view();
    for (auto _ : state) {
        // Set again before each redraw, because a redraw leaves a key the next one would match,
        // and the cached path would be timed instead.
        poke_ds_word(g, 0x6B73, 0xFFFF);
        ks1::npc_turn::redraw(g);
    }
    benchmark::DoNotOptimize(g.screen.planes.data());
}
BENCHMARK(BM_RedrawForced);

// The usual redraw: the view copied back from the cache and the blit list replayed.
void BM_RedrawCached(benchmark::State& state) {
    ks1::GroundGame g = full_view();
    // This first redraw fills the cache outside the loop, so the full drawing does not count.
    ks1::npc_turn::redraw(g);
    for (auto _ : state) ks1::npc_turn::redraw(g);
    benchmark::DoNotOptimize(g.screen.planes.data());
}
BENCHMARK(BM_RedrawCached);

// Opening a painter and taking its font: reads the text variables, and FONT.LY's parse.
void BM_PaintBegin(benchmark::State& state) {
    ks1::GroundGame g = full_view();
    for (auto _ : state) {
        ks1::paint::Painter p = ks1::paint::begin(g, 0);
        benchmark::DoNotOptimize(p.font().glyphs.data());
    }
}
BENCHMARK(BM_PaintBegin);

// Writes the text NUL-terminated at `at`; the offset after it.
std::uint16_t put_text(ks1::GroundGame& g, std::uint16_t at, std::string_view s) {
    // The returned offset is where the next text can start, which lets calls be chained: "none"
    // advances it by 5.
    for (char c : s) poke_ds_byte(g, at++, static_cast<std::uint8_t>(c));
    poke_ds_byte(g, at++, 0);
    return at;
}

// A member with a full pack, 21 skills, the screen's and the sheet's label tables, and the texts
// found by content at the top of the image, so that every search runs over nearly 64 KiB.
ks1::GroundGame inventory_game() {
    auto files = std::make_unique<engine::files::OverlayFiles>();
    (void)files->write("OBJ.DAT", kit::build_container({sheet(30, 36, 1), sheet(30, 36, 2)}));
    (void)files->write("FONT.LY", kit::build_font(kit::FontPlan(), 8).ly);
    engine::ly::Drawings ch;
    for (unsigned i = 0; i < 25; ++i)
        ch.push_back({{0, 0, 100, 130, 2, static_cast<std::uint8_t>(1 + i % 15)}});
    (void)files->write("CH.LY", kit::build_ly(ch));

    ks1::GroundGame g =
        ks1::state::new_game(engine::Bytes(0x10000, 0), engine::Bytes(ks1::kPartyBlockBytes, 0),
                             std::make_unique<bench::IdleHost>(),
                             std::make_unique<engine::VirtualClock>(), std::move(files));
    ks1::state::poke_far_ptr(g, 0x503A, {0, 0xA200});
    // The six texts take 81 bytes with their terminators, so the label starts at 0xFE51 and ends
    // before 0xFE5C, inside the segment.
    std::uint16_t at = 0xFE00;
    for (std::string_view s : {"Pick object", "primary weapon", "primary object",
                               "secondary object", "secondary weapon", "none"})
        at = put_text(g, at, s);
    const std::uint16_t label = at;
    at = put_text(g, at, "Label text");
    for (std::uint16_t table : {std::uint16_t{0x3CD0}, std::uint16_t{0x3C40}}) {
        for (std::uint16_t e = 0; e < 16; ++e) {
            const auto entry = static_cast<std::uint16_t>(table + 9 * e);
            poke_ds_word(g, entry, 60 + 6 * e);
            poke_ds_word(g, static_cast<std::uint16_t>(entry + 2), 100);
            ks1::state::poke_far_ptr(g, static_cast<std::uint16_t>(entry + 4),
                                     {label, ks1::kDataSegment});
            poke_ds_byte(g, static_cast<std::uint16_t>(entry + 8), 3);
        }
        poke_ds_byte(g, static_cast<std::uint16_t>(table + 9 * 16 + 8), 255);
    }
    // All 80 pointers share the one label text, from 0x1479 up to 0x15B9.
    for (std::uint16_t k = 0; k < 80; ++k)
        ks1::state::poke_far_ptr(g, static_cast<std::uint16_t>(0x1479 + 4 * k),
                                 {label, ks1::kDataSegment});
    constexpr std::uint16_t kItems = 0xC000;
    ks1::state::poke_far_ptr(g, 0x6D6D, {kItems, ks1::kDataSegment});
    for (std::uint16_t n = 1; n <= 3; ++n) {
        // Definitions are 46 bytes apart and numbered from 1, so the first lies at 0xC02E and the
        // slot at 0xC000 stays zero.
        const auto def = static_cast<std::uint16_t>(kItems + 46 * n);
        put_text(g, def, "Item");
        poke_ds_word(g, static_cast<std::uint16_t>(def + 29), n == 1 ? 2 : 5);
        poke_ds_word(g, static_cast<std::uint16_t>(def + 31), 15);
        poke_ds_byte(g, static_cast<std::uint16_t>(def + 38), static_cast<std::uint8_t>(2 * n));
    }
    // 23 pairs of words, 4 bytes each, end exactly at 0x3C40, where one of the label tables
    // begins; a 24th would overwrite it. Positions run seven to a line: s = 22 gives 80 + 16 * 3 =
    // 128 and 97 + 26 * 1 = 123.
    for (std::uint16_t s = 0; s < 23; ++s) {
        poke_ds_word(g, static_cast<std::uint16_t>(0x3BE4 + 4 * s), 80 + 16 * (s / 7));
        poke_ds_word(g, static_cast<std::uint16_t>(0x3BE6 + 4 * s), 97 + 26 * (s % 7));
        // Slot s carries object s + 1, since 0 would mean an empty slot; the byte written next
        // gives that object one of the three definitions in turn.
        ks1::state::party_poke_word(g, static_cast<std::uint16_t>(258 + 0xCC + 2 * s), s + 1);
        ks1::state::party_poke_byte(g, static_cast<std::uint16_t>(2685 + 5 * (s + 1)), 1 + s % 3);
    }
    for (std::uint16_t k = 0; k < 21; ++k)
        ks1::state::party_poke_byte(g, static_cast<std::uint16_t>(258 + 0x29 + 3 * k), 5);
    ks1::state::party_poke_byte(g, 258 + 0x25, 20);
    ks1::state::party_poke_byte(g, 258 + 0x23, 30);
    return g;
}

// The whole inventory screen and the character sheet beside it, as the screen opens, against a
// copy of the planar screen (262,144 bytes) timed in the same run.
void BM_InventoryScreenAndSheet(benchmark::State& state) {
    ks1::GroundGame g = inventory_game();
    bench::VsMemcpy ratio(0x40000);
    // The clock starts after the game is built, and report times its memcpy only once the loop is
    // over.
    ratio.start();
    for (auto _ : state) {
        ks1::inventory::draw_inventory_screen(g, 0, false);
        ks1::inventory::draw_record_item(g, 0, 0, 14);
    }
    ratio.report(state);
    benchmark::DoNotOptimize(g.screen.planes.data());
}
BENCHMARK(BM_InventoryScreenAndSheet);

// The yardstick: one copy of the whole planar screen.
void BM_MemcpyPlanarScreen(benchmark::State& state) {
    // Both buffers are filled here, so the first touch of their pages stays out of the timing.
    engine::Bytes from(0x40000, 0x5A), to(0x40000, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPlanarScreen);

}  // namespace
