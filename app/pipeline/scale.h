#pragma once

// Where the 320 x 200 game screen goes in a window area, and the resizing of a picture to that
// place with the look's filter (nearest, sharp, soft).

#include <cstdint>
#include <span>
#include <vector>

#include "app/look/look.h"
#include "app/pipeline/background.h"

namespace app::scale {

inline constexpr std::uint64_t kGameWidth = 320;
inline constexpr std::uint64_t kGameHeight = 200;

// The screen's height unit for a shape: 240 (4:3) for classic, 200 for square.
constexpr std::uint64_t height_unit(Shape shape) {
    return shape == Shape::Square ? 200 : 240;
}

// The game screen's rectangle in an area of width x height.
ScreenRect place_screen(std::uint64_t width, std::uint64_t height, const Look& look);

// One filter tap along an axis: the two source positions and the weight (0-256) of the second.
struct Tap {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t weight = 0;
    bool operator==(const Tap&) const = default;
};

// The integer nearest to z, halves away from zero.
std::uint32_t nearest_weight(double z);

// The tap of destination position i when `source` positions, each first repeated `prescale`
// times, are smoothed onto `dest` positions.
Tap tap(std::uint64_t i, std::uint64_t source, std::uint64_t dest, std::uint64_t prescale);

// Per channel (a x (256 - t) + b x t + 128) >> 8, top byte 0.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t t);

// Rows [first, last) of the sw x sh source resized to dw x dh by the nearest filter, written
// from `out` on (row `first`, column 0), `stride` pixels a row; only the columns [left, right)
// of each row are written. The source holds sw x sh pixels and last <= dh.
void nearest_rows(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                  std::uint64_t dw, std::uint64_t dh, std::uint64_t first, std::uint64_t last,
                  std::uint32_t* out, std::uint64_t stride, std::uint64_t left = 0,
                  std::uint64_t right = UINT64_MAX);

// The source picture (sw x sh) resized to dw x dh with the look's filter. A source that does
// not hold sw x sh pixels gives black; impossible sizes give an empty picture. `reuse` lends
// its storage to the result (a caller drawing frame after frame passes the last one back).
Pixels scale_frame(std::span<const std::uint32_t> source, std::uint64_t sw, std::uint64_t sh,
                   std::uint64_t dw, std::uint64_t dh, const Look& look, Pixels reuse = {});

// width x height pixels of one colour; empty when a side is over 8192 or the product is 0.
Pixels filled_frame(std::uint64_t width, std::uint64_t height, std::uint32_t colour);

// filled_frame into `out`, keeping its storage; false (out empty) where filled_frame is empty.
bool fill_frame(Pixels& out, std::uint64_t width, std::uint64_t height, std::uint32_t colour);

}  // namespace app::scale
