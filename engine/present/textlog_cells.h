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

// intersects(cell(run), b), first ruling out the cells that begin below or right of `b`, which
// needs no cell built.
inline bool meets(const TextRun& run, const Box& b) {
    if (run.y >= b.bottom || run.x >= b.right) return false;
    // The cell's top and left lie below `b`'s far edges, so they lie below INT64_MAX and the
    // cell holds pixels exactly when its sides do; it then meets `b` when its far edges pass
    // `b`'s near ones. Cells wholly left or above go first: a scan meets most of them.
    if (sat_add(run.x, run.width) <= b.left || sat_add(run.y, run.height) <= b.top) return false;
    return run.width != 0 && run.height != 0 && !b.empty();
}

// The cell reaches into the 320x200 screen (an empty cell inside it counts).
inline bool touches_screen(const TextRun& run) {
    const Box c = cell(run);
    return c.left < fb::kWidth && c.right > 0 && c.top < fb::kHeight && c.bottom > 0;
}

// The page of a vacancy in `shown`: no run recorded or installed has it (pages are kept below
// 16), so a vacancy is on no page and at no cell.
inline constexpr std::uint64_t kVacantPage = std::numeric_limits<std::uint64_t>::max();
inline bool vacant(const TextRun& run) {
    return run.page == kVacantPage;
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

// The colour indices of a rectangle of a page into out[0 .. height x width), row by row;
// positions off screen read 0. A cell of one whole plane byte across, the usual glyph, takes
// one conversion a row.
inline void read_box(const Framebuffer& screen, std::uint64_t page, Box b, std::uint8_t* out) {
    if (b.empty()) return;
    const Box on = intersect(b, kScreen);
    if (on.empty() || on.height() != b.height() || on.width() != b.width())
        std::memset(out, 0, static_cast<std::size_t>(b.height() * b.width()));
    if (on.empty()) return;
    const auto p = static_cast<std::uint32_t>(page);
    if (on.width() == 8 && on.width() == b.width() && (on.left & 7) == 0) {
        std::uint8_t* row = out + (on.top - b.top) * 8;
        for (std::int64_t y = on.top; y < on.bottom; ++y, row += 8)
            fb::store_pixels(row,
                             fb::byte_pixels(screen.planes.data(), fb::address(p, y, on.left)));
        return;
    }
    for (std::int64_t y = on.top; y < on.bottom; ++y)
        fb::row_indices(screen.view(), p, y, on.left, on.right,
                        out + (y - b.top) * b.width() + (on.left - b.left));
}
inline CellImage read_cell(const Framebuffer& screen, std::uint64_t page, Box b) {
    CellImage out;
    if (b.empty()) return out;
    out.resize_for_overwrite(static_cast<std::size_t>(b.height() * b.width()));
    read_box(screen, page, b, out.data());
    return out;
}

// Copies one row of a cell; the usual cell widths (8 to 16) get two overlapping copies of a
// fixed size, which the compiler makes two moves instead of a call.
inline void copy_row(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    if (n == 8) {
        std::memcpy(to, from, 8);
        return;
    }
    if (n > 8 && n <= 16) {
        std::uint64_t head = 0, tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
        return;
    }
    if (n) std::memcpy(to, from, n);
}

// Whether two rows of n bytes are equal, with the same fixed-size reads for the usual widths.
inline bool same_row(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if (n == 8) {
        std::uint64_t a0 = 0, b0 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        return a0 == b0;
    }
    if (n > 8 && n <= 16) {
        std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
    return n == 0 || std::memcmp(a, b, n) == 0;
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

// check_run over the run's cell as a window shows it, judged as check_run(run,
// cell_pixels(window, run)) judges it: a cell wholly inside the window with an `after` of its
// shape is compared row by row in place, and only a dirty run that fails that is copied out for
// the majority rule. `scratch` holds that copy.
inline bool window_matches(const Window& window, const TextRun& run, Bytes& scratch) {
    // The usual cell first, in one pass over its rows: inside the window (so on the screen) and
    // legible, with an `after` of its shape.
    const std::int64_t w = run.width, h = run.height;
    const Box& b = window.box;  // within the screen
    if (run.ink_width != 0 && w > 0 && h > 0 && run.x >= b.left && run.y >= b.top &&
        run.x <= b.right - w && run.y <= b.bottom - h &&
        run.after.size() == static_cast<std::size_t>(w * h)) {
        const std::uint8_t* row = window.pixels + window.index(run.y, run.x);
        const std::uint8_t* after = run.after.data();
        const auto width = static_cast<std::size_t>(w);
        const auto stride = static_cast<std::size_t>(b.width());
        bool same = true;
        for (std::int64_t y = 0; y < h; ++y, row += stride, after += width)
            same &= same_row(row, after, width);
        if (same) return true;
        if (!run.dirty) return false;
    }
    if (run.ink_width == 0 || !touches_screen(run)) return false;
    cell_pixels(window, run, scratch);
    return check_run(run, scratch);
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
