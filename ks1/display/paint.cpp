/*
 * Draws text, glyphs, layout items and pictures through a Painter, a working copy of the drawing
 * state in the data segment. begin reads that state, the draw calls change the copy, and commit
 * writes it back for the next painter; a few cells, such as the colour word and the sprite window,
 * are written at once. Fonts, layouts and pictures are loaded on first use and then held by the
 * painter. Prints copy the pen into the text state beforehand and take the colour back afterwards.
 */
#include "ks1/display/paint.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/data/container.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "ks1/display/text.h"
#include "ks1/machine/memory_access.h"

namespace ks1::paint {

namespace {

constexpr std::string_view kFontName = "FONT";
constexpr std::string_view kContainerSuffix = ".DAT";

engine::ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint8_t ds_byte(const Machine& game, std::uint32_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, static_cast<std::uint16_t>(at), 1));
}

// The working copies that every print takes from the painter.
void refresh_text(Painter& p) {
    // Fills and layout items work from the pen, prints from the text state, so a direct change to
    // the pen or page reaches a print through this copy.
    p.text.colour = p.pen.colour;
    p.text.page = p.page;
    p.text.modes = p.pen.modes;
    p.text.clip = p.draw_mode;
}

void end_print(Painter& p) {
    p.pen.colour = p.text.colour;
    // A print leaves the pen in replace mode, so a write mode chosen before it must be set again
    // for a later fill.
    p.pen.mode = engine::prim::kReplace;
}

// A missing, unreadable or unparsable file gives an empty list, which draw_picture treats as
// nothing to draw. A name that does not end in .DAT, in capitals, is unpacked as a single picture
// with index 0.
std::vector<engine::bin::Pic> load_pictures(const Machine& game, std::string_view file) {
    const std::optional<Bytes> bytes = state::read_game_file(game, file);
    if (!bytes) return {};
    if (file.ends_with(kContainerSuffix)) {
        const auto entries = engine::container::entries(*bytes);
        if (!entries) return {};
        auto pictures = engine::bin::unpack_all(*entries);
        if (!pictures) return {};
        return std::move(*pictures);
    }
    auto picture = engine::bin::unpack_pic(*bytes);
    if (!picture) return {};
    std::vector<engine::bin::Pic> one;
    one.push_back(std::move(*picture));
    return one;
}

void store_window(Machine& game, std::int32_t source_row, std::int32_t source_column,
                  std::int32_t height, std::int32_t bytes) {
    state::poke_ds_word(game, kWindowSourceRow, static_cast<std::uint32_t>(source_row));
    state::poke_ds_word(game, kWindowSourceColumn, static_cast<std::uint32_t>(source_column));
    state::poke_ds_word(game, kWindowHeight, static_cast<std::uint32_t>(height));
    state::poke_ds_word(game, kWindowBytes, static_cast<std::uint32_t>(bytes));
}

}  // namespace

namespace {

// The font without drawings a painter draws with when FONT.LY is missing, with the image's
// width and class tables it was made over: kept among the machine's parses and made again only
// when the tables change.
struct PainterBlankFont {
    std::array<std::uint8_t, 512> tables{};
    std::shared_ptr<const engine::text::Font> font;
};

std::array<std::uint8_t, 512> painter_font_tables(const Machine& game) {
    std::array<std::uint8_t, 512> tables{};
    const std::uint8_t* ds = game.memory.ds.data();
    std::copy_n(ds + menu::kFontWidths, 256, tables.begin());
    std::copy_n(ds + menu::kFontFlags, 256, tables.begin() + 256);
    return tables;
}

std::shared_ptr<const engine::text::Font> painter_font(const Machine& game) {
    if (auto font = menu::load_font(game)) return font;
    static constexpr std::string_view kBlankKey = "font: none";
    const std::array<std::uint8_t, 512> tables = painter_font_tables(game);
    // The stamp is the constant 0 and cannot show a change; comparing the 512 table bytes does,
    // and a difference builds a new font kept under the same key.
    if (const auto kept = state::kept_parse<PainterBlankFont>(game, kBlankKey, 0);
        kept && kept->tables == tables) {
        return kept->font;
    }
    auto font = std::make_shared<const engine::text::Font>(
        menu::make_game_font(game, engine::ly::Drawings{}));
    state::keep_parse(game, kBlankKey, 0,
                      std::make_shared<const PainterBlankFont>(PainterBlankFont{tables, font}));
    return font;
}

}  // namespace

// Page and pen are initialised from text, so Painter must declare text ahead of both. The draw
// mode also becomes the text clip.
Painter::Painter(Machine& game, std::uint8_t mode)
    : text(menu::read_text_window(game)),
      machine(game),
      page(static_cast<std::uint32_t>(text.page)),
      pen{text.modes, text.colour, ds_byte(game, menu::kWriteMode)},
      draw_mode(mode) {
    text.clip = mode;
}

const engine::text::Font& Painter::font() {
    // Loaded at the first use, so a painter that just fills does not need the font, and held from
    // then on.
    if (!shared_font) shared_font = painter_font(machine);
    return *shared_font;
}

