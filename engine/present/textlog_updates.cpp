// The screen updates that keep a surface's runs true to the pixels: erases, XOR fills, page
// copies and direct writes, and the pixel tests that judge whether a run is still shown.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/present/textlog.h"
#include "engine/present/textlog_cells.h"
#include "engine/present/textlog_fills.h"

namespace engine::textlog {

using cells::Box;

namespace {

bool leaves_screen(const Box& rect) {
    return rect.top < 0 || rect.left < 0 || rect.bottom > fb::kHeight || rect.right > fb::kWidth;
}

template <typename Pred>
void erase_both(TextSurface& surface, Pred pred) {
    std::erase_if(surface.drawn, pred);
    std::erase_if(surface.shown, pred);
    cells::recount(surface);
}

template <typename Fn>
void for_both(TextSurface& surface, Fn fn) {
    for (TextRun& run : surface.drawn) fn(run);
    for (TextRun& run : surface.shown) fn(run);
}

// A rectangle the caller promised to keep on screen that does not: every run goes.
bool strict_outside(TextSurface& surface, bool strict, const Box& rect) {
    if (!strict || !leaves_screen(rect)) return false;
    surface.drawn.clear();
    surface.shown.clear();
    cells::recount(surface);
    return true;
}

bool any_glyph(const TextRun& run, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (run.after[i] != run.before[i]) return true;
    return false;
}

// A fill that covers the lower part of a character keeps it cut to its upper rows when those
// rows hold ink and the fill takes no ink from a glyph body it cuts into.
void keep_upper_rows(TextRun& run, const Box& rect) {
    const std::int64_t glyph_top = run.y + (run.lowered ? 2 : 0);
    if (glyph_top >= rect.top) return;
    const auto kept = static_cast<std::size_t>(rect.top - run.y) * run.width;
    if (run.before.size() != run.after.size() || run.before.size() <= kept) return;
    if (!any_glyph(run, 0, kept)) return;
    if (rect.top - glyph_top < 8 && any_glyph(run, kept, run.after.size())) return;
    run.height = static_cast<std::uint8_t>(rect.top - run.y);
    run.before.resize(kept);
    run.after.resize(kept);
}

// The colour indices of the cells of one page that a verification sweep looks at: the cells
// are marked first, as a mask of plane-byte columns for each row, and only those bytes are
// converted from the planes. The buffer is the thread's and is not cleared; the sweep reads and
// paints only inside marked cells.
class PageCells {
public:
    // Marks a cell's part within the screen; true when a cell marked before shares one of its
    // plane bytes.
    bool mark(const Box& cell) {
        const Box on = cells::intersect(cell, cells::kScreen);
        if (on.empty()) return false;
        if (!used_) rows_.fill(0);
        used_ = true;
        const auto first = static_cast<unsigned>(on.left >> 3),
                   last = static_cast<unsigned>((on.right - 1) >> 3);
        const std::uint64_t columns = ((std::uint64_t{2} << (last - first)) - 1) << first;
        std::uint64_t shared = 0;
        for (std::int64_t y = on.top; y < on.bottom; ++y) {
            std::uint64_t& row = rows_[static_cast<std::size_t>(y)];
            shared |= row & columns;
            row |= columns;
        }
        return shared != 0;
    }

