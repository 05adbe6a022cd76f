#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/core/result.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"

// Fonts built from .LY drawings, single characters, and printing into the 1990 text windows.
namespace engine::text {

// One drawing per character code, with the codes drawn two rows lower and the pen advances.
// The text log knows a font by its glyph table's buffer, which the font forgets on release.
struct Font {
    ly::Drawings glyphs;
    std::array<std::uint8_t, 256> lowered{};  // 1: drawn two rows below the text row
    std::array<std::uint8_t, 256> advance{};  // pixels the pen moves right

    Font() = default;
    Font(const Font& other);
    Font(Font&& other) noexcept;
    Font& operator=(const Font& other);
    Font& operator=(Font&& other) noexcept;
    ~Font();

private:
    void forget() const;
};

// The font of a .LY list with the 256-byte advance table and class table of a data image:
// codes whose class byte has a bit of `class_mask`, and codes 161..191, are lowered. None when
// a table does not lie inside the image.
std::optional<Font> make_font(ly::Drawings drawings, ByteView image, std::size_t width_table,
                              std::size_t class_table, std::uint8_t class_mask);

// Draws one character with its text row at `row`, recorded in the text log as one run;
// shadowed text draws the glyph in the shadow colour one row down and one pixel right first.
// Returns the pen x after the character; codes above 255 draw nothing.
std::int64_t draw_char(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                       const Font& font, std::uint32_t code, std::int64_t row, std::int64_t x,
                       ly::DrawStyle& style, std::uint8_t text_colour, bool shadow,
                       std::uint8_t shadow_colour);

// The print state of a 1990 text window.
struct TextStyle {
    std::int64_t left = 0;         // first column's x
    std::int64_t second_left = 0;  // second column's x
    std::uint64_t page = 0;
    std::int64_t row = 0;
    std::int64_t x = 0;       // the pen
    std::int64_t indent = 0;  // '|' puts the pen at indent + 15
    std::array<std::uint8_t, 4> modes = {0, 8, 16, 24};
    std::uint8_t colour = 0;  // unshadowed text; afterwards the colour the last glyph left
    std::uint8_t text_colour = 0;
    std::uint8_t shadow_colour = 0;
    std::uint8_t column_char = 0;  // moves the pen to the next column instead of being drawn
    std::uint8_t clip = 0;
    std::uint8_t shadow = 0;  // non-zero: every character has a shadow
};

// Draws the bytes from the style's row and pen; returns the pen x. With the text log off, a
// print seen before with the same inputs, font tables and glyph drawings writes what it wrote
// then in one pass over the bytes it changes (the same for print_wrapped).
std::int64_t print(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes);

struct Wrapped {
    std::int64_t x = 0;           // the pen
    std::int64_t line_start = 0;  // where the next word would start
};

struct Box {
    std::int64_t row = 0;
    std::int64_t left = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t line_height = 0;
};

// Prints word by word inside the box, starting a line where a word does not fit; when the box
// is full, prints "(more)", clears the box with `clear_colour` and goes on at its top.
Wrapped print_wrapped(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes,
                      const Box& box, std::uint8_t text_colour, std::uint8_t clear_colour);

}  // namespace engine::text
