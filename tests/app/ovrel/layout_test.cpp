// The Ovrel page's text layout: the panel font's unit size, measuring, both wrappers, the
// content entries as display lines and placing a line on a canvas; with built-in face 1 and
// with a font choice that cannot load.

#include "app/ovrel/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using app::SavedFont;
using app::ovrel::PageFont;
using Lines = std::vector<std::string>;
namespace entry = app::ovrel::entry;

PageFont face1() {
    return PageFont::of(SavedFont{SavedFont::Builtin{1}});
}

// The name is expected to match no font file, so the result tests false, just as a default
// PageFont does.
PageFont missing() {
    return PageFont::of(SavedFont{SavedFont::File{"no-such-font-here.ttf"}});
}

// Face 1 is monospace: every character advances the same at the unit size.
float face1_advance(const PageFont& font) {
    // Both the font pointer and the metrics are dereferenced unchecked, so call this only with a
    // font that has loaded.
    return font.font()->metrics(U'a', font.unit_pixels())->advance;
}

TEST(OvrelLayoutFont, UnitSizeAndGlyphLayoutOfFace1) {
    const PageFont font = face1();
    ASSERT_TRUE(font);
    const auto m = font.font()->line_metrics();
    ASSERT_TRUE(m);
    EXPECT_GT(m->ascender, 0);
    EXPECT_LT(m->descender, 0);
    const float h = *app::ovrel::line_height_ratio(*font.font());
    // The descender is negative, so subtracting it adds the depth below the baseline: 800 and -200
    // on an em of 1000 would give a ratio of 1.0.
    EXPECT_NEAR(h, float(m->ascender - m->descender) / float(m->units_per_em), 1e-6);
    // The unit size is the pixel size at which a line is 9 high, with a floor of 1: a ratio of 1.2
    // would give 7.5.
    EXPECT_FLOAT_EQ(font.unit_pixels(), std::max(9.0f / h, 1.0f));
    // A monospace face has no kern table.
    const auto a = font.font()->glyph_index(U'A'), v = font.font()->glyph_index(U'V');
    EXPECT_EQ(font.font()->kerning(a, v), 0);

    const auto layout = app::ovrel::layout_glyphs(*font.font(), "AVé", 20.0f);
    const float adv = font.font()->metrics(U'A', 20.0f)->advance;
    ASSERT_EQ(layout.glyphs.size(), 3u);
    EXPECT_EQ(layout.glyphs[1].ch, U'V');
    EXPECT_EQ(layout.glyphs[2].ch, U'é');
    // With no kerning, positions are plain multiples of the advance. The text is four bytes in
    // UTF-8 but three glyphs, so bytes must not be counted as characters.
    EXPECT_FLOAT_EQ(layout.glyphs[1].x, adv);
    EXPECT_FLOAT_EQ(layout.width, 3 * adv);
    EXPECT_TRUE(app::ovrel::layout_glyphs(*font.font(), "", 20.0f).glyphs.empty());
    EXPECT_EQ(app::ovrel::layout_glyphs(*font.font(), "", 20.0f).width, 0.0f);

    const float unit = face1_advance(font);
    // Rounding is done once, on the whole width. At an advance of 4.4 the seven letters would give
    // 31, where rounding each letter first would give 28.
    EXPECT_EQ(app::ovrel::measure_text("Journal", font), std::lround(7 * unit));
    EXPECT_EQ(app::ovrel::measure_text("", font), 0);
}

TEST(OvrelLayoutFont, WithoutAFontNothingMeasuresAndWrappingTakesSixUnits) {
    for (const PageFont& font : {missing(), PageFont()}) {
        EXPECT_FALSE(font);
        EXPECT_EQ(font.unit_pixels(), app::ovrel::kFallbackUnitPixels);
        // No font gives an empty result, which is distinct from the 0 measured for an empty text
        // with a loaded font.
        EXPECT_FALSE(app::ovrel::measure_text("Bug", font));
        const std::string long_text(120, 'x');
        // At six units a character, 312 units hold 52, so 120 characters split as 52, 52 and 16.
        const Lines lines = app::ovrel::wrap_to_width(long_text, 312, font);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].size(), 52u);
        EXPECT_EQ(lines[2].size(), 16u);
        // A negative width still takes one character a line, so wrapping always advances; the
        // blank is dropped at the break.
        EXPECT_EQ(app::ovrel::wrap_to_width("ab cd", -40, font), (Lines{"a", "b", "c", "d"}));
    }
}

