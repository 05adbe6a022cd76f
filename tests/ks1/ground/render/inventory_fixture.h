#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/screen.h"
#include "tests/kit/text_screen.h"
#include "tests/ks1/ground/game_fixture.h"

// A member with items, the label tables and texts of the inventory screen and its record pages
// poked into a synthetic image, a CH.LY whose item i is one pixel, and an independent model
// that paints the expected pixels of texts, layout items, pictures and bars with the kit's pixel
// writer.
namespace inventory_test {

using ks1::GroundGame;

constexpr std::uint16_t kItems = 0xC000;  // item table
constexpr std::uint16_t kTexts = 0x8000;  // texts poked into the image from here
constexpr unsigned kPage = 1;             // drawing on page 1 (A200:0000)
constexpr std::uint8_t kBackground = 9;   // both screens start in this colour
constexpr std::uint8_t kAdvance = 6;      // the font's advance, so that lines fit

inline std::uint8_t ch_colour(unsigned item) {
    return static_cast<std::uint8_t>(1 + item % 15);
}

inline kit::FontPlan screen_font() {
    kit::FontPlan plan;
    plan.advance.fill(kAdvance);
    return plan;
}

// Member 0 with a rifle in carried slot 0, a double-width crate in 3 (and a knife in 4 that
// it covers), a medkit in slot 19, a rifle in the primary and a knife in the secondary hand.
struct Fixture {
    kit::DsImage image;
    kit::PartyBlockBuilder party;
    kit::GroundArt art = kit::ground_art(image);
    std::uint16_t next_text = kTexts;
    unsigned next_instance = 1;

    // Writes the text NUL-terminated into the image; its offset.
    std::uint16_t text(std::string_view s) {
        const std::uint16_t at = next_text;
        image.bytes(at, kit::Bytes(s.begin(), s.end()));
        image.byte(static_cast<std::uint16_t>(at + s.size()), 0);
        next_text = static_cast<std::uint16_t>(at + s.size() + 1);
        return at;
    }
    void pointer_to_text(std::uint16_t cell, std::string_view s) {
        image.far_ptr(cell, text(s), 0x3062);
    }
    // Label entry e of a table: row, x, a text (empty: the null pointer), colour.
    void label(std::uint16_t table, unsigned e, std::int16_t row, std::int16_t x,
               std::string_view s, std::uint8_t colour) {
        const auto at = static_cast<std::uint16_t>(table + 9 * e);
        image.word(at, static_cast<std::uint16_t>(row)).word(at + 2, static_cast<std::uint16_t>(x));
        if (s.empty())
            image.far_ptr(at + 4, 0, 0);
        else
            image.far_ptr(at + 4, text(s), 0x3062);
        image.byte(at + 8, colour);
    }
    void end_labels(std::uint16_t table, unsigned e) {
        image.byte(static_cast<std::uint16_t>(table + 9 * e + 8), 255);
    }
    Fixture& member(std::size_t field, std::uint8_t v, unsigned m = 0) {
        party.member_byte(m, field, v);
        return *this;
    }
    Fixture& member_word(std::size_t field, std::uint16_t v, unsigned m = 0) {
        party.word(kit::PartyBlockBuilder::kMembers + 256 * m + field, v);
        return *this;
    }
    // A new instance of definition `def` in slot s of member m.
    Fixture& hold(unsigned s, std::uint8_t def, std::uint8_t count = 0, std::uint8_t loaded = 0,
                  unsigned m = 0) {
        const unsigned w = next_instance++;
        party.object(w - 1, {def, count, loaded, 0, 0});
        return member_word(0xCC + 2 * s, static_cast<std::uint16_t>(w), m);
    }

