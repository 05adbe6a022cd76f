/*
 * Keeps a text window in data-segment cells and prints into it, so the window words must be set
 * before anything is cleared or printed. print_wrapped takes its place from those words and the
 * line counter, and moves the counter on by one for each line it prints. print_text_pair builds on
 * it with borrowed tab stops and then has word_targets follow the pen through the same text to
 * find click rectangles. print_ds_text feeds the same wrapping with a text read from the data
 * segment.
 */
#include "ks1/starport/text_window.h"

#include <memory>
#include <optional>

#include "engine/present/textlog.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/text.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace ks1::shop_menu {

namespace {

// Line breaking counts each character as 6 pixels wide, whereas word_targets measures with the
// font's own advances.
constexpr std::int32_t kCharWidth = 6;
constexpr std::int32_t kLineHeight = 8;
constexpr std::uint8_t kClearColour = 9;
constexpr std::uint8_t kPairColour = 10;
constexpr std::int16_t kPairColumn = 110;
constexpr std::int32_t kRuleIndent = 15;
constexpr std::uint8_t kRule = '|';
constexpr std::uint16_t kPageRows = 200;
constexpr std::uint16_t kPageBytes = 40;

// The cast makes the stored word signed: 0xFFFE reads as -2.
std::int16_t word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

void set_flag(GroundGame& game, bool on) {
    const std::uint8_t flags = byte(game, menu::kTextFlags);
    // Bit 0 alone changes; the other seven bits of the cell are kept.
    state::poke_ds_byte(game, menu::kTextFlags, on ? flags | 1u : flags & 0xFEu);
}

}  // namespace

// Touches neither the line counter nor the text cursor: the counter goes back to 0 through the
// `reset` of print_wrapped, the cursor to the new corner through clear_text_window.
void set_text_window(GroundGame& game, const TextWindow& w) {
    state::poke_ds_word(game, kWindowTop, static_cast<std::uint16_t>(w.top));
    state::poke_ds_word(game, kWindowLeft, static_cast<std::uint16_t>(w.left));
    state::poke_ds_word(game, kWindowHeight, static_cast<std::uint16_t>(w.height));
    state::poke_ds_word(game, kWindowWidth, static_cast<std::uint16_t>(w.width));
    state::poke_ds_word(game, kMessageLine, static_cast<std::uint16_t>(w.lines));
    state::poke_ds_word(game, kWindowMode, static_cast<std::uint16_t>(w.mode));
}

TextWindow text_window(const GroundGame& game) {
    // The values go in by position, in the member order of TextWindow with width before height, so
    // reordering the struct would silently swap fields here.
    return {word(game, kWindowTop),    word(game, kWindowLeft),  word(game, kWindowWidth),
            word(game, kWindowHeight), word(game, kMessageLine), word(game, kWindowMode)};
}

std::uint8_t tab_char(const GroundGame& game) {
    return byte(game, menu::kTabChar);
}

void clear_text_window(GroundGame& game) {
    const TextWindow w = text_window(game);
    // The line counter is not reset along with the cursor, so a later print_wrapped goes on down
    // the cleared window unless it is told to reset.
    set_text_cursor(game, w.top, w.left);
    if (w.mode == 1) {
        render::back_buffer(game);
        // The picture is drawn once, on the back page; the copy below, 200 rows of 40 bytes and
        // not just the window's rectangle, brings it to the other page.
        draw_stpt_item(game, kWindowBackground);
        // Follows the page flip: 0 for an even shown page and 4 for an odd one, which turns the
        // two cells into kPage1Cell + 4 and kPage0Cell ^ 4.
        const std::uint16_t bit = 4 * (state::peek_ds(game, state::kShownPage, 1) & 1u);
        render::copy_rect(game, static_cast<std::uint16_t>(render::kPage1Cell + bit), 0, 0,
                          kPageRows, kPageBytes,
                          static_cast<std::uint16_t>(render::kPage0Cell ^ bit), 0, 0);
        render::front_buffer(game);
        return;
    }
    paint::Painter p = paint::begin(game, 0);
    paint::fill(p, w.top, w.left, w.height, w.width, kClearColour);
    paint::commit(p);
}

