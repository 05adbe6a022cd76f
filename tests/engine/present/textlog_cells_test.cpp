// The fast paths of the text log's cell access against the plain ones they stand beside, on
// the same inputs: row reads of the planes against per-pixel reads, in-place cell matching
// against matching a copied-out cell, the edge test for cells against intersecting boxes, and
// the run byte lists against Bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/textlog.h"
#include "engine/present/textlog_cells.h"

namespace {

namespace fb = engine::fb;
namespace textlog = engine::textlog;
namespace cells = engine::textlog::cells;
using engine::Bytes;

fb::Framebuffer noisy_screen() {
    fb::Framebuffer screen = fb::new_screen();
    std::uint32_t x = 0x5EED;
    for (auto& b : screen.planes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return screen;
}

// The rectangle read one pixel at a time, 0 off screen: what the row reads must give.
Bytes per_pixel(const fb::Framebuffer& screen, std::uint32_t page, cells::Box b) {
    Bytes out;
    for (std::int64_t y = b.top; y < b.bottom; ++y)
        for (std::int64_t x = b.left; x < b.right; ++x)
            out.push_back(y < 0 || y >= fb::kHeight || x < 0 || x >= fb::kWidth
                              ? 0
                              : fb::pixel_index(screen.view(), page, y, x));
    return out;
}

TEST(TextLogCells, RowReadsMatchPixelReads) {
    const fb::Framebuffer screen = noisy_screen();
    struct Case {
        std::uint32_t page;
        std::int64_t y, x, height, width;
    };
    const Case cases[] = {
        {0, 10, 16, 8, 8},    // one whole plane byte a row
        {7, 192, 312, 8, 8},  // the last byte of the last page's window
        {1, 50, 13, 10, 9},   // unaligned, odd width
        {2, 0, 0, 15, 17},    // more than two bytes a row
        {3, -3, -5, 8, 8},    // partly above and left of the screen
        {4, 196, 316, 8, 8},  // partly below and right of it
        {5, 100, 320, 8, 8},  // wholly off screen
        {6, 7, 5, 3, 2},      // inside one byte
        {0, 0, 0, 200, 320},  // the whole page
    };
    for (const Case& c : cases) {
        const cells::Box b = cells::box(c.y, c.x, c.height, c.width);
        Bytes rows(static_cast<std::size_t>(c.height * c.width), 0xEE);
        cells::read_box(screen, c.page, b, rows.data());
        EXPECT_EQ(rows, per_pixel(screen, c.page, b)) << c.page << " " << c.y << " " << c.x;
        const textlog::CellImage cell = cells::read_cell(screen, c.page, b);
        EXPECT_EQ(cell, per_pixel(screen, c.page, b)) << c.y << " " << c.x;
    }
    // Whole-page conversion agrees with the pixel reads too.
    for (unsigned page = 0; page < fb::kPages; ++page)
        EXPECT_EQ(fb::planar_to_indexed(screen, page), per_pixel(screen, page, cells::kScreen));
}

// A run over a window of indices, with its `after` taken from the window (so it matches) and
// then edited by the case.
struct MatchCase {
    const char* name;
    std::int64_t y, x;
    std::uint16_t width;
    std::uint8_t height;
    bool dirty;
    void (*edit)(textlog::TextRun&, Bytes& window);
};

TEST(TextLogCells, InPlaceMatchAgreesWithCopiedCell) {
    // A 40 x 24 window at (10, 20) of a page, filled with a pattern.
    const cells::Box box = cells::box(10, 20, 24, 40);
    const MatchCase cases[] = {
        {"equal, 8 wide", 12, 24, 8, 8, false, [](textlog::TextRun&, Bytes&) {}},
        {"equal, 9 wide", 12, 24, 9, 10, false, [](textlog::TextRun&, Bytes&) {}},
        {"equal, 17 wide", 12, 24, 17, 8, false, [](textlog::TextRun&, Bytes&) {}},
        {"equal, 5 wide", 12, 24, 5, 8, false, [](textlog::TextRun&, Bytes&) {}},
        {"one pixel off, first row", 12, 24, 8, 8, false,
         [](textlog::TextRun& r, Bytes&) { r.after[3] ^= 1; }},
        {"one pixel off, last byte of a 9-wide row", 12, 24, 9, 8, false,
         [](textlog::TextRun& r, Bytes&) { r.after[9 * 5 + 8] ^= 1; }},
        {"dirty, glyph mostly kept", 12, 24, 8, 8, true,
         [](textlog::TextRun& r, Bytes&) {
             for (std::size_t i = 0; i < 64; ++i)
                 r.before[i] = static_cast<std::uint8_t>(r.after[i] ^ 1);
             r.after[0] ^= 2;
         }},
        {"dirty, glyph lost", 12, 24, 8, 8, true,
         [](textlog::TextRun& r, Bytes&) {
             for (std::size_t i = 0; i < 64; ++i) {
                 r.before[i] = static_cast<std::uint8_t>(r.after[i] ^ 1);
                 r.after[i] ^= 2;
             }
         }},
        {"partly outside the window", 30, 56, 8, 8, false, [](textlog::TextRun&, Bytes&) {}},
        {"after of another shape", 12, 24, 8, 8, false,
         [](textlog::TextRun& r, Bytes&) { r.after.pop_back(); }},
        {"no longer legible", 12, 24, 8, 8, false,
         [](textlog::TextRun& r, Bytes&) { r.ink_width = 0; }},
        {"empty cell", 12, 24, 0, 8, false, [](textlog::TextRun&, Bytes&) {}},
        {"off screen", 12, 400, 8, 8, false, [](textlog::TextRun&, Bytes&) {}},
    };
    for (const MatchCase& c : cases) {
        Bytes pixels(static_cast<std::size_t>(box.height() * box.width()));
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 40) % 16);
        textlog::TextRun run;
        run.y = c.y;
        run.x = c.x;
        run.width = c.width;
        run.height = c.height;
        run.ink_width = 8;
        run.dirty = c.dirty;
        run.text = {65};
        const cells::Window window{pixels.data(), box};
        run.after = cells::cell_pixels(window, run);
        run.before = run.after;
        for (std::size_t i = 0; i < run.before.size(); i += 3) run.before[i] ^= 4;
        c.edit(run, pixels);

        Bytes scratch;
        const bool fast = cells::window_matches(window, run, scratch);
        const bool plain = textlog::check_run(run, cells::cell_pixels(window, run));
        EXPECT_EQ(fast, plain) << c.name;
    }
}