    // Converts the marked bytes of `page` into `pixels` (a page of 64,000 bytes).
    void convert(const Framebuffer& screen, std::uint64_t page, std::uint8_t* pixels) {
        pixels_ = pixels;
        if (!used_) return;
        constexpr std::uint64_t kWholeRow = (std::uint64_t{1} << fb::kRowBytes) - 1;
        const std::uint8_t* planes = screen.planes.data();
        for (std::int64_t y = 0; y < fb::kHeight; ++y) {
            const std::uint64_t columns = rows_[static_cast<std::size_t>(y)];
            const std::uint32_t base = fb::address(static_cast<std::uint32_t>(page), y, 0);
            std::uint8_t* row = pixels + y * fb::kWidth;
            auto convert_byte = [&](std::uint32_t col) {
                fb::store_pixels(row + 8 * col, fb::byte_pixels(planes, (base + col) & 0xFFFF));
            };
            if (columns == kWholeRow) {
                for (std::uint32_t col = 0; col < fb::kRowBytes; ++col) convert_byte(col);
            } else {
                for (std::uint64_t left = columns; left; left &= left - 1)
                    convert_byte(static_cast<std::uint32_t>(std::countr_zero(left)));
            }
        }
    }
    bool used() const { return used_; }
    cells::Window window() const { return {pixels_, cells::kScreen}; }

private:
    bool used_ = false;
    std::uint8_t* pixels_ = nullptr;
    std::array<std::uint64_t, fb::kHeight> rows_;  // filled on the first mark
};

// The page images of one verification sweep: for each page, the page as it is with kept runs
// peeled off as the sweep goes (working), and the page as it is (pristine). Cells are marked
// for both before `convert`; the buffers are the thread's, kept from sweep to sweep.
class PageImages {
public:
    explicit PageImages(const Framebuffer& screen) : screen_(screen) {}

    // True when a run marked before on its page may overlap it.
    bool mark_working(const TextRun& run) { return pages_[run.page & 7].mark(cells::cell(run)); }
    void mark_pristine(const TextRun& run) {
        pages_[fb::kPages + (run.page & 7)].mark(cells::cell(run));
    }
    void convert() {
        for (unsigned slot = 0; slot < pages_.size(); ++slot)
            if (pages_[slot].used()) pages_[slot].convert(screen_, slot % fb::kPages, buffer(slot));
    }
    cells::Window working(const TextRun& run) const { return pages_[run.page & 7].window(); }
    cells::Window pristine(const TextRun& run) const {
        return pages_[fb::kPages + (run.page & 7)].window();
    }

private:
    static std::uint8_t* buffer(unsigned slot) {
        thread_local std::array<std::unique_ptr<std::uint8_t[]>, 2 * fb::kPages> buffers;
        auto& b = buffers[slot];
        if (!b) b = std::make_unique_for_overwrite<std::uint8_t[]>(fb::kPagePixels);
        return b.get();
    }

    const Framebuffer& screen_;
    std::array<PageCells, 2 * fb::kPages> pages_;
};

// A pixel as the text log reads it: 0 off screen.
std::uint8_t screen_pixel(const Framebuffer& screen, std::uint64_t page, std::int64_t y,
                          std::int64_t x) {
    if (y < 0 || y >= fb::kHeight || x < 0 || x >= fb::kWidth) return 0;
    return fb::pixel_index(screen.view(), static_cast<std::uint32_t>(page), y, x);
}

// Cuts a run's images to a part of its cell, row by row.
CellImage cut_image(const CellImage& image, const Box& cell, const Box& part) {
    CellImage out;
    const auto width = static_cast<std::size_t>(part.width());
    out.resize(static_cast<std::size_t>(part.height()) * width);
    std::uint8_t* to = out.data();
    for (std::int64_t y = part.top; y < part.bottom; ++y, to += width)
        std::memcpy(to, image.data() + (y - cell.top) * cell.width() + (part.left - cell.left),
                    width);
    return out;
}

}  // namespace

bool majority_match(const TextRun& run, std::span<const std::uint8_t> pixels) {
    const std::size_t n = pixels.size();
    if (run.before.size() != n || run.after.size() != n) return false;
    if (cells::begins_blank(run) && run.after == run.before) {
        std::size_t same = 0;
        for (std::size_t i = 0; i < n; ++i) same += pixels[i] == run.after[i];
        return 2 * same > n;
    }
    std::size_t glyph = 0, kept = 0, background = 0, inked = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (run.after[i] != run.before[i]) {
            ++glyph;
            kept += pixels[i] == run.after[i];
        } else {
            ++background;
            inked += pixels[i] == run.colour && run.colour != run.before[i];
        }
    }
    return glyph > 0 && 2 * kept >= glyph && (background == 0 || 2 * inked < background);
}

