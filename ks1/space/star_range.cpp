/*
 * Narrows a whole-field range to the strip a scroll uncovers: an end of 1 keeps column or row 0, a
 * first of 14 or 9 keeps the last one. Scroll 1 gives column 0 and row 9, 25 refills with tile (0,
 * 9) visited twice.
 */
#include "ks1/space/star_range.h"

namespace ks1::state {

void strip_right(StarRange& range) {
    range.end_column = 1;
}

void strip_right_top(StarRange& range) {
    range.end_column = 1;
    range.first_row = 9;
}

void strip_top(StarRange& range) {
    range.first_row = 9;
}

void strip_left_top(StarRange& range) {
    range.first_row = 9;
    range.first_column = 14;
}

void strip_left(StarRange& range) {
    range.first_column = 14;
}

void strip_left_bottom(StarRange& range) {
    range.end_row = 1;
    range.first_column = 14;
}

void strip_bottom(StarRange& range) {
    range.end_row = 1;
}

void strip_right_bottom(StarRange& range) {
    range.end_row = 1;
    range.end_column = 1;
}

StarRange star_range(std::uint16_t scroll) {
    StarRange range;
    if (scroll < SCROLL_STRIPS.size()) SCROLL_STRIPS[scroll](range);
    return range;
}

}  // namespace ks1::state
