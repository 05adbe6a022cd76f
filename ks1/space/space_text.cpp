/*
 * Prints text and draws boxes, icons and small glyph pairs for the space stage. The text cursor,
 * colour and flags live in cells reached through the space_peek and space_poke calls, so they
 * carry over from one call to the next. A caller sets position and colour, then draw_text feeds
 * bytes one at a time to draw_space_character, which either moves the column or draws a glyph and
 * stores the column that follows it. The ui functions at the end work on bytes alone: they respell
 * a word and build name labels from the party block.
 */
#include "ks1/space/space_text.h"

#include <array>
#include <string_view>

#include "engine/core/utf8.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "engine/present/text.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"

namespace ks1::state {
namespace {

constexpr std::uint8_t kClip = 0;
constexpr std::uint16_t kViewports[4] = {0x49D2, 0x49BA, 0x49C6, 0x49BC};

bool view_mode_2(const SpaceGame& game) {
    return space_peek_word(game, kSpaceViewMode) == 2;
}

// The colour is held in three cells and in the draw style, and all four are written together:
// glyphs take theirs from kTextColour while also being handed the style, so setting one alone
// would let them disagree.
void put_colour(SpaceGame& game, std::uint8_t k) {
    space_poke_byte(game, kTextColour, k);
    game.assets.style.colour = k;
    space_poke_byte(game, kColourCopy, k);
    space_poke_word(game, kColourWord, k);
}

std::uint16_t text_column(const SpaceGame& game) {
    return space_peek_word(game, kTextColumn);
}

// The column returned by draw_char is stored as the new text column, which is what makes
// successive glyphs run on. Bit 0 of the text flags turns the shadow on. kColourCopy is refreshed
// from the style after the draw, not from kTextColour.
void draw_glyph_here(SpaceGame& game, std::uint32_t code) {
    const bool shadow = (space_peek_byte(game, kTextFlags) & 1) != 0;
    const std::int64_t x = engine::text::draw_char(
        game.assets.fb, kClip, space_draw_page(game), game.assets.font, code,
        static_cast<std::int16_t>(space_peek_word(game, kTextRow)),
        static_cast<std::int16_t>(text_column(game)), game.assets.style,
        space_peek_byte(game, kTextColour), shadow, space_peek_byte(game, kShadowColour));
    space_poke_word(game, kTextColumn, static_cast<std::uint16_t>(x));
    space_poke_byte(game, kColourCopy, game.assets.style.colour);
}

}  // namespace

// Adds the font's advance for each byte as it stands; the column jumps that draw_space_character
// makes for the tab character and '|' are not reflected.
std::int32_t space_text_width(const SpaceGame& game, engine::ByteView text) {
    std::int32_t w = 0;
    for (const std::uint8_t c : text) w += game.assets.font.advance[c];
    return w;
}

engine::Bytes image_cstring(const SpaceGame& game, std::uint16_t at) {
    engine::Bytes out;
    // The address wraps at 16 bits, so a string starting at 0xFFFF goes on at 0. The limit of
    // 0x10000 ends the loop after one full pass if there is no zero byte.
    for (std::uint32_t i = 0; i < 0x10000; ++i) {
        const std::uint8_t c = space_peek_byte(game, static_cast<std::uint16_t>(at + i));
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

std::string space_text_from_bytes(engine::ByteView bytes) {
    std::string text(bytes.begin(), bytes.end());
    // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41). The range test restricts this to ASCII
    // letters, so other leading bytes are left for the UTF-8 conversion.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] & ~0x20);
    return engine::utf8::lossy(text);
}

void set_text_position(SpaceGame& game, std::uint16_t row, std::uint16_t column) {
    space_poke_word(game, kTextRow, row);
    space_poke_word(game, kTextColumn, column);
}

void set_text_origin(SpaceGame& game, std::uint16_t a, std::uint16_t b) {
    space_poke_word(game, kTabFirst, a);
    space_poke_word(game, kTabSecond, b);
}

// In view mode 2 each nonzero colour becomes 6, while 0 stays 0 so that erasing or drawing in
// colour 0 still works. Only the low byte of k counts.
void set_color(SpaceGame& game, std::uint16_t k) {
    auto colour = static_cast<std::uint8_t>(k);
    if (colour != 0 && view_mode_2(game)) colour = 6;
    put_colour(game, colour);
}

// Flags are added to those already set and last until finish_text clears them. In view mode 2 the
// colour becomes 6 even if it was 0, unlike in set_color.
void select_font(SpaceGame& game, std::uint16_t flags) {
    space_poke_byte(game, kTextFlags,
                    static_cast<std::uint8_t>(space_peek_byte(game, kTextFlags) | flags));
    if (view_mode_2(game)) put_colour(game, 6);
}

void finish_text(SpaceGame& game, std::uint16_t flags) {
    space_poke_byte(game, kTextFlags,
                    static_cast<std::uint8_t>(space_peek_byte(game, kTextFlags) & ~flags));
}

void set_palette_color(SpaceGame& game, std::uint16_t n, std::uint16_t v) {
    space_poke_byte(game, static_cast<std::uint16_t>(kPaletteBytes + n),
                    static_cast<std::uint8_t>(v));
    // The byte cell above is written for any n, but only 0 to 15 reach a palette register, and
    // then with the low six bits: 0xFF is stored whole and sent as 0x3F.
    if (n <= 15)
        engine::fb::set_palette_register(game.assets.fb, n, static_cast<std::uint8_t>(v & 0x3F));
}

void set_cursor_mode(SpaceGame& game, std::uint16_t v) {
    space_poke_word(game, kKeepOut, v);
}

void set_viewport(SpaceGame& game, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                  std::uint16_t d) {
    const std::uint16_t values[4] = {a, b, c, d};
    // kViewports is not in address order, so the arguments must keep their order to land in the
    // right words.
    for (int i = 0; i < 4; ++i) space_poke_word(game, kViewports[i], values[i]);
}

void draw_space_character(SpaceGame& game, std::uint8_t c, bool bar_tab, bool double_s) {
    if (c == space_peek_byte(game, kTabChar)) {
        const auto x = static_cast<std::int16_t>(text_column(game));
        const auto first = static_cast<std::int16_t>(space_peek_word(game, kTabFirst));
        const auto second = static_cast<std::int16_t>(space_peek_word(game, kTabSecond));
        // With stops at 40 and 120, column 10 moves to 40, column 40 moves to 120, and column 130
        // stays where it is. The character itself is not drawn.
        if (x < second)
            space_poke_word(game, kTextColumn,
                            static_cast<std::uint16_t>(x < first ? first : second));
        return;
    }
    if (bar_tab && c == '|') {
        // Goes to a fixed column whatever the present one is, so it can also move left.
        space_poke_word(game, kTextColumn,
                        static_cast<std::uint16_t>(space_peek_word(game, kBarBase) + 15));
        return;
    }
    if (double_s && c == 0xE1) {
        // Byte 0xE1 comes out as two s glyphs: the recursive call draws the first, and the fall
        // through to draw_glyph_here draws the second.
        draw_space_character(game, 's', bar_tab, true);
        c = 's';
    }
    draw_glyph_here(game, c);
}

void draw_character(SpaceGame& game, std::uint8_t c) {
    draw_space_character(game, c, false, true);
}

void draw_text(SpaceGame& game, engine::ByteView text) {
    // A copy is needed because spell_comms edits in place and the argument is a read-only view.
    engine::Bytes copy(text.begin(), text.end());
    if (game.ui_mode) ui::spell_comms(copy);
    for (const std::uint8_t c : copy) draw_space_character(game, c, true, false);
}

void draw_labels(SpaceGame& game, const std::vector<SpaceLabel>& labels, std::int16_t row_base,
                 std::int16_t column_base) {
    for (const SpaceLabel& label : labels) {
        // A label without text is passed over before position and colour are set, so it leaves
        // both as they were.
        if (!label.text) continue;
        set_text_position(game, static_cast<std::uint16_t>(row_base + label.row),
                          static_cast<std::uint16_t>(column_base + label.column));
        set_color(game, label.colour);
        draw_text(game, *label.text);
    }
}

void draw_rectangle(SpaceGame& game, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::uint8_t colour) {
    const std::uint32_t page = space_draw_page(game);
    const std::uint8_t mode = game.assets.style.mode;
    auto line = [&](std::int32_t r1, std::int32_t x1, std::int32_t r2, std::int32_t x2) {
        engine::prim::draw_line_logged(game.assets.fb, kClip, page, r1, x1, r2, x2, colour, mode);
    };
    line(top, left, top, right);
    line(bottom, left, bottom, right);
    // The horizontal lines own the corners and the sides start one row inside: for top 10 and
    // bottom 20 they cover rows 11 to 19. A box one row high has no sides.
    if (bottom > top) {
        line(top + 1, left, bottom - 1, left);
        line(top + 1, right, bottom - 1, right);
    }
}

// Columns and widths are in bytes of 8 pixels. Numbers above 11 come from a grid of 20 icons a
// row, each 16 rows high: 45 gives source row 32 and byte column 10. Lower numbers use byte column
// 2 * n, or a double-width picture when wide is asked for and one exists.
void draw_station_icon(SpaceGame& game, std::uint16_t n, std::int16_t row, std::int16_t byte_column,
                       bool wide) {
    // Numbered from 1, because 0 means there is no wide picture; entry 6 holds 2, which gives byte
    // column 28. The n > 11 branch comes first and so keeps the index in range.
    static constexpr std::array<std::int16_t, 12> kWide = {0, 0, 1, 0, 0, 0, 2, 3, 0, 0, 4, 0};
    std::int16_t source_row = 0;
    std::int16_t source_column = 0;
    std::int16_t width = 2;
    if (n > 11) {
        const auto s = static_cast<std::int16_t>(n);
        source_row = static_cast<std::int16_t>(16 * (s / 20));
        source_column = static_cast<std::int16_t>(2 * (s % 20));
    } else if (wide && kWide[n] != 0) {
        source_column = static_cast<std::int16_t>(4 * kWide[n] + 20);
        width = 4;
    } else {
        source_column = static_cast<std::int16_t>(2 * n);
    }
    // These cells record the source rectangle in rows and bytes, while blit takes pixels, hence
    // its factors of 8.
    space_poke_word(game, kLastIcon, static_cast<std::uint16_t>(source_row));
    space_poke_word(game, 0x49F4, 16);
    space_poke_word(game, 0x49EC, static_cast<std::uint16_t>(source_column));
    space_poke_word(game, 0x49F6, static_cast<std::uint16_t>(width));
    engine::pic::blit(game.assets.fb, space_draw_page(game), game.assets.spcpics, row,
                      8 * byte_column, source_row, 8 * source_column, 16, 8 * width, false, 0);
}

// Draws glyph b in colour 0 and, unless b is 3 or c is below 1, a second glyph one row lower in
// colour a + 1. Each glyph's column offset is looked up by b in its own table. The result is 0
// only when b is 3.
std::uint16_t draw_portrait(SpaceGame& game, std::int16_t a, std::uint8_t b, std::int16_t c,
                            std::int16_t row, std::int16_t column) {
    set_color(game, 0);
    set_text_position(
        game, static_cast<std::uint16_t>(row),
        static_cast<std::uint16_t>(
            column + space_peek_byte(game, static_cast<std::uint16_t>(kPortraitFirst + b))));
    draw_space_character(game, b, false, true);
    if (b == 3 || c < 1) return b != 3 ? 1 : 0;
    set_color(game, static_cast<std::uint16_t>(a + 1));
    std::int32_t x =
        column + space_peek_byte(game, static_cast<std::uint16_t>(kPortraitSecond + b));
    if (c == 1) ++x;
    set_text_position(game, static_cast<std::uint16_t>(row + 1), static_cast<std::uint16_t>(x));
    // The cast wraps the negative difference into a byte: c = 1 gives -79, which is glyph 177.
    draw_space_character(game, static_cast<std::uint8_t>(c - 80), false, true);
    set_color(game, 0);
    return 1;
}

void beep(SpaceGame& game) {
    for (int i = 0; i < 2; ++i) {
        // The mark is renewed before each wait, so the second one does not count from the first
        // one's start.
        space_poke_dword(game, kWaitMark, space_get_ticks(game));
        space_wait_ticks(game, 2);
    }
}

}  // namespace ks1::state

namespace ks1::ui {

void spell_comms(engine::Bytes& text) {
    // Written as i + 5 because size() - 5 would wrap round for a text shorter than five bytes.
    for (std::size_t i = 0; i + 5 <= text.size(); ++i) {
        const std::string_view at(reinterpret_cast<const char*>(text.data()) + i, 5);
        if (at == "Commo" || at == "COMMO") text[i + 4] = at == "Commo" ? 's' : 'S';
    }
}

// The byte at 160 + slot holds a record number from 1 to 5; any other value means no name. Record
// 3 has its name at bytes 770 to 789, ending early at a zero byte or at the end of the party
// block.
std::optional<std::string> record_name(engine::ByteView party, std::size_t slot) {
    const std::size_t at = 160 + slot;
    if (at >= party.size()) return std::nullopt;
    const std::uint8_t m = party[at];
    if (m < 1 || m > 5) return std::nullopt;
    const std::size_t start = 256 * std::size_t{m} + 2;
    std::string name;
    for (std::size_t i = start; i < start + 20 && i < party.size() && party[i] != 0; ++i)
        name.push_back(static_cast<char>(party[i]));
    return engine::utf8::lossy(name);
}

std::vector<std::string> assignment_labels(engine::ByteView party,
                                           const std::vector<std::string>& labels,
                                           std::size_t first) {
    std::vector<std::string> out;
    for (std::size_t j = 0; j < labels.size(); ++j) {
        const std::size_t slot = first + j;
        // Slot 7 gathers slots 7 to 11 under one label, joined by commas; with first = 5 that is
        // the third label. Other slots give at most one name.
        const std::size_t last = slot == 7 ? 11 : slot;
        std::string names;
        for (std::size_t s = slot; s <= last; ++s) {
            const auto name = record_name(party, s);
            if (!name) continue;
            if (!names.empty()) names += ", ";
            names += *name;
        }
        out.push_back(labels[j] + ": " + (names.empty() ? std::string("Unassigned") : names));
    }
    return out;
}

}  // namespace ks1::ui