void print_wrapped(GroundGame& game, engine::ByteView text, bool reset, std::uint8_t colour) {
    // Done before the width check, so the counter is reset even when the window is too narrow to
    // print in.
    if (reset) state::poke_ds_byte(game, kLineCounter, 0);
    const std::int32_t per_line = word(game, kWindowWidth) / kCharWidth;
    // A width below 6 leaves no room for a character. Returning before the flag goes on keeps it
    // from staying set.
    if (per_line <= 0) return;
    set_flag(game, true);
    const std::int16_t top = word(game, kWindowTop);
    const std::int16_t left = word(game, kWindowLeft);
    engine::ByteView rest = text;
    for (;;) {
        // A window 152 wide gives 152 / 6 = 25: a rest of up to 24 characters is printed whole,
        // while one of 25 still has to be broken.
        const bool last = rest.size() < static_cast<std::size_t>(per_line);
        std::size_t length = rest.size();
        if (!last) {
            length = 0;
            // The last blank found wins, at index 24 at the furthest when per_line is 25. The rest
            // holds at least per_line characters here, which keeps the index in range.
            for (std::size_t i = 1; i < static_cast<std::size_t>(per_line); ++i)
                if (rest[i] == ' ') length = i;
        }
        const std::uint8_t line = byte(game, kLineCounter);
        menu::set_text_colour(game, colour);
        // With top 6 and the counter at 2 the line goes to row 6 + 8 * 2 = 22.
        menu::print_at(game, rest.first(length), top + kLineHeight * line, left);
        state::poke_ds_byte(game, kLineCounter, line + 1u);
        if (last) break;
        // Drops the blank at the break so that it does not start the next line. length + 1 is at
        // most per_line, so the subspan stays within the text; if nothing is left, one empty line
        // is still printed and counted.
        rest = rest.subspan(length + 1);
    }
    set_flag(game, false);
}

void print_at_cursor(GroundGame& game, engine::ByteView text) {
    menu::print_at(game, text, word(game, menu::kCursorRow), word(game, menu::kCursorX));
}

void set_text_cursor(GroundGame& game, std::int16_t row, std::int16_t column) {
    state::poke_ds_word(game, menu::kCursorRow, static_cast<std::uint16_t>(row));
    state::poke_ds_word(game, menu::kCursorX, static_cast<std::uint16_t>(column));
}

void set_text_span(GroundGame& game, std::int16_t first, std::int16_t second) {
    state::poke_ds_word(game, menu::kTabStop1, static_cast<std::uint16_t>(first));
    state::poke_ds_word(game, menu::kTabStop2, static_cast<std::uint16_t>(second));
}

void draw_stpt_item(GroundGame& game, std::uint32_t n) {
    const std::shared_ptr<const engine::ly::Drawings> drawings =
        menu::game_drawings(game, "STPT.LY");
    // Without the drawings the colour and write mode cells stay unchanged as well.
    if (!drawings) return;
    engine::ly::DrawStyle style{{0x00, 0x08, 0x10, 0x18}, byte(game, menu::kColour), 0};
    engine::textlog::draw_glyph(game.screen, 1, menu::page_of_cell(game, menu::kDrawPage),
                                *drawings, n, 0, 0, style);
    // The colour the style holds after drawing is stored, so the next item starts from it.
    state::poke_ds_byte(game, menu::kColour, style.colour);
    state::poke_ds_byte(game, menu::kWriteMode, 0);
}

