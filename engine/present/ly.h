#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"
#include "engine/present/fb.h"

// .LY vector drawing files (screen layouts, frames, gauges and fonts as lists of drawings made
// of 10-byte primitives) and their drawing onto a screen page.
namespace engine::ly {

// One primitive as stored: the first point's row and x, the second point's row and x, the op
// and its argument. The reader gives them no meaning.
struct Primitive {
    std::int16_t row1 = 0;
    std::int16_t x1 = 0;
    std::int16_t row2 = 0;
    std::int16_t x2 = 0;
    std::uint8_t op = 0;
    std::uint8_t arg = 0;
    bool operator==(const Primitive&) const = default;
};

// Every primitive of a drawing, those after an op 0 included.
using Drawing = std::vector<Primitive>;
// The drawings of a file, addressed by index.
using Drawings = std::vector<Drawing>;

// A u8 primitive count and that many primitives.
bin::Decoded<Drawing> read_drawing(bin::ByteReader& r);

// A u8 drawing count and that many drawings, with no bytes left over.
bin::Decoded<Drawings> parse(ByteView file);

// The drawing state that callers pass in and drawing updates: the write modes op 5 selects
// from, the current colour (a dither pair above 15) and the current write mode.
struct DrawStyle {
    std::array<std::uint8_t, 4> modes = {0, 8, 16, 24};
    std::uint8_t colour = 0;
    std::uint8_t mode = 0;
};

// A position handed to the primitives: clamped to 32 bits with clip mode 0 (so that far-off
// points stay off the screen), wrapped modulo 2^32 otherwise.
std::int32_t position(std::uint8_t clip, std::int64_t v);

// Draws drawing `index` of the list with its origin at (row, x): op 0 ends a drawing, 1 is a
// rectangle outline, 2 a filled rectangle, 3 a line, 4 a pixel, 5 picks a write mode, 6 draws
// another drawing of the list moved by the first point; other ops are skipped. The colour
// and mode changes stay in the style. An index beyond the list draws nothing; a call ends after
// 65,536 primitives (more than a file holds), which only nests drawn over and over reach.
void draw_image(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const Drawings& drawings, std::size_t index, std::int32_t row, std::int32_t x,
                DrawStyle& style);

}  // namespace engine::ly

namespace engine::textlog {

// Draws drawing `code` of the list at (row, x) in replace mode; when the list is a font the
// text log knows, the character is recorded as a run at its text row.
void draw_glyph(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const ly::Drawings& drawings, std::uint32_t code, std::int32_t row, std::int32_t x,
                ly::DrawStyle& style);

}  // namespace engine::textlog