Painter begin(Machine& game, std::uint8_t draw_mode) {
    return Painter(game, draw_mode);
}

// The text modes and the page are not written back. Without this call the next painter does not
// see the cursor position a print reached.
void commit(Painter& p) {
    Machine& g = p.machine;
    state::poke_ds_byte(g, menu::kColour, p.pen.colour);
    state::poke_ds_byte(g, menu::kWriteMode, p.pen.mode);
    state::poke_ds_word(g, menu::kCursorRow, static_cast<std::uint32_t>(p.text.row & 0xFFFF));
    state::poke_ds_word(g, menu::kCursorX, static_cast<std::uint32_t>(p.text.x & 0xFFFF));
    state::poke_ds_byte(g, menu::kTextColour, p.text.text_colour);
    const std::uint8_t flags = ds_byte(g, menu::kTextFlags);
    // Bit 0 is the shadow switch and the other seven bits are kept: 0x85 with the shadow off
    // becomes 0x84.
    state::poke_ds_byte(g, menu::kTextFlags, (flags & 0xFE) + (p.text.shadow != 0 ? 1 : 0));
    state::poke_ds_byte(g, menu::kShadowColour, p.text.shadow_colour);
}

void drop_painter(Painter&& p) {
    // The move takes over what the painter holds, and gone releases it when this function returns.
    // Nothing is committed, and the caller's painter must not be drawn with again.
    const Painter gone(std::move(p));
}

void set_text_colour(Painter& p, std::uint8_t c) {
    p.pen.colour = c;
    p.text.colour = c;
    p.text.text_colour = c;
    state::poke_ds_word(p.machine, menu::kColourWord, c);
}

std::int64_t print_text(Painter& p, engine::ByteView bytes) {
    refresh_text(p);
    engine::text::print(p.text, p.machine.screen, p.font(), bytes);
    end_print(p);
    return p.text.x;
}

std::int64_t print_text(Painter& p, std::string_view text) {
    return print_text(p, bytes_of(text));
}

void glyph_step(Painter& p, std::uint8_t code) {
    refresh_text(p);
    // The column character draws nothing. With left at 8 and second_left at 160, x 4 goes to 8, x
    // 50 goes to 160 and x 200 stays.
    if (code == p.text.column_char) {
        if (p.text.x < p.text.left)
            p.text.x = p.text.left;
        else if (p.text.x < p.text.second_left)
            p.text.x = p.text.second_left;
        end_print(p);
        return;
    }
    engine::ly::DrawStyle style{p.text.modes, p.text.colour, engine::prim::kReplace};
    p.text.x = engine::text::draw_char(
        p.machine.screen, p.text.clip, static_cast<std::uint32_t>(p.text.page), p.font(), code,
        p.text.row, p.text.x, style, p.text.text_colour, p.text.shadow != 0, p.text.shadow_colour);
    p.text.colour = style.colour;
    end_print(p);
}

void print_number(Painter& p, std::int32_t value, std::uint8_t code_offset) {
    std::string digits = fmt::format("{}", value);
    // The offset is added to a minus sign too, so the shifted range needs a glyph for it. With
    // offset 128 the digit 5, code 0x35, becomes 0xB5.
    for (char& c : digits) c = static_cast<char>(static_cast<std::uint8_t>(c) + code_offset);
    print_text(p, std::string_view(digits));
}

void print_boxed_text(Painter& p, engine::ByteView text, std::int32_t row, std::int32_t x,
                      std::int32_t width, std::int32_t height, std::int32_t line_spacing,
                      std::uint8_t colour, std::uint8_t fill_colour) {
    set_text_colour(p, colour);
    refresh_text(p);
    engine::text::print_wrapped(p.text, p.machine.screen, p.font(), text,
                                engine::text::Box{row, x, width, height, line_spacing}, colour,
                                fill_colour);
    end_print(p);
}

void fill(Painter& p, std::int32_t row, std::int32_t x, std::int32_t rows, std::int32_t width,
          std::uint8_t colour) {
    engine::prim::fill_rect(p.machine.screen, p.draw_mode, p.page, row, x, rows, width, colour,
                            p.pen.mode);
}

void draw_layout_item(Painter& p, std::string_view name, std::uint32_t item, std::int32_t row,
                      std::int32_t x) {
    // FONT is served from the painter's own font, so there is still an object to draw from when
    // FONT.LY is missing.
    if (name == kFontName) {
        engine::textlog::draw_glyph(p.machine.screen, p.draw_mode, p.page, p.font().glyphs, item,
                                    row, x, p.pen);
        return;
    }
    const engine::ly::Drawings* drawings = nullptr;
    if (p.layout && p.layout_name == name) {
        drawings = p.layout.get();
    } else if (const auto found = p.layouts.find(name); found != p.layouts.end()) {
        drawings = found->second.get();
    } else {
        // The game's parse of the file's current version; a file that cannot be read or
        // parsed draws nothing.
        std::string file(name);
        file += ".LY";
        std::shared_ptr<const engine::ly::Drawings> parsed = menu::game_drawings(p.machine, file);
        // The empty set is remembered too, so a failing file is asked for once per painter.
        if (!parsed) parsed = std::make_shared<const engine::ly::Drawings>();
        // Moving the shared pointer below hands on ownership and leaves the drawings where they
        // are, so this plain pointer stays valid.
        drawings = parsed.get();
        if (!p.layout) {
            p.layout_name = name;
            p.layout = std::move(parsed);
        } else {
            p.layouts.emplace(std::string(name), std::move(parsed));
        }
    }
    engine::textlog::draw_glyph(p.machine.screen, p.draw_mode, p.page, *drawings, item, row, x,
                                p.pen);
}

