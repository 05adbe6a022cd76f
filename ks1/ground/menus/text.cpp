/*
 * Gathers what text drawing needs from the game: the font, built from FONT.LY and tables in the
 * data segment, and the current text window, read from its cells. load_font joins the two font
 * steps, which can also be called separately to reuse parsed drawings.
 */
#include "ks1/ground/menus/text.h"

#include <utility>

#include "ks1/ground/state_memory.h"

namespace ks1::menu {

namespace {

// Goes through a signed 16-bit value, so FFFFh becomes -1 and not 65,535.
std::int64_t signed_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t ds_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

}  // namespace

// Turns a far pointer into a page number by dropping all but the low 16 bits of the linear address
// and dividing by 8,192, so the result is 0 to 7. A200:0000 gives A2000h, then 2000h, then page 1.
std::uint32_t page_of_cell(const GroundGame& game, std::uint16_t cell) {
    const state::FarPtr p = state::peek_far_ptr(game, cell);
    const std::uint32_t linear = (std::uint32_t{p.segment} * 16 + p.offset) & 0xFFFF;
    return linear >> 13;
}

// Gives nothing both when the file cannot be read and when it does not parse.
std::optional<engine::ly::Drawings> read_font_drawings(const GroundGame& game) {
    const std::optional<Bytes> file = state::read_game_file(game, "FONT.LY");
    if (!file) return std::nullopt;
    auto drawings = engine::ly::parse(*file);
    if (!drawings) return std::nullopt;
    return std::move(*drawings);
}

engine::text::Font make_game_font(const GroundGame& game, engine::ly::Drawings drawings) {
    // Both tables lie inside the 65,536-byte image, so the font is always made.
    return *engine::text::make_font(std::move(drawings), game.memory.ds, kFontWidths, kFontFlags,
                                    kFontDropMask);
}

std::optional<engine::text::Font> load_font(const GroundGame& game) {
    std::optional<engine::ly::Drawings> drawings = read_font_drawings(game);
    if (!drawings) return std::nullopt;
    return make_game_font(game, std::move(*drawings));
}

engine::text::TextStyle read_text_window(const GroundGame& game) {
    engine::text::TextStyle style;
    style.left = signed_word(game, kTabStop1);
    style.second_left = signed_word(game, kTabStop2);
    style.page = page_of_cell(game, kDrawPage);
    style.row = signed_word(game, kCursorRow);
    style.x = signed_word(game, kCursorX);
    style.indent = signed_word(game, kBoxLeft);
    for (std::uint16_t i = 0; i < 4; ++i) style.modes[i] = ds_byte(game, kColourMap + i);
    style.colour = ds_byte(game, kColour);
    style.text_colour = ds_byte(game, kTextColour);
    style.shadow_colour = ds_byte(game, kShadowColour);
    style.column_char = ds_byte(game, kTabChar);
    style.clip = 0;
    // Only the lowest bit of the flags byte decides the shadow.
    style.shadow = ds_byte(game, kTextFlags) & 1;
    return style;
}

}  // namespace ks1::menu
