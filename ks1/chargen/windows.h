#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The 1990 window table of the character generation: rectangles with a colour, a border style,
// a stored cursor and an inner area that text positions refer to.
namespace ks1 {

struct CgContext;

struct Win {
    bool used = false;
    std::int16_t row = 0;
    std::int16_t col = 0;
    std::int16_t h = 0;
    std::int16_t w = 0;
    bool restore = false;
    std::int16_t cur_row = 0;
    std::int16_t cur_col = 0;
    std::int16_t ins_row = 0;
    std::int16_t ins_col = 0;
    std::int16_t inner_h = 0;
    std::int16_t inner_w = 0;
    std::uint16_t color = 0;
    bool operator==(const Win&) const = default;
};

inline constexpr std::size_t kWindows = 10;
using WindowTable = std::array<Win, kWindows>;

// Window 0: the whole screen, in use.
Win whole_screen();

// Frame, bottom shadow and right shadow colours.
using BorderWords = std::array<std::uint16_t, 3>;

// The border words of CgScreen::open_window for a style.
BorderWords default_border(std::uint16_t style);

struct WindowTitle {
    std::string text;
    std::uint16_t colour = 0;
};

// Frozen debugging text of the window table, part of the chargen state hash:
// "[Win { used: true, row: 0, ... }, ...]".
std::string windows_text(const WindowTable& windows);

namespace cg {

// OPENWINDOW: the lowest free slot, painted by style; the new window is not selected.
std::uint16_t open_window(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t height,
                          std::int16_t width, bool restore, std::uint16_t style,
                          std::uint16_t colour, const BorderWords& border,
                          const std::optional<WindowTitle>& title);
// CLOSEWINDOW: repaints a restoring window with the background dither and selects window 0.
void close_window(CgContext& cg, std::uint16_t index);
// Stores the cursor in the current window and makes `index` (at most 9) current.
void select_window(CgContext& cg, std::uint16_t index);
void clear_window(CgContext& cg);
void reset_windows(CgContext& cg);

// One character at the cursor, advancing it by the character's width.
void put_char(CgContext& cg, std::uint8_t code);
// Logs the text as printed and puts each of its game bytes.
void print(CgContext& cg, std::string_view text);

}  // namespace cg
}  // namespace ks1