// Follows the pen without breaking lines, so it fits only a text that was printed as a single
// line, and it must run while the tab stops and line counter are still those of that printing.
std::vector<lists::Rect> word_targets(GroundGame& game, engine::ByteView text,
                                      std::span<const engine::ByteView> words) {
    if (!lists::decision_due(game)) return {};
    const std::shared_ptr<const engine::text::Font> font = menu::load_font(game);
    if (!font) return {};
    const std::int32_t left = word(game, kWindowLeft);
    const std::int32_t y = word(game, kWindowTop) + kLineHeight * byte(game, kLineCounter) - 8;
    const std::int32_t stop1 = word(game, menu::kTabStop1);
    const std::int32_t stop2 = word(game, menu::kTabStop2);
    const std::uint8_t tab = tab_char(game);
    // The pen before each character of the text, and after the last.
    std::vector<std::int32_t> pen(text.size() + 1, left);
    std::int32_t x = left;
    for (std::size_t i = 0; i < text.size(); ++i) {
        pen[i] = x;
        const std::uint8_t c = text[i];
        if (c == kRule) {
            x = left + kRuleIndent;
        } else if (c == tab) {
            // Left of the first stop the tab goes there; from the first up to and including the
            // second it goes to the second; beyond that it does not move the pen.
            if (x < stop1)
                x = stop1;
            else if (x <= stop2)
                x = stop2;
        } else {
            x += font->advance[c];
        }
    }
    pen[text.size()] = x;
    std::vector<lists::Rect> out;
    for (const engine::ByteView w : words) {
        lists::Rect r;
        if (!w.empty() && w.size() <= text.size()) {
            for (std::size_t at = 0; at + w.size() <= text.size(); ++at) {
                if (std::equal(w.begin(), w.end(),
                               text.begin() + static_cast<std::ptrdiff_t>(at))) {
                    // The width is the difference of two pen positions; the extra entry after the
                    // last character serves a word that ends the text.
                    r = {pen[at], y, pen[at + w.size()] - pen[at], 8};
                    break;
                }
            }
        }
        // Pushed for unmatched words too, so that entry i of the result belongs to word i.
        out.push_back(r);
    }
    return out;
}

std::vector<lists::Rect> print_text_pair(GroundGame& game, std::uint8_t line,
                                         engine::ByteView label, engine::ByteView value) {
    const std::int16_t stop1 = word(game, menu::kTabStop1);
    const std::int16_t stop2 = word(game, menu::kTabStop2);
    const auto column = static_cast<std::int16_t>(word(game, kWindowLeft) + kPairColumn);
    // With both stops on one column the tab reaches it from anywhere to its left: a window at left
    // 162 puts the value at 272.
    set_text_span(game, column, column);
    state::poke_ds_byte(game, kLineCounter, line);
    Bytes text = {' ', ' '};
    text.insert(text.end(), label.begin(), label.end());
    text.push_back(tab_char(game));
    text.insert(text.end(), value.begin(), value.end());
    // `reset` must be false here, or the line number just stored would be lost.
    print_wrapped(game, text, false, kPairColour);
    const engine::ByteView words[] = {label, value};
    // Measured before the caller's stops are put back, because word_targets reads the stops used
    // for printing.
    std::vector<lists::Rect> targets = word_targets(game, text, words);
    set_text_span(game, stop1, stop2);
    return targets;
}

}  // namespace ks1::shop_menu

namespace ks1::ui {

namespace {
constexpr std::uint8_t kDsTextColour = 6;
}  // namespace

void print_ds_text(GroundGame& game, std::uint16_t offset, bool reset) {
    Bytes text;
    for (std::uint16_t at = offset;; ++at) {
        const auto c = static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
        // The 16-bit offset wraps from 0xFFFF to 0, so a segment without a NUL would be read round
        // and round; the length limit ends the text at 65535 bytes.
        if (c == 0 || text.size() >= 0xFFFF) break;
        text.push_back(c);
    }
    shop_menu::print_wrapped(game, text, reset, kDsTextColour);
}

}  // namespace ks1::ui
