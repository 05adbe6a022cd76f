#pragma once

#include <array>
#include <cstdint>

// Which star tiles an update of the in-system view refills: the field is 15 columns counted
// from the right by 10 rows counted from the bottom, and a move of the scroll word's direction
// uncovers one strip or, diagonally, two.
namespace ks1::state {

// Columns first..end - 1 and rows first..end - 1 to refill; one update's record.
struct StarRange {
    std::int32_t first_column = 0;
    std::int32_t end_column = 15;
    std::int32_t first_row = 0;
    std::int32_t end_row = 10;

    bool operator==(const StarRange&) const = default;
};

void strip_right(StarRange& range);
void strip_right_top(StarRange& range);
void strip_top(StarRange& range);
void strip_left_top(StarRange& range);
void strip_left(StarRange& range);
void strip_left_bottom(StarRange& range);
void strip_bottom(StarRange& range);
void strip_right_bottom(StarRange& range);

using StripHandler = void (*)(StarRange&);
// Indexed by the scroll word 0..7.
inline constexpr std::array<StripHandler, 8> SCROLL_STRIPS = {
    strip_right, strip_right_top,   strip_top,    strip_left_top,
    strip_left,  strip_left_bottom, strip_bottom, strip_right_bottom};

// The range for a scroll word: narrowed for 0..7, the whole field otherwise.
StarRange star_range(std::uint16_t scroll);

// Calls `tile(column, row)` for every tile to refill, in refill order: the row pass (each
// column from 0, its rows in turn), then the column pass (each column from its first, rows 0
// to 9); the whole field goes column by column.
template <typename Tile>
void for_each_refill(const StarRange& r, Tile&& tile) {
    const bool whole = r == StarRange{};
    if (!(r.first_row <= 0 && r.end_row == 10))
        for (std::int32_t c = 0; c < 15; ++c)
            for (std::int32_t row = r.first_row; row < r.end_row; ++row) tile(c, row);
    if (whole || !(r.first_column <= 0 && r.end_column == 15))
        for (std::int32_t c = r.first_column; c < r.end_column; ++c)
            for (std::int32_t row = 0; row < 10; ++row) tile(c, row);
}

}  // namespace ks1::state
