/*
 * Manages one text window whose geometry and line counter live in the image, so they persist
 * between calls. Wrapped printing splits text into lines, places each by the counter and hands it
 * to the menu print routine, which leaves the cursor after the text for print_at_cursor to
 * continue from. Clearing homes the cursor and repaints the background but leaves the line counter
 * alone; a caller restarts at the top by passing `reset` to the next wrapped print.
 */
#include "ks1/display/text_window.h"

#include <memory>
#include <optional>

#include "engine/present/textlog.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/text.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::shop_menu {

namespace {

constexpr std::int32_t kCharWidth = 6;
constexpr std::int32_t kLineHeight = 8;
constexpr std::uint8_t kClearColour = 9;
constexpr std::uint16_t kPageRows = 200;
constexpr std::uint16_t kPageBytes = 40;

std::int16_t word(const Machine& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t byte(const Machine& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

void set_flag(Machine& game, bool on) {
    const std::uint8_t flags = byte(game, menu::kTextFlags);
    state::poke_ds_byte(game, menu::kTextFlags, on ? flags | 1u : flags & 0xFEu);
}

}  // namespace

// The left edge shares its cell with menu::kBoxLeft, so setting a window also moves the column
// that '|' jumps to: left 162 gives 177.
void set_text_window(Machine& game, const TextWindow& w) {
    state::poke_ds_word(game, kWindowTop, static_cast<std::uint16_t>(w.top));
    state::poke_ds_word(game, kWindowLeft, static_cast<std::uint16_t>(w.left));
    state::poke_ds_word(game, kWindowHeight, static_cast<std::uint16_t>(w.height));
    state::poke_ds_word(game, kWindowWidth, static_cast<std::uint16_t>(w.width));
    state::poke_ds_word(game, kMessageLine, static_cast<std::uint16_t>(w.lines));
    state::poke_ds_word(game, kWindowMode, static_cast<std::uint16_t>(w.mode));
}

TextWindow text_window(const Machine& game) {
    // Follows the member order of TextWindow, with width before height, unlike the order of the
    // writes above.
    return {word(game, kWindowTop),    word(game, kWindowLeft),  word(game, kWindowWidth),
            word(game, kWindowHeight), word(game, kMessageLine), word(game, kWindowMode)};
}

std::uint8_t tab_char(const Machine& game) {
    return byte(game, menu::kTabChar);
}

void clear_text_window(Machine& game) {
    const TextWindow w = text_window(game);
    // Set before the painter opens, because its commit writes the cursor it read at begin back
    // into the image.
    set_text_cursor(game, w.top, w.left);
    if (w.mode == 1) {
        render::back_buffer(game);
        draw_stpt_item(game, kWindowBackground);
        // Far pointers take 4 bytes, so `bit` steps by one cell. With page 0 shown it is 0, and
        // the freshly drawn page 1 is copied whole onto page 0.
        const std::uint16_t bit = 4 * (state::peek_ds(game, dseg::kShownPage, 1) & 1u);
        render::copy_rect(game, static_cast<std::uint16_t>(render::kPage1Cell + bit), 0, 0,
                          kPageRows, kPageBytes,
                          static_cast<std::uint16_t>(render::kPage0Cell ^ bit), 0, 0);
        // A mode-1 clear ends with drawing directed at the shown page; the fill below leaves the
        // drawing page as it was.
        render::front_buffer(game);
        return;
    }
    paint::Painter p = paint::begin(game, 0);
    paint::fill(p, w.top, w.left, w.height, w.width, kClearColour);
    paint::commit(p);
}

void print_wrapped(Machine& game, engine::ByteView text, bool reset, std::uint8_t colour) {
    if (reset) state::poke_ds_byte(game, kLineCounter, 0);
    const std::int32_t per_line = word(game, kWindowWidth) / kCharWidth;
    // A window narrower than 6 pixels prints nothing, though a requested reset has already taken
    // place.
    if (per_line <= 0) return;
    // print_at reads the shadow bit from the image, so it is set for the whole loop and cleared at
    // the end, whatever it was before.
    set_flag(game, true);
    const std::int16_t top = word(game, kWindowTop);
    const std::int16_t left = word(game, kWindowLeft);
    engine::ByteView rest = text;
    for (;;) {
        // A width of 152 gives 25, so a rest of up to 24 characters is the final line; a longer
        // one breaks at the last blank among indexes 1 to 24.
        const bool last = rest.size() < static_cast<std::size_t>(per_line);
        std::size_t length = rest.size();
        if (!last) {
            length = 0;
            for (std::size_t i = 1; i < static_cast<std::size_t>(per_line); ++i)
                if (rest[i] == ' ') length = i;
        }
        const std::uint8_t line = byte(game, kLineCounter);
        // Set again for each line, because print_at stores back the colours its text ended with.
        menu::set_text_colour(game, colour);
        menu::print_at(game, rest.first(length), top + kLineHeight * line, left);
        state::poke_ds_byte(game, kLineCounter, line + 1u);
        if (last) break;
        // Skips the blank at the break, so the next line starts with the following word.
        rest = rest.subspan(length + 1);
    }
    set_flag(game, false);
}

// Does no wrapping. print_at stores the cursor back, so successive calls continue on from each
// other.
void print_at_cursor(Machine& game, engine::ByteView text) {
    menu::print_at(game, text, word(game, menu::kCursorRow), word(game, menu::kCursorX));
}

void set_text_cursor(Machine& game, std::int16_t row, std::int16_t column) {
    state::poke_ds_word(game, menu::kCursorRow, static_cast<std::uint16_t>(row));
    state::poke_ds_word(game, menu::kCursorX, static_cast<std::uint16_t>(column));
}

void set_text_span(Machine& game, std::int16_t first, std::int16_t second) {
    state::poke_ds_word(game, menu::kTabStop1, static_cast<std::uint16_t>(first));
    state::poke_ds_word(game, menu::kTabStop2, static_cast<std::uint16_t>(second));
}

void draw_stpt_item(Machine& game, std::uint32_t n) {
    const std::shared_ptr<const engine::ly::Drawings> drawings =
        menu::game_drawings(game, "STPT.LY");
    if (!drawings) return;
    // Uses a fixed write-mode table instead of the image's colour map, and starts from the image's
    // pen colour.
    engine::ly::DrawStyle style{{0x00, 0x08, 0x10, 0x18}, byte(game, menu::kColour), 0};
    engine::textlog::draw_glyph(game.screen, 1, menu::page_of_cell(game, menu::kDrawPage),
                                *drawings, n, 0, 0, style);
    // The drawing may change the pen colour, so the final one is kept for later drawing.
    state::poke_ds_byte(game, menu::kColour, style.colour);
    state::poke_ds_byte(game, menu::kWriteMode, 0);
}

}  // namespace ks1::shop_menu

namespace ks1::ui {

namespace {
constexpr std::uint8_t kDsTextColour = 6;
}  // namespace

void print_ds_text(Machine& game, std::uint16_t offset, bool reset) {
    Bytes text;
    for (std::uint16_t at = offset;; ++at) {
        const auto c = static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
        // The offset wraps from 0xFFFF to 0, so the size limit ends the loop when no zero byte
        // turns up.
        if (c == 0 || text.size() >= 0xFFFF) break;
        text.push_back(c);
    }
    // Empty text still prints one empty line and advances the line counter.
    shop_menu::print_wrapped(game, text, reset, kDsTextColour);
}

}  // namespace ks1::ui
