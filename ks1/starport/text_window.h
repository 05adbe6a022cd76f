#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/state/state.h"

// The text window of the starport screens: its six data-segment words and line counter, and the
// routines that clear it, print into it, set its cursor and tab stops, draw the items of
// STPT.LY and measure printed words as click targets.
namespace ks1::shop_menu {

// Data-segment cells of the text window (signed 16-bit words unless stated).
inline constexpr std::uint16_t kWindowTop = 0x6E0E;
inline constexpr std::uint16_t kWindowLeft = 0x6E08;
inline constexpr std::uint16_t kWindowWidth = 0x6E00;   // pixels, 6 a character when wrapping
inline constexpr std::uint16_t kWindowHeight = 0x6E06;  // pixels
inline constexpr std::uint16_t kMessageLine = 0x6E04;   // line count; that line holds messages
inline constexpr std::uint16_t kWindowMode = 0x6E0A;    // 1: background is STPT item 7
inline constexpr std::uint16_t kLineCounter = 0x6E2A;   // byte: the next line to print into
inline constexpr std::uint32_t kWindowBackground = 7;   // the STPT item behind a mode-1 window

// The six words of a text window.
struct TextWindow {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t lines = 0;
    std::int16_t mode = 0;
};

// The starport screen's own window.
inline constexpr TextWindow kStarportWindow{6, 162, 152, 164, 18, 0};

void set_text_window(GroundGame& game, const TextWindow& window);
TextWindow text_window(const GroundGame& game);

// Cursor to the window's top-left; a mode-1 window gets its picture back on both pages, any
// other is filled with colour 9.
void clear_text_window(GroundGame& game);
// Prints the text into the window a line every 8 rows from the line counter on, breaking each
// line before its last blank within (width / 6 - 1) characters; `reset` first sets the line
// counter to 0.
void print_wrapped(GroundGame& game, engine::ByteView text, bool reset, std::uint8_t colour);
// Prints the text with the game font at the text cursor, which moves past it.
void print_at_cursor(GroundGame& game, engine::ByteView text);
void set_text_cursor(GroundGame& game, std::int16_t row, std::int16_t column);
// The two tab stops.
void set_text_span(GroundGame& game, std::int16_t first, std::int16_t second);
// Drawing n of STPT.LY (read afresh each call) on the drawing page; nothing without the file.
void draw_stpt_item(GroundGame& game, std::uint32_t n);
// Where each word's first occurrence in the line just printed stands on the screen, (0, 0, 0, 0)
// for a word not found; empty when no decision is due or the font cannot be loaded.
std::vector<lists::Rect> word_targets(GroundGame& game, engine::ByteView text,
                                      std::span<const engine::ByteView> words);
// Prints "  " label, tab, value on the given line in colour 10 with the value at left + 110;
// returns the word targets of the label and the value.
std::vector<lists::Rect> print_text_pair(GroundGame& game, std::uint8_t line,
                                         engine::ByteView label, engine::ByteView value);

// The image's tab character.
std::uint8_t tab_char(const GroundGame& game);

}  // namespace ks1::shop_menu

namespace ks1::ui {

// Prints the NUL-terminated text at the data-segment offset wrapped, in colour 6.
void print_ds_text(GroundGame& game, std::uint16_t offset, bool reset);

}  // namespace ks1::ui
