#pragma once

// The drawing target of a panel and the shared drawing routines: fixed-cell and fitted text
// in the 1990 font, picture regions, .LY compositions, the party formation box and word
// wrapping. Text drawn here is also recorded glyph by glyph in the canvas's text, in the form
// the text log keeps for the 1990 screen, so that a canvas carries its text as a captured
// page does.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/textlog.h"

namespace app::assets {
struct PanelAssets;
}

namespace app::panels {

// Every canvas, frame and buffer side is cut to this before it is allocated.
inline constexpr std::uint32_t kMaxSide = 8192;

// A rectangle in the pixels of the canvas or window a panel is drawn in.
struct PanelRect {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    bool operator==(const PanelRect&) const = default;
};

// Palette-index pixels with a text surface. The text is what the text layer draws: `drawn` is
// the overlay list and `shown` the screen list (every glyph drawn here goes into both, the
// same record in each), `page` the surface number copied into every glyph, `palette` the 16
// registers the pixels are shown through. A glyph record is a `TextRun`: the character in
// `text`, the pixels under the cell in `before`, the cell codes in `after` (the old value where
// the glyph has no ink, the new one where it has, plus 16 where the ink has the old value's
// colour), the advance in `ink_width`, the cell size in `width` and `height`, the recorded
// colour (8 as 136) in `colour`, `font` 0 and `shadow` none.
struct PanelCanvas {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width x height, row by row
    std::uint8_t flag = 0;
    engine::textlog::PageText text;

    std::uint8_t at(std::uint32_t x, std::uint32_t y) const {
        return pixels[std::size_t{y} * width + x];
    }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < std::int64_t{width} && y < std::int64_t{height};
    }
};

// Room for n more records in a glyph list, the list at least doubling when it grows and taking
// room for 128 at the first, so that records added a few at a time (a panel's labels, a line
// each) are not moved at every step, and a panel of labels (the party strip's hundred or so)
// is not moved at all.
void grow_room(std::vector<engine::textlog::TextRun>& runs, std::size_t n);
inline void make_room(std::vector<engine::textlog::TextRun>& runs, std::size_t n) {
    if (runs.capacity() - runs.size() < n) grow_room(runs, n);
}

// A fresh canvas: every side cut to kMaxSide, all pixels 0, no glyphs, surface 0, the default
// registers, flag 0.
PanelCanvas new_canvas(std::uint32_t width, std::uint32_t height);

// The colour a glyph record carries for a drawing colour: 8 is recorded as 136.
constexpr std::uint8_t recorded_colour(std::uint8_t colour) {
    return colour == 8 ? 136 : colour;
}

// Text in fixed cells of 6 x 8 from (x, y): at most width / 6 + 1 characters, stopping at the
// text's end or the canvas's right edge. Colour 0 writes black ink (drawn with pen 15).
void put_text(const assets::PanelAssets& assets, PanelCanvas& canvas, engine::ByteView text,
              std::int32_t x, std::int32_t y, std::uint8_t colour);
inline void put_text(const assets::PanelAssets& assets, PanelCanvas& canvas, std::string_view text,
                     std::int32_t x, std::int32_t y, std::uint8_t colour) {
    put_text(assets, canvas,
             engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), x,
             y, colour);
}

// Fills a rectangle, clipped to the canvas.
void fill_rect(PanelCanvas& canvas, PanelRect rect, std::uint8_t colour);

// Text fitted into a rectangle: proportional advances from the 1990 font's width table (6
// without it, at most 16), cut with dots when more characters than width / 3 are given, and
// squeezed evenly into the width when wider; at most 8 rows, scaled down to a lower box.
void put_text_clipped(const assets::PanelAssets& assets, PanelCanvas& canvas, engine::ByteView text,
                      PanelRect rect, std::uint8_t colour);
inline void put_text_clipped(const assets::PanelAssets& assets, PanelCanvas& canvas,
                             std::string_view text, PanelRect rect, std::uint8_t colour) {
    put_text_clipped(
        assets, canvas,
        engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), rect,
        colour);
}

// The colour index of pixel (x, y) of an unpacked picture; none outside it.
std::optional<std::uint8_t> pic_pixel(const engine::bin::Pic& picture, std::int64_t x,
                                      std::int64_t y);

// Copies the source region of a picture to (x, y), clipped; with `transparent` the pixels of
// the key colour are left out. Records no glyphs.
void blit_picture(const engine::bin::Pic& picture, PanelCanvas& canvas, PanelRect source,
                  std::int32_t x, std::int32_t y, bool transparent, std::uint8_t key);

// One drawing of a composition, moved right by x and down by y.
struct FormationElement {
    std::uint64_t drawing = 0;
    std::int32_t x = 0, y = 0;
};

// The drawings composed in order on a blank screen, as a fresh canvas of width x height
// without glyphs.
PanelCanvas draw_ly_picture(const engine::ly::Drawings& drawings,
                            std::span<const FormationElement> elements, std::uint32_t width,
                            std::uint32_t height);

// The 64 x 54 marching-order box of the party block: the frame, each placed member's figure
// and its two marks, with the marks' glyphs as the canvas's text.
PanelCanvas formation_picture(const assets::PanelAssets& assets, engine::ByteView party);

}  // namespace app::panels

namespace app::side_panel {

// The words of the text (split at Unicode white space) in lines of at most n characters
// (Unicode scalars; n 0 counts as 1), a longer word cut into pieces of n.
std::vector<std::string> wrap_words(std::string_view text, std::size_t n);

}  // namespace app::side_panel