TEST(TextLogCells, RowCopiesAndComparesMatchByteLoops) {
    for (std::size_t n = 0; n <= 24; ++n) {
        Bytes from(n), to(n, 0xAA);
        for (std::size_t i = 0; i < n; ++i) from[i] = static_cast<std::uint8_t>(i * 5 + 1);
        cells::copy_row(to.data(), from.data(), n);
        EXPECT_EQ(to, from) << n;
        EXPECT_TRUE(cells::same_row(to.data(), from.data(), n)) << n;
        for (std::size_t i = 0; i < n; ++i) {
            Bytes other = from;
            other[i] ^= 0x10;
            EXPECT_FALSE(cells::same_row(other.data(), from.data(), n)) << n << " at " << i;
        }
    }
}

// meets(run, b) answers as intersects(cell(run), b), at the saturating ends of the coordinates
// and for empty cells and boxes too.
TEST(TextLogCells, MeetsAgreesWithBoxIntersection) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Cell {
        std::int64_t y, x;
        std::uint16_t width;
        std::uint8_t height;
    };
    const Cell runs[] = {
        {10, 16, 8, 8},
        {10, 24, 8, 8},
        {10, 8, 9, 10},
        {0, 0, 0, 8},
        {0, 0, 8, 0},
        {-4, -4, 8, 8},
        {kMax - 3, 0, 8, 8},
        {0, kMax - 3, 8, 8},
        {kMax, 0, 8, 8},
        {0, kMax, 8, 8},
        {kMin, kMin, 65535, 255},
        {18, 16, 8, 8},
        {2, 16, 8, 8},
        {kMax - 1, kMax - 1, 1, 1},
    };
    const cells::Box boxes[] = {
        cells::box(10, 16, 8, 8),
        cells::box(10, 20, 8, 8),
        cells::box(17, 23, 1, 1),
        cells::box(0, 0, 0, 0),
        cells::box(5, 5, 0, 4),
        cells::box(0, 0, 200, 320),
        cells::box(kMax - 2, 0, 8, 8),
        cells::box(0, kMax - 2, 8, 8),
        cells::box(kMin, kMin, kMax, kMax),
        {kMax - 1, kMax - 1, kMax, kMax},
        {kMin, kMin, kMin + 1, kMin + 1},
        cells::box(18, 16, 1, 8),
    };
    for (const Cell& c : runs) {
        textlog::TextRun run;
        run.y = c.y;
        run.x = c.x;
        run.width = c.width;
        run.height = c.height;
        for (const cells::Box& b : boxes)
            EXPECT_EQ(cells::meets(run, b), cells::intersects(cells::cell(run), b))
                << c.y << "," << c.x << " " << int{c.height} << "x" << c.width << " against "
                << b.top << "," << b.left << " .. " << b.bottom << "," << b.right;
    }
}