TEST(OvrelLayoutFont, RoundingIsHalfAwayNaNZeroAndSaturated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last two values lie outside the 32-bit range, where a bare conversion from float would
    // be undefined, so they must be clamped to the limits.
    const std::pair<float, std::int32_t> cases[] = {
        {2.5f, 3}, {2.49f, 2}, {-2.5f, -3}, {nan, 0}, {3e9f, 2147483647}, {-3e9f, -2147483648}};
    for (const auto& [in, out] : cases) EXPECT_EQ(app::ovrel::round_units(in), out) << in;
}

TEST(OvrelWrapToWidth, PiecesParagraphsAndTheGreedyFill) {
    const PageFont font = face1();
    const float unit = face1_advance(font);
    // The most characters that measure at most the width and stay within width / 3.
    const auto fit = [&](std::int32_t width) {
        // Starting at 1 keeps the result usable as a divisor below, even when a single character
        // is too wide. For width 10 the cap is 10 / 3 = 3, however narrow the face.
        std::size_t k = 1;
        while (k + 1 <= std::size_t(std::max(width / 3, 1)) && std::lround((k + 1) * unit) <= width)
            ++k;
        return k;
    };
    // A word wider than the width is cut into pieces, each on a line of its own.
    const std::size_t k = fit(10);
    const Lines cut = app::ovrel::wrap_to_width("abcdefg", 10, font);
    // This is 7 / k rounded up: k = 3 gives three pieces of 3, 3 and 1. Only the last may be
    // short, so the loop below leaves it out.
    ASSERT_EQ(cut.size(), (7 + k - 1) / k);
    for (std::size_t i = 0; i + 1 < cut.size(); ++i) EXPECT_EQ(cut[i].size(), k);
    // A single character wider than the width still forms a line.
    EXPECT_EQ(app::ovrel::wrap_to_width("ab", 1, font), (Lines{"a", "b"}));
    // Empty and blank paragraphs give one empty line each; an empty text exactly one.
    EXPECT_EQ(app::ovrel::wrap_to_width("a\n\n   \nb", 312, font), (Lines{"a", "", "", "b"}));
    EXPECT_EQ(app::ovrel::wrap_to_width("", 312, font), (Lines{""}));
    // Markdown marks go and runs of blanks become one.
    EXPECT_EQ(app::ovrel::wrap_to_width("## Two   *words*", 312, font), (Lines{"Two words"}));

    std::string text;
    for (int i = 0; i < 60; ++i) text += (i % 3 ? "word " : "longerword ");
    const Lines lines = app::ovrel::wrap_to_width(text, 100, font);
    // The text has about 420 characters and width / 3 caps a line at 33, so more than five lines
    // are certain.
    ASSERT_GT(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(*app::ovrel::measure_text(lines[i], font), 100) << lines[i];
        if (i + 1 == lines.size()) break;
        // If the following line is a single word, find returns npos and substr takes all of it.
        // The last line has no successor, hence the break before this.
        const std::string next = lines[i] + " " + lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(*app::ovrel::measure_text(next, font), 100) << "the next word fitted: " << next;
    }
}

