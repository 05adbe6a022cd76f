#pragma once

// The text layer: the characters the 1990 routines drew, as the text log recorded them, are
// taken out of the indexed picture before it is coloured and scaled, and drawn again into the
// scaled output in the look's TrueType face (or recoloured for contrast). Line layout, the
// per-thread glyph cache and the whitespace squashing of typed texts live here too.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/fonts/font_menu.h"
#include "app/look/look.h"
#include "app/pipeline/background.h"
#include "engine/present/textlog.h"

namespace app::text {

using engine::textlog::PageText;
using engine::textlog::TextRun;

// --- line layout

// One line of recorded cells with the size and place of its character cells in the output.
struct TextLine {
    std::vector<const TextRun*> cells;  // left to right
    std::int64_t top = 0;               // source pixels: the smallest y of the cells
    std::int64_t left = 0;              // the first cell's x
    std::int64_t right = 0;             // the last cell's x + advance
    std::uint64_t gw = 0;               // character cell width and height in output pixels
    std::uint64_t gh = 0;
    std::int64_t yoff = 0;  // output rows from the line's top row to its character cells' top
    bool operator==(const TextLine&) const = default;
};

// Groups the cells into lines and sizes each line for an output scaled by (sx, sy) from a
// sw x sh source picture; iy is the whole number of output rows per source row. Lines come
// in the order they were formed.
std::vector<TextLine> layout_lines(std::span<const TextRun* const> cells, std::uint64_t sw,
                                   std::uint64_t sh, std::span<const std::uint8_t> source, float sx,
                                   float sy, std::uint64_t iy);

// --- glyph cache

struct GlyphKey {
    std::uint64_t font = 0;  // the loaded font's identity
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    char32_t ch = 0;
    bool bold = false;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphSpan {
    std::int64_t row = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;  // exclusive
    bool operator==(const GlyphSpan&) const = default;
};

// One character rendered into one cell: `height` rows of width + 2 x pad coverage bytes, the
// first column pad pixels left of the cell, and the runs of non-zero coverage.
struct Glyph {
    std::uint64_t pad = 0;
    std::uint64_t stride = 0;
    engine::Bytes coverage;
    std::vector<GlyphSpan> spans;
};

using GlyphRef = std::shared_ptr<const Glyph>;

inline constexpr std::size_t kMaxGlyphEntries = 2048;
inline constexpr std::uint64_t kMaxGlyphBytes = 16777216;

// The character in a cell of width x height pixels through the calling thread's cache. Never
// fails: what the rasteriser cannot render is a blank glyph.
GlyphRef cached_glyph(const LoadedFont& font, std::uint64_t width, std::uint64_t height,
                      char32_t ch, bool bold);

// The calling thread's cache: its entry count and accounted bytes.
struct GlyphCacheStats {
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
};
GlyphCacheStats glyph_cache_stats();

// --- the layer

// The character of the TrueType face that a 1990 character code stands for; none for codes
// that keep their 1990 pixels.
std::optional<char32_t> fold_char(std::uint8_t code);

// Black, white or (soft) a grey at contrast 3.2 against the pixel 0x00RRGGBB.
std::uint32_t contrast_colour(std::uint32_t pixel, bool soft);

// The colour laid over the old pixel at coverage a (0..255), per channel
// (colour x a + old x (255 - a) + 127) / 255, top byte 0.
std::uint32_t blend(std::uint32_t colour, std::uint32_t old, std::uint32_t a);

// Restores the background under every recorded character the render will redraw or recolour,
// in the width x height indexed picture.
void erase_replaced_glyphs(std::span<std::uint8_t> picture, std::uint64_t width,
                           std::uint64_t height, const PageText& text, const Look& look);

// Rows [from, to) and columns [left, right) of the rectangle, counted from its top left.
struct LayerClip {
    std::uint64_t from = 0, to = UINT64_MAX;
    std::uint64_t left = 0, right = UINT64_MAX;
};

// Draws the recorded characters into the output, where `rect` places the sw x sh source
// picture (already erased by erase_replaced_glyphs) scaled; only the rectangle's part in `clip`
// is written.
void render_text_layer(std::span<std::uint32_t> output, const ScreenRect& rect, std::uint64_t sw,
                       std::uint64_t sh, std::span<const std::uint8_t> source, const PageText& text,
                       const Look& look, LayerClip clip = {});

// Whether two pages' texts are the same to the erasure and the layer for a width x height
// picture: the same runs taken (their page aside), overflow mark and palette.
bool same_layer_text(const PageText& a, const PageText& b, std::uint64_t width,
                     std::uint64_t height);

// What the layer's writes follow from besides the text, the look and the pixel each write
// covers: the face and the laid-out lines, each cell named by its place among the runs taken;
// empty when the layer draws nothing into an output of `pixels` pixels. With the same key, the
// same text (same_layer_text) and look, a pixel's final value depends on its own value before
// the layer alone, so rows redrawn beneath may take the layer again for those rows only.
std::vector<std::int64_t> text_layer_key(std::uint64_t pixels, const ScreenRect& rect,
                                         std::uint64_t sw, std::uint64_t sh,
                                         std::span<const std::uint8_t> source, const PageText& text,
                                         const Look& look);

// --- typed texts

inline constexpr std::size_t kMaxSquashedChars = 1024;

// The words of the text (split at Unicode white space) joined by single spaces, cut to its
// first 1,024 characters.
std::string squash_whitespace(std::string_view text);

}  // namespace app::text