// The run byte lists behave as Bytes do, inline, in cached blocks and in larger blocks.
TEST(TextLogCells, RunByteListsActAsBytes) {
    for (const std::size_t n : {0u, 1u, 8u, 9u, 63u, 64u, 65u, 200u}) {
        Bytes model(n);
        for (std::size_t i = 0; i < n; ++i) model[i] = static_cast<std::uint8_t>(i + 3);
        const textlog::SmallBytes<8> text(model);
        const textlog::CellImage image(model);
        EXPECT_EQ(text, model) << n;
        EXPECT_EQ(image, model) << n;

        textlog::CellImage copy = image;  // a copy owns its bytes
        if (n > 0) copy[0] ^= 0xFF;
        EXPECT_EQ(image, model) << n;
        textlog::CellImage moved = std::move(copy);
        EXPECT_TRUE(copy.empty()) << n;  // NOLINT: the moved-from state is part of the type
        EXPECT_EQ(moved.size(), n);
        moved = image;
        EXPECT_EQ(moved, image) << n;
        textlog::CellImage& same = moved;
        moved = std::move(same);
        EXPECT_TRUE(moved.empty()) << n;  // moved onto itself: empty, nothing leaked

        textlog::SmallBytes<8> grown = text;
        Bytes grown_model = model;
        for (int k = 0; k < 70; ++k) {
            grown.push_back(static_cast<std::uint8_t>(k));
            grown_model.push_back(static_cast<std::uint8_t>(k));
        }
        EXPECT_EQ(grown, grown_model) << n;
        grown.resize(5, 9);
        grown_model.resize(5, 9);
        EXPECT_EQ(grown, grown_model) << n;
        grown.resize(90, 7);
        grown_model.resize(90, 7);
        EXPECT_EQ(grown, grown_model) << n;
        EXPECT_EQ(grown.to_bytes(), grown_model);
        grown.clear();
        EXPECT_TRUE(grown.empty());
        EXPECT_THROW((void)grown.at(0), std::out_of_range);
    }
    // Blocks freed by one list are handed to the next, and the bytes are the new list's own.
    std::vector<textlog::CellImage> many;
    for (int k = 0; k < 100; ++k) many.emplace_back(std::size_t{64}, static_cast<std::uint8_t>(k));
    std::set<const std::uint8_t*> freed;
    for (const textlog::CellImage& image : many) freed.insert(image.data());
    ASSERT_EQ(freed.size(), many.size());
    many.clear();
    std::vector<textlog::CellImage> again;
    for (int k = 0; k < 100; ++k) again.emplace_back(std::size_t{60}, static_cast<std::uint8_t>(k));
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(again[k], Bytes(60, static_cast<std::uint8_t>(k)));
        EXPECT_TRUE(freed.contains(again[k].data())) << k;
    }
}

}  // namespace
