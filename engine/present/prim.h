#pragma once

#include <cstdint>

#include "engine/present/fb.h"

// The drawing primitives of the 1990 routines, behaving like the EGA hardware they were
// written for. Coordinates are passed row first. Colours above 15 are a dither pair for
// horizontal runs (low nibble where row + x is even, high nibble where it is odd).
//
// Clip modes: 0 skips pixels outside 320x200 (negative coordinates are outside); 2 neither
// clips nor masks; any other value does not clip and masks the byte column to 13 bits. Write
// modes: 0 replace, 8 AND, 16 OR, 24 XOR; any other value replaces.
//
// The forms that take a Framebuffer keep the text log in step: what they paint over is erased
// from, or in XOR mode toggled in, the logged text.
namespace engine::prim {

inline constexpr std::uint8_t kReplace = 0;
inline constexpr std::uint8_t kAnd = 8;
inline constexpr std::uint8_t kOr = 16;
inline constexpr std::uint8_t kXor = 24;

// Marks on the screen's planes what a drawing in clip mode `clip` over rows [top, bottom] and
// pixels [left, right] of `page` can write (see fb::PlaneBytes): the forms that take a
// Framebuffer mark their own; a caller of a form that takes planes from `draw_view` marks them.
void mark_drawn(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int64_t top,
                std::int64_t bottom, std::int64_t left, std::int64_t right);

void put_pixel(fb::Planes planes, std::uint8_t clip, std::uint32_t page, std::int32_t row,
               std::int32_t x, std::uint8_t colour, std::uint8_t mode);

// Both ends included.
void draw_line(fb::Planes planes, std::uint8_t clip, std::uint32_t page, std::int32_t row1,
               std::int32_t x1, std::int32_t row2, std::int32_t x2, std::uint8_t colour,
               std::uint8_t mode);

// A horizontal run from left to right (inclusive) without clipping, a byte at a time.
void draw_span(fb::Planes planes, std::uint32_t page, std::int32_t row, std::int32_t left,
               std::int32_t right, std::uint8_t colour, std::uint8_t mode);

// One horizontal line a row from x to x + width - 1; a width of 0 or less still covers the
// pixels from x + width - 1 to x, rows of 0 or less draw nothing.
void fill_rect(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int32_t row,
               std::int32_t x, std::int32_t rows, std::int32_t width, std::uint8_t colour,
               std::uint8_t mode);

void draw_frame(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page, std::int32_t top,
                std::int32_t left, std::int32_t bottom, std::int32_t right, std::uint8_t colour,
                std::uint8_t mode);

// A line that also erases the logged text under it.
void draw_line_logged(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                      std::int32_t row1, std::int32_t x1, std::int32_t row2, std::int32_t x2,
                      std::uint8_t colour, std::uint8_t mode);

}  // namespace engine::prim