    Fixture() {
        image.far_ptr(0x503A, 0, 0xA200);
        art.font_ly = kit::ground_font(image, screen_font());
        for (std::uint16_t s = 0; s < 23; ++s) {
            const int row = s < 19 ? 80 + 16 * (s / 7) : 130;
            const int x = s < 19 ? 97 + 26 * (s % 7) : 97 + 26 * (s - 19);
            image.word(static_cast<std::uint16_t>(0x3BE4 + 4 * s), static_cast<std::uint16_t>(row));
            image.word(static_cast<std::uint16_t>(0x3BE6 + 4 * s), static_cast<std::uint16_t>(x));
        }
        // Texts the screen and the pages find by content.
        for (std::string_view s :
             {"Pick object", "Move object", "primary weapon", "primary object", "secondary object",
              "none", "dead", "perfect", "good", "fair", "uncon", "clip", "pwr", "number of",
              "reloads", " ", "0.0 kilograms"})
            text(s);
        // The screen's labels: entry 2, 3 and 8 get their texts from the screen.
        label(0x3CD0, 0, 150, 100, "Inventory", 3);
        label(0x3CD0, 1, 150, 160, "", 4);
        label(0x3CD0, 2, 160, 100, "", 5);
        label(0x3CD0, 3, 168, 100, "", 5);
        for (unsigned e = 4; e < 8; ++e) label(0x3CD0, e, 0, 0, "", 1);
        label(0x3CD0, 8, 176, 100, "", 11);
        end_labels(0x3CD0, 9);
        // Service 1 "Navy", rank 2 titled "Captain"; skills 0, 1, 5 and 79 named.
        pointer_to_text(0x1465 + 4 * 1, "Navy");
        image.byte(0x13F6 + 5 * 2 + 1, 4);
        pointer_to_text(0x1419 + 4 * 4, "Captain");
        image.byte(0x5232, 10);  // the rank digit 10 pixels right of the emblem
        pointer_to_text(0x1479 + 4 * 0, "Brawling");
        pointer_to_text(0x1479 + 4 * 1, "Unused");
        pointer_to_text(0x1479 + 4 * 5, "Pistol");
        pointer_to_text(0x1479 + 4 * 79, "Zero-G");
        image.byte(0x0111, 0x4B);  // member 0's palette colour

        kit::put_item(image, kItems, 1,
                      kit::ItemDef().name("Rifle").type(2).b38(3).b39(0x40).b40(6).byte(31, 20));
        kit::put_item(image, kItems, 2, kit::ItemDef().name("Crate").type(5).b38(101).byte(31, 30));
        kit::put_item(image, kItems, 3, kit::ItemDef().name("Knife").type(4).b38(5).byte(31, 5));
        kit::put_item(image, kItems, 4,
                      kit::ItemDef().name("Medkit").type(9).b38(7).b39(8).byte(31, 10));

        party.byte(0, 1);
        const std::string_view name = "Alda Vorn";
        for (std::size_t i = 0; i < name.size(); ++i) member(i, static_cast<std::uint8_t>(name[i]));
        const std::uint8_t attr[] = {7, 8, 9, 10, 11, 12}, base[] = {6, 7, 8, 9, 10, 11};
        for (std::size_t i = 0; i < 6; ++i) member(0x14 + i, attr[i]).member(0x1A + i, base[i]);
        member(0x20, 1).member(0x21, 2).member(0x22, 30).member(0x23, 40).member(0x24, 10);
        member(0x25, 30).member(0x26, 20).member(0x27, 3).member(0x28, 1);
        member(0x29 + 0, 3).member(0x29 + 1, 2).member(0x29 + 5, 1).member(0x29 + 79, 4);
        party.word(kit::PartyBlockBuilder::kMembers + 0xFC, 1234);
        party.word(0x88, 56000);
        hold(0, 1, 2, 4).hold(3, 2).hold(4, 3).hold(19, 4, 3).hold(21, 1, 1, 5).hold(22, 3);
    }

