#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "ks1/machine/machine.h"

// The text window of the starport screens and the ground's replies: its six data-segment words
// and line counter, and the routines that clear it, print into it, set its cursor and tab stops
// and draw the items of STPT.LY.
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

void set_text_window(Machine& game, const TextWindow& window);
TextWindow text_window(const Machine& game);

// Cursor to the window's top-left; a mode-1 window gets its picture back on both pages, any
// other is filled with colour 9.
void clear_text_window(Machine& game);
// Prints the text into the window a line every 8 rows from the line counter on, breaking each
// line before its last blank within (width / 6 - 1) characters; `reset` first sets the line
// counter to 0.
void print_wrapped(Machine& game, engine::ByteView text, bool reset, std::uint8_t colour);
// Prints the text with the game font at the text cursor, which moves past it.
void print_at_cursor(Machine& game, engine::ByteView text);
void set_text_cursor(Machine& game, std::int16_t row, std::int16_t column);
// The two tab stops.
void set_text_span(Machine& game, std::int16_t first, std::int16_t second);
// Drawing n of STPT.LY (read afresh each call) on the drawing page; nothing without the file.
void draw_stpt_item(Machine& game, std::uint32_t n);
// The image's tab character.
std::uint8_t tab_char(const Machine& game);

}  // namespace ks1::shop_menu

namespace ks1::ui {

// Prints the NUL-terminated text at the data-segment offset wrapped, in colour 6.
void print_ds_text(Machine& game, std::uint16_t offset, bool reset);

}  // namespace ks1::ui
