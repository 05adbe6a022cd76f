#pragma once

// Cell geometry and pixel access shared by the recording and the screen updates of the text
// log. Internal to engine/present/textlog*.cpp.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "engine/present/textlog.h"

namespace engine::textlog::cells {

inline std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return r;
}

// A rectangle of screen pixels, [top, bottom) by [left, right).
struct Box {
    std::int64_t top = 0, left = 0, bottom = 0, right = 0;

    bool empty() const { return top >= bottom || left >= right; }
    std::int64_t height() const { return bottom - top; }
    std::int64_t width() const { return right - left; }
};

inline Box box(std::int64_t y, std::int64_t x, std::int64_t height, std::int64_t width) {
    return {y, x, sat_add(y, height), sat_add(x, width)};
}
inline Box cell(const TextRun& run) {
    return box(run.y, run.x, run.height, run.width);
}
inline constexpr Box kScreen{0, 0, fb::kHeight, fb::kWidth};

inline Box intersect(Box a, Box b) {
    return {std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
            std::min(a.right, b.right)};
}
inline Box unite(Box a, Box b) {
    return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
            std::max(a.right, b.right)};
}
// Both rectangles hold pixels and share at least one.
inline bool intersects(Box a, Box b) {
    return !a.empty() && !b.empty() && !intersect(a, b).empty();
}

// The cell reaches into the 320x200 screen (an empty cell inside it counts).
inline bool touches_screen(const TextRun& run) {
    const Box c = cell(run);
    return c.left < fb::kWidth && c.right > 0 && c.top < fb::kHeight && c.bottom > 0;
}

inline bool on_page(const TextRun& run, std::uint64_t page) {
    return run.page == (page & 7);
}
inline bool at_cell(const TextRun& run, std::uint64_t page, std::int64_t x, std::int64_t y) {
    return run.page == page && run.x == x && run.y == y;
}
inline bool begins_printable(const TextRun& run) {
    return !run.text.empty() && run.text[0] >= 32;
}
inline bool begins_blank(const TextRun& run) {
    return !run.text.empty() && run.text[0] == 32;
}
// Both images hold one byte for every pixel of the cell.
inline bool full_images(const TextRun& run) {
    const std::size_t n = std::size_t{run.width} * run.height;
    return run.before.size() == n && run.after.size() == n;
}

// The colour indices of a rectangle of a page, row by row; positions off screen read 0.
inline Bytes read_box(const Framebuffer& screen, std::uint64_t page, Box b) {
    if (b.empty()) return {};
    Bytes out(static_cast<std::size_t>(b.height() * b.width()), 0);
    const Box on = intersect(b, kScreen);
    if (on.empty()) return out;
    for (std::int64_t y = on.top; y < on.bottom; ++y)
        for (std::int64_t x = on.left; x < on.right; ++x)
            out[static_cast<std::size_t>((y - b.top) * b.width() + (x - b.left))] =
                fb::pixel_index(screen.view(), static_cast<std::uint32_t>(page), y, x);
    return out;
}

// Copies one row of a cell; the usual cell widths get copies of a fixed size, which the
// compiler makes a move or two instead of a byte loop.
inline void copy_row(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    switch (n) {
        case 8:
            std::memcpy(to, from, 8);
            return;
        case 9:
            std::memcpy(to, from, 8);
            to[8] = from[8];
            return;
        default:
            std::memcpy(to, from, n);
    }
}

// Colour indices of a part of a page, row by row over `box` (which lies within the screen).
struct Window {
    std::uint8_t* pixels;
    Box box;

    std::size_t index(std::int64_t y, std::int64_t x) const {
        return static_cast<std::size_t>((y - box.top) * box.width() + (x - box.left));
    }
};

// The pixels of a run's cell from a window into `out`, row by row; positions outside the
// window read 0.
inline void cell_pixels(const Window& window, const TextRun& run, Bytes& out) {
    const Box c = cell(run);
    out.assign(std::size_t{run.width} * run.height, 0);
    const Box on = intersect(c, window.box);
    if (on.empty()) return;
    for (std::int64_t y = on.top; y < on.bottom; ++y)
        copy_row(out.data() + (y - c.top) * run.width + (on.left - c.left),
                 window.pixels + window.index(y, on.left), static_cast<std::size_t>(on.width()));
}
inline Bytes cell_pixels(const Window& window, const TextRun& run) {
    Bytes out;
    cell_pixels(window, run, out);
    return out;
}

// Paints a run's `before` into a window; positions outside it are left alone.
inline void paint_before(const Window& window, const TextRun& run) {
    if (!full_images(run)) return;
    const Box c = cell(run);
    const Box on = intersect(c, window.box);
    if (on.empty()) return;
    for (std::int64_t y = on.top; y < on.bottom; ++y)
        copy_row(window.pixels + window.index(y, on.left),
                 run.before.data() + (y - c.top) * run.width + (on.left - c.left),
                 static_cast<std::size_t>(on.width()));
}

// The surface of a screen that the screen updates act on: none while the log is off, muted
// (unless `even_muted`) or the screen has no surface; brought to the thread's generation.
TextSurface* update_target(const Framebuffer& screen, bool even_muted = false);

// Recomputes both byte totals from the lists.
void recount(TextSurface& surface);

// Empties the surface: both lists, their totals and the counters.
void clear(TextSurface& surface);

}  // namespace engine::textlog::cells
