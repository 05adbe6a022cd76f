#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/fonts/font_menu.h"
#include "app/pipeline/text.h"
#include "app/pipeline/text_math.h"
#include "tests/kit/ttf.h"

namespace {

using app::FontRef;
using app::SavedFont;
using app::text::cached_glyph;
using app::text::Glyph;
using app::text::glyph_cache_stats;

FontRef face(std::uint8_t n) {
    FontRef f = app::font_menu::load_font(SavedFont{SavedFont::Builtin{n}});
    if (!f) throw std::runtime_error("built-in face missing");
    return f;
}

// The ink box of a glyph: columns and rows with non-zero coverage.
struct Ink {
    std::int64_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};
Ink ink_of(const Glyph& g) {
    Ink ink;
    for (const auto& s : g.spans) {
        ink.left = std::min(ink.left, s.start);
        ink.right = std::max(ink.right, s.end - 1);
        ink.top = std::min(ink.top, s.row);
        ink.bottom = std::max(ink.bottom, s.row);
    }
    return ink;
}

// Sizes reach the integers saturated: NaN is 0, and below zero is 0 for the unsigned form.
TEST(TextMath, FloatsToIntegersSaturate) {
    namespace m = app::text::math;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t kUMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        float v;
        std::int64_t i;
        std::uint64_t u;
    } cases[] = {
        {kNaN, 0, 0},         {-kInf, kMin, 0},
        {-1e30f, kMin, 0},    {-1.5f, -1, 0},
        {-0.5f, 0, 0},        {0.0f, 0, 0},
        {2.9f, 2, 2},         {0x1p63f, kMax, std::uint64_t{1} << 63},
        {2e19f, kMax, kUMax}, {kInf, kMax, kUMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m::sat_i64(c.v), c.i) << c.v;
        EXPECT_EQ(m::sat_u64(c.v), c.u) << c.v;
    }
}

TEST(GlyphCache, SpansListTheRunsOfCoverage) {
    const FontRef f = face(1);
    for (char32_t ch : {U'H', U'g', U'W', U'0'}) {
        const auto g = cached_glyph(*f, 20, 36, ch, false);
        EXPECT_EQ(g->pad, 5u);
        EXPECT_EQ(g->stride, 30u);
        ASSERT_EQ(g->coverage.size(), 30u * 36u);
        ASSERT_FALSE(g->spans.empty());
        // Every non-zero byte lies in exactly one span, and spans are maximal.
        std::size_t covered = 0;
        for (const auto& s : g->spans) {
            const auto* row = g->coverage.data() + s.row * 30;
            for (auto k = s.start; k < s.end; ++k) EXPECT_NE(row[k], 0);
            if (s.start > 0) {
                EXPECT_EQ(row[s.start - 1], 0);
            }
            if (s.end < 30) {
                EXPECT_EQ(row[s.end], 0);
            }
            covered += static_cast<std::size_t>(s.end - s.start);
        }
        EXPECT_EQ(covered, static_cast<std::size_t>(std::count_if(
                               g->coverage.begin(), g->coverage.end(), [](auto v) { return v; })));
        // The capital's baseline sits at three quarters of the cell: 27 rows.
        if (ch == U'H') {
            EXPECT_EQ(ink_of(*g).bottom, 26);
        }
    }
    // Asked again, the same glyph comes back from the cache.
    EXPECT_EQ(cached_glyph(*f, 20, 36, U'H', false), cached_glyph(*f, 20, 36, U'H', false));
}

TEST(GlyphCache, ACellOneWide) {
    const auto g = cached_glyph(*face(1), 1, 20, U'I', true);
    EXPECT_EQ(g->pad, 0u);
    EXPECT_EQ(g->stride, 1u);
    EXPECT_EQ(g->coverage.size(), 20u);
    ASSERT_FALSE(g->spans.empty());
    for (const auto& s : g->spans) {
        EXPECT_EQ(s.start, 0);
        EXPECT_EQ(s.end, 1);
    }
}