bool check_run(const TextRun& run, std::span<const std::uint8_t> pixels) {
    if (run.ink_width == 0 || !cells::touches_screen(run)) return false;
    if (std::ranges::equal(pixels, run.after)) return true;
    return run.dirty && majority_match(run, pixels);
}

void verify_shown(TextSurface& surface, const Framebuffer& screen) {
    settle(surface);
    PageImages images(screen);
    // A run's before-image is painted back for the older runs that read its pixels after it:
    // only a run that shares a plane byte with an older one of its page has such readers.
    thread_local std::vector<char> overlaps;
    overlaps.assign(surface.shown.size(), 0);
    for (std::size_t i = 0; i < surface.shown.size(); ++i) {
        const TextRun& run = surface.shown[i];
        if (run.ink_width != 0 && cells::touches_screen(run))
            overlaps[i] = images.mark_working(run) ? 1 : 0;
    }
    for (const TextRun& run : surface.drawn)
        if (run.dirty) images.mark_pristine(run);
    images.convert();
    Bytes pixels;
    std::vector<bool> failed(surface.shown.size(), false);
    bool any_failed = false;
    constexpr std::size_t kAhead = 8;  // runs whose images are fetched ahead of their test
    for (std::size_t i = surface.shown.size(); i-- > 0;) {
        const TextRun& run = surface.shown[i];
        if (i >= kAhead) __builtin_prefetch(surface.shown[i - kAhead].after.data());
        if (run.ink_width == 0 || !cells::touches_screen(run)) {
            failed[i] = any_failed = true;
            continue;
        }
        const cells::Window window = images.working(run);
        if (!cells::window_matches(window, run, pixels))
            failed[i] = any_failed = true;
        else if (overlaps[i])
            cells::paint_before(window, run);
    }
    if (any_failed) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < surface.shown.size(); ++i)
            if (!failed[i]) {
                if (kept != i) surface.shown[kept] = std::move(surface.shown[i]);
                ++kept;
            }
        surface.shown.resize(kept);
    }
    std::erase_if(surface.drawn, [&](const TextRun& run) {
        if (!run.dirty) return false;
        return !cells::window_matches(images.pristine(run), run, pixels);
    });
    cells::recount(surface);
}

namespace {

// The surface and the on-screen part of a fill's rectangle: none when the fill can change no
// run, or when it was strict, left the screen and so took every run with it.
struct FillTarget {
    TextSurface* surface;
    Box rect;

    bool hits(const TextRun& run, std::uint64_t page) const {
        return cells::on_page(run, page) && cells::meets(run, rect);
    }
    // Most fills meet no run: they then leave the lists and their totals as they are.
    bool hits_any(std::uint64_t page) const {
        const auto hit = [&](const TextRun& run) { return hits(run, page); };
        return std::ranges::any_of(surface->drawn, hit) || std::ranges::any_of(surface->shown, hit);
    }
};

std::optional<FillTarget> fill_target(Framebuffer& screen, bool strict, std::int64_t y,
                                      std::int64_t x, std::int64_t height, std::int64_t width) {
    TextSurface* surface = cells::update_target(screen);
    if (!surface || height <= 0 || width <= 0) return std::nullopt;
    const Box rect = cells::box(y, x, height, width);
    if (strict_outside(*surface, strict, rect)) return std::nullopt;
    const Box on = cells::intersect(rect, cells::kScreen);
    if (on.empty()) return std::nullopt;
    return FillTarget{surface, on};
}

}  // namespace

void erase_rect(Framebuffer& screen, bool strict, std::uint64_t page, std::int64_t y,
                std::int64_t x, std::int64_t height, std::int64_t width) {
    const auto target = fill_target(screen, strict, y, x, height, width);
    if (!target || !target->hits_any(page)) return;
    for_both(*target->surface, [&](TextRun& run) {
        if (target->hits(run, page)) keep_upper_rows(run, target->rect);
    });
    erase_both(*target->surface, [&](const TextRun& run) { return target->hits(run, page); });
}