    GroundGame game() {
        GroundGame g = ground_test::make_game(image.image(), party.block());
        art.install(static_cast<kit::FakeFiles&>(*g.files));
        engine::ly::Drawings ch;
        for (unsigned i = 0; i < 25; ++i) ch.push_back({{1, 1, 0, 0, 4, ch_colour(i)}});
        static_cast<kit::FakeFiles&>(*g.files).put("CH.LY", kit::build_ly(ch));
        kit::fill_pixels(g.screen, kPage, 0, 0, 200, 320, kBackground);
        return g;
    }
};

// The expected page, painted pixel by pixel.
struct Model {
    engine::fb::Framebuffer want = engine::fb::new_screen();
    kit::FontPlan font = screen_font();
    std::uint8_t colour = 0;

    Model() { kit::fill_pixels(want, kPage, 0, 0, 200, 320, kBackground); }

    void pixel(int row, int x, std::uint8_t c) { kit::poke_pixel(want, kPage, row, x, c); }
    void fill(int row, int x, int rows, int width, std::uint8_t c) {
        kit::fill_pixels(want, kPage, row, x, rows, width, c);
    }
    // A glyph with its text row at `row`: the codes 161..191 stand two rows lower.
    int glyph(int row, int x, std::uint8_t code) {
        const int drop = code >= 161 && code <= 191 ? 2 : 0;
        for (int r = 0; r < 16 && code != 255; ++r)
            for (int b = 0; b < 8; ++b)
                if (font.glyphs[code][static_cast<std::size_t>(r)] & (0x80 >> b))
                    pixel(row + drop + r, x + b, colour);
        return x + font.advance[code];
    }
    int text(int row, int x, std::string_view s) {
        for (char c : s) x = glyph(row, x, static_cast<std::uint8_t>(c));
        return x;
    }
    // Decimal digits raised by `offset`.
    int number(int row, int x, long v, std::uint8_t offset = 0x80) {
        std::string digits = std::to_string(v);
        for (char c : digits) x = glyph(row, x, static_cast<std::uint8_t>(c + offset));
        return x;
    }
    void ch_item(unsigned i, int row, int x) { pixel(row + 1, x + 1, ch_colour(i)); }
    // OBJ.DAT object picture p at (row, x).
    void picture(const kit::GroundArt& art, unsigned p, int row, int x) {
        const bool large = p >= 100;
        const int k = large ? static_cast<int>(p) - 100 : static_cast<int>(p);
        const int per_row = large ? 6 : 12, cell = large ? 48 : 24;
        kit::expect_window(want, kPage, art.obj[large ? 1 : 0], row, x, (k / per_row) * 15,
                           (k % per_row) * cell, 15, cell, false, 0);
    }
};

// The logged text runs of the drawing page: characters and colours, in order.
inline std::vector<std::pair<std::string, int>> runs(const GroundGame& g) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& r : engine::textlog::page_text(g.screen, kPage).shown)
        out.emplace_back(std::string(r.text.begin(), r.text.end()), r.colour);
    return out;
}
inline bool shows(const GroundGame& g, std::string_view s) {
    for (const auto& [text, colour] : runs(g))
        if (text.find(s) != std::string::npos) return true;
    return false;
}

}  // namespace inventory_test

namespace inventory_test {

// The characters logged on the drawing page from (row, x) on, cell after cell, with the colour
// of the first; empty when nothing starts there.
inline std::pair<std::string, int> text_at(const GroundGame& g, std::int64_t row, std::int64_t x) {
    const auto shown = engine::textlog::page_text(g.screen, kPage).shown;
    std::string out;
    int colour = -1;
    for (bool more = true; more;) {
        more = false;
        for (const auto& r : shown) {
            if (r.x != x || (r.y != row && !(r.lowered && r.y == row + 2))) continue;
            out.append(r.text.begin(), r.text.end());
            if (colour < 0) colour = r.colour;
            x += r.width;
            more = true;
            break;
        }
    }
    return {out, colour};
}

// The text as the small digit glyphs write it (every character raised by 0x80).
inline std::string small(std::string_view s) {
    std::string out;
    for (char c : s) out.push_back(static_cast<char>(static_cast<std::uint8_t>(c) + 0x80));
    return out;
}

}  // namespace inventory_test