TEST(GlyphCache, BoldSpreadsByTheCellHeight) {
    // floor(h / 24) at least 1: one column at 23 rows, two at 48. The ink of every row grows
    // by exactly the spread.
    const FontRef f = face(1);
    for (auto [h, spread] : {std::pair{23, 1}, std::pair{48, 2}}) {
        const auto plain = cached_glyph(*f, 40, h, U'l', false);
        const auto bold = cached_glyph(*f, 40, h, U'l', true);
        const Ink a = ink_of(*plain), b = ink_of(*bold);
        EXPECT_EQ((b.right - b.left) - (a.right - a.left), spread) << h;
        EXPECT_EQ(b.top, a.top) << h;
        EXPECT_EQ(b.bottom, a.bottom) << h;
    }
}

TEST(GlyphCache, AGlyphWiderThanItsCellIsShrunk) {
    // The pixel size falls so that the bitmap's width is the cell's: the letter gets shorter.
    const FontRef f = face(1);
    const Ink wide = ink_of(*cached_glyph(*f, 40, 40, U'W', false));
    const Ink narrow = ink_of(*cached_glyph(*f, 6, 40, U'W', false));
    EXPECT_LT(narrow.bottom - narrow.top, (wide.bottom - wide.top) / 2);
    EXPECT_GE(narrow.left, 1);  // pad 1: the ink stays in the cell's own columns
    EXPECT_LE(narrow.right, 6);
    EXPECT_EQ(narrow.bottom, wide.bottom);  // on the same baseline
}

TEST(GlyphCache, The2049thGlyphEmptiesTheCache) {
    kit::ttf::on_fresh_thread([] {
        const FontRef f = face(1);
        const auto first = cached_glyph(*f, 1, 2, U'H', false);
        for (std::uint64_t w = 2; w <= 2048; ++w) cached_glyph(*f, w, 2, U'H', false);
        EXPECT_EQ(glyph_cache_stats().entries, 2048u);
        EXPECT_EQ(cached_glyph(*f, 1, 2, U'H', false), first);  // still held

        const auto last = cached_glyph(*f, 1, 3, U'H', false);
        EXPECT_EQ(glyph_cache_stats().entries, 1u);
        EXPECT_EQ(glyph_cache_stats().bytes, last->coverage.size() + 24 * last->spans.size());
        const auto again = cached_glyph(*f, 1, 2, U'H', false);
        EXPECT_NE(again, first);  // built anew
        EXPECT_EQ(again->coverage, first->coverage);
        EXPECT_EQ(glyph_cache_stats().entries, 2u);
    });
}

TEST(GlyphCache, ByteLimit) {
    kit::ttf::on_fresh_thread([] {
        const FontRef f = face(1);
        // 3,072 x 3,000 bytes each: the second passes 16 MiB together with the first.
        const auto a = cached_glyph(*f, 2048, 3000, U'H', false);
        EXPECT_EQ(glyph_cache_stats().entries, 1u);
        const auto b = cached_glyph(*f, 2048, 3000, U'I', false);
        EXPECT_EQ(glyph_cache_stats().entries, 1u);
        EXPECT_EQ(glyph_cache_stats().bytes, b->coverage.size() + 24 * b->spans.size());
        // A glyph over 16 MiB on its own is handed out but not kept.
        const auto huge = cached_glyph(*f, 2048, 5462, U'H', false);
        EXPECT_GT(huge->coverage.size(), app::text::kMaxGlyphBytes);
        EXPECT_EQ(glyph_cache_stats().entries, 0u);
        EXPECT_NE(cached_glyph(*f, 2048, 5462, U'H', false), huge);
    });
}

TEST(GlyphCache, NothingToRenderGivesABlankGlyph) {
    // The kit font's space has no outline: an empty bitmap. A cell 0 rows high holds nothing.
    const FontRef f = app::font_menu::parse_font(kit::ttf::build(kit::ttf::small_font()));
    ASSERT_TRUE(f);
    const auto g = cached_glyph(*f, 10, 20, U' ', false);
    EXPECT_TRUE(g->spans.empty());
    EXPECT_EQ(g->coverage, engine::Bytes(14u * 20u, 0));
    EXPECT_TRUE(cached_glyph(*f, 10, 0, U'H', true)->spans.empty());
    // A character the font lacks is drawn as glyph 0, the missing-glyph box.
    EXPECT_FALSE(cached_glyph(*f, 10, 20, U'Q', false)->spans.empty());
}

}  // namespace