bool erase_meets_text(Framebuffer& screen, std::uint64_t page, std::int64_t y, std::int64_t x,
                      std::int64_t height, std::int64_t width) {
    const auto target = fill_target(screen, false, y, x, height, width);
    return target && target->hits_any(page);
}

void erase_small_rect(Framebuffer& screen, bool strict, std::uint64_t page, std::int64_t y,
                      std::int64_t x, std::int64_t height, std::int64_t width) {
    const auto target = fill_target(screen, strict, y, x, height, width);
    if (!target) return;
    for_both(*target->surface, [&](TextRun& run) {
        if (target->hits(run, page)) run.dirty = true;
    });
    erase_both(*target->surface, [&](const TextRun& run) {
        return target->hits(run, page) && run.after == run.before && !cells::begins_blank(run);
    });
}

void xor_rect(Framebuffer& screen, std::uint64_t page, std::int64_t y, std::int64_t x,
              std::int64_t height, std::int64_t width, std::uint8_t colour, bool dither) {
    TextSurface* surface = cells::update_target(screen);
    if (!surface || height <= 0 || width <= 0) return;
    const Box rect = cells::box(y, x, height, width);
    const Box filled = cells::intersect(rect, cells::kScreen);
    auto fill = [&](std::int64_t py, std::int64_t px) -> std::uint8_t {
        if (py < filled.top || py >= filled.bottom || px < filled.left || px >= filled.right)
            return 0;
        if (colour > 15 && dither && ((px + py) & 1)) return colour >> 4;
        return colour & 15;
    };
    for_both(*surface, [&](TextRun& run) {
        if (!cells::on_page(run, page) || !cells::intersects(cells::cell(run), rect)) return;
        if (run.before.empty() || run.after.empty() || !cells::full_images(run)) return;
        std::optional<std::uint8_t> common;
        bool uneven = false, inside = false;
        for (std::int64_t r = 0; r < run.height; ++r) {
            for (std::int64_t c = 0; c < run.width; ++c) {
                const std::int64_t py = run.y + r, px = run.x + c;
                const std::uint8_t v = fill(py, px);
                const auto i = static_cast<std::size_t>(r * run.width + c);
                if (run.after[i] != run.before[i]) {
                    if (!common)
                        common = v;
                    else if (*common != v)
                        uneven = true;
                    inside = inside || (py >= filled.top && py < filled.bottom &&
                                        px >= filled.left && px < filled.right);
                }
                run.after[i] ^= v;
                run.before[i] ^= v;
            }
        }
        if (uneven) {
            run.ink_width = 0;
            return;
        }
        const std::int64_t glyph_top = run.y + (run.lowered ? 2 : 0);
        std::uint8_t e = 0;
        if (inside)
            e = *common;
        else if (glyph_top >= rect.top && glyph_top < rect.bottom)
            e = colour & 15;
        run.colour ^= e;
        if (run.shadow) *run.shadow ^= e;
    });
    erase_both(*surface, [](const TextRun& run) { return run.ink_width == 0; });
}