TEST(OvrelWrapChars, BlanksOnlyAndScalarCounts) {
    // The accented case is nine bytes but five characters, so it fits a limit of 5 whole. A tab
    // counts as a character and is no place to break, and a limit of 0 acts as 1.
    const struct {
        std::string text;
        std::size_t max;
        Lines lines;
    } cases[] = {
        {"abcde fghij", 5, {"abcde", "fghij"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"", 5, {""}},
        {"a   b", 3, {"a b"}},
        {"a\tb c", 3, {"a\tb", "c"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9", 5, {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9"}},
        {"ab cd", 0, {"a", "b", "c", "d"}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ovrel::wrap_chars(c.text, c.max), c.lines) << c.text;
}

TEST(OvrelLayoutEntries, EachKindAsDisplayLines) {
    using app::ovrel::PageTextLine;
    const std::string value(40, 'v');  // wraps at 35 characters without a font
    const std::vector<app::ovrel::PageEntry> entries = {
        entry::Blank{},
        entry::Heading{"Attributes"},
        entry::Name{"Ann", 18},
        entry::Text{"plain text"},
        entry::Pair{"Strength:", value},
        entry::Pair{"A label far longer than twenty-two", "x"},
    };
    // Fields are text, x and colour. A pair's label and first value piece share one line, parted
    // by a newline; the other five characters of the value follow at x 106. The long label keeps
    // 18 characters, since adding " than" would make 23, and the rest of it is dropped.
    const std::vector<PageTextLine> expected = {
        {"", 4, 0},
        {"Attributes", 4, 64},
        {"Ann", 4, 66},
        {"plain text", 4, 0},
        {"Strength:\n" + value.substr(0, 35), 4, 0},
        {value.substr(35), 106, 0},
        {"A label far longer\nx", 4, 0},
    };
    EXPECT_EQ(app::ovrel::layout_entries(entries, PageFont()), expected);
}

TEST(OvrelPutTextLine, CellsColoursAndLimits) {
    auto canvas = app::panels::new_canvas(320, 250);
    canvas.text.page = 5;
    canvas.pixels[1 * 320 + 317] = 9;  // row 1, column 317
    // The cell starts two rows above the canvas, so its first two rows have no pixels beneath them
    // and are expected as 0.
    app::ovrel::put_text_line(canvas, "ab", 316, -2, 8);
    ASSERT_EQ(canvas.text.drawn.size(), 1u) << "316 + 3 fits 320, 319 + 3 does not";
    ASSERT_EQ(canvas.text.shown, canvas.text.drawn);
    const auto& run = canvas.text.drawn[0];
    EXPECT_EQ(run.text.size(), 1u);
    EXPECT_EQ(run.text.data()[0], 'a');
    EXPECT_EQ(run.x, 316);
    EXPECT_EQ(run.y, -2);
    // Colour 8 is recorded as 136, that is 8 + 128, while the 72 used further down is recorded
    // unchanged.
    EXPECT_EQ(run.colour, 136);
    EXPECT_EQ(run.page, 5u);
    EXPECT_EQ(run.width, 3);
    EXPECT_EQ(run.ink_width, 3);
    EXPECT_EQ(run.height, 8);
    EXPECT_FALSE(run.dirty);
    std::vector<std::uint8_t> cells(24, 0);
    cells[3 * 3 + 1] = 9;  // the cell's row 3 (canvas row 1), column 1 (canvas column 317)
    EXPECT_EQ(std::vector<std::uint8_t>(run.before.begin(), run.before.end()), cells);
    // The two copies match, so the letter's own ink is not part of what the run records.
    EXPECT_EQ(run.after, run.before);

    // A width of 8192 has room for 2730 cells of 3 units, so all 2000 characters would fit; the
    // 1024 runs come from a limit on their number, not from the canvas edge.
    auto wide = app::panels::new_canvas(8192, 10);
    app::ovrel::put_text_line(wide, std::string(2000, '\xB3'), 0, 0, 72);
    ASSERT_EQ(wide.text.drawn.size(), 1024u);
    EXPECT_EQ(wide.text.drawn[1023].x, 3 * 1023);
    EXPECT_EQ(wide.text.drawn[0].colour, 72);
    EXPECT_EQ(wide.text.drawn[0].text.data()[0], 0xB3) << "bytes are placed as they are";
}

}  // namespace