void draw_picture(Painter& p, std::string_view file, std::uint32_t index, std::int32_t row,
                  std::int32_t x, std::int32_t source_row, std::int32_t source_x,
                  std::int32_t height, std::int32_t width, bool transparent,
                  std::uint8_t transparent_colour) {
    // A file found here is not checked again, so a change to it shows up with a later painter.
    auto found = p.pictures.find(file);
    if (found == p.pictures.end()) {
        // The game's unpacking of the file's current version, made again once the file changed.
        const std::string key = fmt::format("pictures: {}", file);
        const std::optional<std::uint64_t> stamp = state::game_file_stamp(p.machine, file);
        auto pictures = state::kept_parse<std::vector<engine::bin::Pic>>(p.machine, key, stamp);
        if (!pictures) {
            pictures = std::make_shared<const std::vector<engine::bin::Pic>>(
                load_pictures(p.machine, file));
            state::keep_parse(p.machine, key, stamp, pictures);
        }
        found = p.pictures.emplace(std::string(file), std::move(pictures)).first;
    }
    // Covers the empty list of a failed load as well as a picture number past the end.
    if (index >= found->second->size()) return;
    engine::pic::blit(p.machine.screen, p.page, (*found->second)[index], row, x, source_row,
                      source_x, height, width, transparent, transparent_colour);
}

void draw_cdat_sprite(Painter& p, std::uint16_t kind, std::int32_t row, std::int32_t x,
                      std::int32_t source_row, std::int32_t source_x, std::int32_t height,
                      std::int32_t width) {
    // The window cells hold column and width in bytes of eight pixels, so a source_x of 20 is
    // recorded as 2 while the drawing still uses 20.
    store_window(p.machine, source_row, source_x / 8, height, width / 8);
    // Kinds 0 and 1 are picture numbers themselves; from 2 on a table byte chooses, so a byte of 3
    // gives picture 7.
    const std::uint32_t picture = kind < 2 ? kind : 4u + ds_byte(p.machine, kSpriteSheets + kind);
    draw_picture(p, "C.DAT", picture, row, x, source_row, source_x, height, width, true, 1);
}

void draw_object_picture(Painter& p, std::uint8_t number, std::int32_t row, std::int32_t x) {
    const bool large = number >= 100;
    const std::int32_t k = large ? number - 100 : number;
    const std::int32_t per_row = large ? 6 : 12;
    const std::int32_t cell = large ? 48 : 24;
    // Both sheets are cut into cells 15 rows high, 288 pixels to a line. Number 29 lies at row 30,
    // x 120 of picture 0; number 115 becomes 15 and lies at row 30, x 144 of picture 1.
    const std::int32_t source_row = (k / per_row) * 15;
    const std::int32_t source_x = (k % per_row) * cell;
    store_window(p.machine, source_row, source_x / 8, 15, cell / 8);
    draw_picture(p, "OBJ.DAT", large ? 1 : 0, row, x, source_row, source_x, 15, cell, false, 0);
}

void draw_service_badge(Painter& p, std::uint8_t member, std::uint8_t service, std::uint8_t rank,
                        std::int32_t row, std::int32_t x) {
    set_text_colour(p, 0);
    p.text.row = row;
    p.text.x = x + ds_byte(p.machine, kBadgeOffsets + service);
    glyph_step(p, service);
    if (service == 3 || rank == 0) return;
    set_text_colour(p, static_cast<std::uint8_t>(member + 1));
    // The bound keeps the glyph code within a byte: rank 79 gives 255, and 80 would wrap to 0.
    // Rank 1 is drawn one pixel further right.
    if (rank < 80) {
        p.text.row = row + 1;
        p.text.x = x + ds_byte(p.machine, kRankOffsets + service) + (rank == 1 ? 1 : 0);
        glyph_step(p, static_cast<std::uint8_t>(rank + 176));
    }
    set_text_colour(p, 0);
    p.pen.mode = engine::prim::kReplace;
}

}  // namespace ks1::paint

namespace ks1::render {

void draw_far_string(paint::Painter& p, std::uint16_t cell) {
    const state::FarPtr ptr = state::peek_far_ptr(p.machine, cell);
    const Bytes text = state::read_c_string(p.machine, ptr, 0, 0x10000);
    // An empty string skips the print, so the pen's write mode is not reset.
    if (!text.empty()) paint::print_text(p, text);
}

}  // namespace ks1::render