void copy_rect(Framebuffer& screen, bool strict, std::uint64_t src_page, std::int64_t src_y,
               std::int64_t src_x, std::int64_t height, std::int64_t width, std::uint64_t dst_page,
               std::int64_t dst_y, std::int64_t dst_x) {
    // Read before the handout below: a copy right after a capture needs no check of its own.
    const bool checked = screen.text.checked_at(screen.planes.identity(), screen.planes.clock());
    TextSurface* surface = cells::update_target(screen, true);
    if (!surface || height <= 0 || width <= 0 || surface->full) return;
    const Box target = cells::box(dst_y, dst_x, height, width);
    if (strict && leaves_screen(target)) return;
    if (!checked) verify_shown(*surface, screen);

    const Box source = cells::box(src_y, src_x, height, width);
    const std::int64_t dy = dst_y - src_y, dx = dst_x - src_x;
    // The pixel that the target page will show at (y, x) once the copy is done.
    auto shown_after_copy = [&](std::int64_t y, std::int64_t x) {
        if (y >= target.top && y < target.bottom && x >= target.left && x < target.right)
            return screen_pixel(screen, src_page, y - dy, x - dx);
        return screen_pixel(screen, dst_page, y, x);
    };
    auto survives_whole = [&](const TextRun& moved) {
        if (!cells::full_images(moved)) return false;
        for (std::int64_t r = 0; r < moved.height; ++r)
            for (std::int64_t c = 0; c < moved.width; ++c)
                if (shown_after_copy(moved.y + r, moved.x + c) !=
                    moved.after[static_cast<std::size_t>(r * moved.width + c)])
                    return false;
        return true;
    };

    std::vector<TextRun> copies;
    std::uint64_t cost = 0;
    for (const TextRun& run : surface->shown) {
        const Box cell = cells::cell(run);
        if (!cells::on_page(run, src_page) || !cells::intersects(cell, source)) continue;
        TextRun moved = run;
        moved.x = cells::sat_add(run.x, dx);
        moved.y = cells::sat_add(run.y, dy);
        moved.page = dst_page & 7;
        const bool wholly_inside = cells::intersect(cell, source).height() == cell.height() &&
                                   cells::intersect(cell, source).width() == cell.width();
        if (!wholly_inside && !survives_whole(moved)) {
            const Box moved_cell = cells::cell(moved);
            const Box overlap = cells::intersect(moved_cell, target);
            if (moved.ink_width == 0 || !cells::full_images(moved) ||
                !cells::touches_screen(moved) || overlap.empty())
                continue;
            moved.before = cut_image(moved.before, moved_cell, overlap);
            moved.after = cut_image(moved.after, moved_cell, overlap);
            if (moved.before == moved.after) continue;
            moved.x = overlap.left;
            moved.y = overlap.top;
            moved.width = static_cast<std::uint16_t>(overlap.width());
            moved.height = static_cast<std::uint8_t>(overlap.height());
            moved.ink_width =
                static_cast<std::uint8_t>(std::min<std::int64_t>(overlap.width(), 255));
        }
        cost += run_cost(moved);
        copies.push_back(std::move(moved));
    }

    if (surface->shown.size() + copies.size() > kMaxRuns ||
        surface->drawn_bytes + surface->shown_bytes + cost > kMaxBytes) {
        cells::clear(*surface);
        surface->full = true;
        return;
    }
    erase_both(*surface, [&](const TextRun& run) {
        return cells::on_page(run, dst_page) && cells::intersects(cells::cell(run), target);
    });
    for (TextRun& copy : copies) surface->shown.push_back(std::move(copy));
    cells::recount(*surface);
}

void erase_span(Framebuffer& screen, std::uint32_t start, std::uint64_t length) {
    TextSurface* surface = cells::update_target(screen);
    length = std::min<std::uint64_t>(length, fb::kPlaneBytes);
    if (!surface || length == 0) return;
    start &= 0xFFFF;
    auto written = [&](const TextRun& run) {
        if (run.ink_width == 0 || !cells::touches_screen(run)) return false;
        const Box on = cells::intersect(cells::cell(run), cells::kScreen);
        if (on.empty()) return false;
        const std::int64_t first = on.left / 8, count = (on.right - 1) / 8 - first + 1;
        for (std::int64_t row = on.top; row < on.bottom; ++row) {
            const std::uint32_t a = fb::address(static_cast<std::uint32_t>(run.page), row, 0) +
                                    static_cast<std::uint32_t>(first);
            // The row's bytes [a, a + count) meet the span, which may wrap past 65,535.
            const std::uint64_t d = (a - start) & 0xFFFF;
            if (d < length || d + static_cast<std::uint64_t>(count) > fb::kPlaneBytes) return true;
        }
        return false;
    };
    erase_both(*surface, written);
}

}  // namespace engine::textlog
