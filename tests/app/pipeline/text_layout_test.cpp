#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/pipeline/text.h"
#include "tests/kit/text_cells.h"

// Expected values are worked out from the layout rules for a 320 x 200 source shown at
// 1280 x 800: sx = sy = 4 and iy = 4. Cells are 8 x 8 with advance 8 and ink in rows 0..6
// unless a case says otherwise, over background 0.

namespace pipeline_text_layout_test {

namespace {

using app::text::layout_lines;
using app::text::TextLine;
using engine::textlog::TextRun;
using kit::CellPlan;

constexpr std::uint64_t kW = 320, kH = 200;

std::vector<std::uint8_t> picture(std::uint8_t colour = 0) {
    return std::vector<std::uint8_t>(kW * kH, colour);
}

// Fills source rows [top, bottom) across the whole width.
void fill_rows(std::vector<std::uint8_t>& pic, int top, int bottom, std::uint8_t colour) {
    for (int y = top; y < bottom; ++y)
        for (std::uint64_t x = 0; x < kW; ++x) pic[static_cast<std::uint64_t>(y) * kW + x] = colour;
}

std::vector<TextLine> lay(const std::vector<TextRun>& cells, const std::vector<std::uint8_t>& pic,
                          float s = 4, std::uint64_t iy = 4) {
    const auto ptrs = kit::cell_pointers(cells);
    return layout_lines(ptrs, kW, kH, pic, s, s, iy);
}

std::vector<TextRun> join(std::vector<TextRun> a, const std::vector<TextRun>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string chars(const TextLine& line) {
    std::string out;
    for (const TextRun* c : line.cells) out.push_back(static_cast<char>(c->text[0]));
    return out;
}

TEST(TextLayout, AWordDrawnCellByCellIsOneLine) {
    // Band: the whole screen (all background). a = floor(4 x 24 / 3) = 32, size =
    // min(32 x 1.75, (200 - 20) x 4 - 4, 56) = 56; height 8 x 4 = 32; gh = 56. Baseline row
    // 27: pref = max(7 x 4 - 42, 0) = 0. gw = min(floor(4 x 310 / 3), 32, round(56 x 8 / 14)).
    const auto cells = kit::text_cells("CAB", CellPlan{.x = 10, .y = 20});
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(chars(lines[0]), "CAB");
    EXPECT_EQ(lines[0].top, 20);
    EXPECT_EQ(lines[0].left, 10);
    EXPECT_EQ(lines[0].right, 34);
    EXPECT_EQ(lines[0].gw, 32u);
    EXPECT_EQ(lines[0].gh, 56u);
    EXPECT_EQ(lines[0].yoff, 0);

    // Recorded out of order, the cells are still taken left to right.
    const std::vector<TextRun> shuffled{cells[2], cells[0], cells[1]};
    EXPECT_EQ(chars(lay(shuffled, picture())[0]), "CAB");
}

TEST(TextLayout, AOnePixelGapStartsANewLine) {
    auto cells = kit::text_cells("AB", CellPlan{.x = 10, .y = 20});
    cells.push_back(kit::text_cell(CellPlan{.x = 27, .y = 20, .code = 'C'}));
    // A cell 2 rows lower (nominal top) still continues a line; 3 rows lower it does not.
    cells.push_back(kit::text_cell(CellPlan{.x = 35, .y = 22, .code = 'D'}));
    cells.push_back(kit::text_cell(CellPlan{.x = 43, .y = 25, .code = 'E'}));
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(chars(lines[0]), "AB");
    EXPECT_EQ(chars(lines[1]), "CD");
    EXPECT_EQ(chars(lines[2]), "E");
}

TEST(TextLayout, MenuEntriesTenRowsApartShareOneSize) {
    // Upper line: gap (60 - 50) x 4 = 40, size = min(56, 596, 56, 40 - 4) = 36. Lower line:
    // size 56 on its own; the entries are related (same left edge, tops 10 apart), so both
    // take 36, height 32: gh 36, gw min(32, ..., round(36 x 8 / 14)) = 21. Baselines 7 rows
    // below the tops: pref = 28 - 27 = 1.
    const auto cells = join(kit::text_cells("AB", CellPlan{.x = 100, .y = 50}),
                            kit::text_cells("ABCD", CellPlan{.x = 100, .y = 60}));
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 2u);
    for (const TextLine& line : lines) {
        EXPECT_EQ(line.gh, 36u) << chars(line);
        EXPECT_EQ(line.gw, 21u) << chars(line);
        EXPECT_EQ(line.yoff, 1) << chars(line);
    }
}

TEST(TextLayout, ATallDigitLineSharesWithNoTextLine) {
    // The text line above is limited by the gap to 36. The digit line (cells 12 high, ink in
    // rows 0..10) keeps its own size: min(56, (200 - 60) x 4 - 4, 56) = 56, height 12 x 4 = 48;
    // gh 56. Baseline row 71: pref = 11 x 4 - 42 = 2.
    auto cells = kit::text_cells("AB", CellPlan{.x = 100, .y = 50});
    for (std::uint8_t code : {0xD0, 0xD1})
        cells.push_back(kit::text_cell(CellPlan{
            .x = 100 + 8 * (code - 0xD0), .y = 60, .code = code, .height = 12, .ink_bottom = 10}));
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].gh, 36u);
    EXPECT_EQ(lines[1].gh, 56u);
    EXPECT_EQ(lines[1].yoff, 2);
}

TEST(TextLayout, ASpacesOnlyLineSitsMidwayInEightRows) {
    // Spaces at row 100, a word 6 rows below at the same left edge: gap 24, so both lines
    // have size min(56, ..., 24 - 4) = 20 and height min(32, max(20, 6 x 4 - 4)) = 20; gh 20.
    // No ink: yoff = (8 x 4 - 20) / 2 = 6. The word: baseline 7 rows down, 28 - 15 = 13.
    const auto cells =
        join(kit::text_cells("  ", CellPlan{.x = 10, .y = 100, .ink_top = 1, .ink_bottom = 0}),
             kit::text_cells("AB", CellPlan{.x = 10, .y = 106}));
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(chars(lines[0]), "  ");
    EXPECT_EQ(lines[0].gh, 20u);
    EXPECT_EQ(lines[0].yoff, 6);
    EXPECT_EQ(lines[1].gh, 20u);
    EXPECT_EQ(lines[1].yoff, 13);
}

TEST(TextLayout, ACharacterCutToItsTopRowLeavesTheLineBelowItsSize) {
    // A window cleared to colour 9 from row 6 down cut a character at row 5 to its top row
    // (ink in it, background 0 above); a word printed at row 6 under it. The cut character's
    // band is (0, 6): room (6 - 5) x 4 - 4 = 0, so it is drawn a pixel high. The word's band
    // is (6, 200): size min(56, (200 - 6) x 4 - 4, 56) = 56, height 32; gh 56 and gw
    // min(32, ..., round(56 x 8 / 14)) = 32, though the two lines' tops are a row apart.
    auto pic = picture();
    fill_rows(pic, 6, static_cast<int>(kH), 9);
    for (std::uint64_t x = 104; x < 112; ++x) pic[5 * kW + x] = 15;
    const auto cells = join(
        {kit::text_cell(CellPlan{.x = 104, .y = 5, .code = 'x', .height = 1, .ink_bottom = 0})},
        kit::text_cells("AB", CellPlan{.x = 100, .y = 6, .background = 9}));
    const auto lines = lay(cells, pic);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(chars(lines[0]), "AB");
    EXPECT_EQ(lines[0].gh, 56u);
    EXPECT_EQ(lines[0].gw, 32u);
    EXPECT_EQ(chars(lines[1]), "x");
    EXPECT_EQ(lines[1].gh, 1u);
}

TEST(TextLayout, TheBandGrowsOverAFilledBox) {
    // A word at row 44 (ink 44..50) in a box of colour 1 over rows 40..53. Band (40, 54):
    // room (54 - 44) x 4 - 4 = 36, so gh 36; pref 28 - 27 = 1, but the cells must stay one
    // source row above the box bottom: off = min((54 - 44) x 4 - 4 - 36, 1) = 0. Without the
    // box the band is the whole screen (gh 56, pref 28 - 42 < 0: yoff 0); with a source of the
    // wrong length too.
    struct Case {
        const char* name;
        bool box;
        bool whole;  // a source picture of the wrong length
        std::uint64_t gh;
        std::int64_t yoff;
    };
    for (const Case& c : {Case{"box", true, false, 36, 0}, Case{"open", false, false, 56, 0},
                          Case{"wrong length", true, true, 56, 0}}) {
        auto pic = picture();
        if (c.box) fill_rows(pic, 40, 54, 1);
        if (c.whole) pic.pop_back();
        const auto cells = kit::text_cells(
            "AB",
            CellPlan{.x = 100, .y = 44, .background = c.box ? std::uint8_t{1} : std::uint8_t{0}});
        const auto lines = lay(cells, pic);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0].gh, c.gh) << c.name;
        EXPECT_EQ(lines[0].yoff, c.yoff) << c.name;
        if (c.box && !c.whole) {
            EXPECT_EQ(44 * 4 + lines[0].yoff + static_cast<std::int64_t>(lines[0].gh), 53 * 4)
                << c.name;
        }
    }
}

TEST(TextLayout, TheWidthOfOneCharacter) {
    // Advance 4: a single cell has no width limit of its own, so gw = round(gh x 8 / 14) with
    // gh = max(16 x 1.75, 32) = 32: 18; two cells are held to floor(8 x 4 / 2) = 16. A single
    // cell 2 pixels from the right edge: floor(4 x 2) = 8.
    struct Case {
        const char* text;
        std::int64_t x;
        std::uint8_t advance;
        std::uint64_t gw;
    };
    for (const Case& c : {Case{"W", 10, 4, 18}, Case{"WW", 10, 4, 16}, Case{"W", 318, 2, 8}}) {
        const auto cells =
            kit::text_cells(c.text, CellPlan{.x = c.x, .y = 20, .advance = c.advance, .width = 0});
        const auto lines = lay(cells, picture());
        ASSERT_EQ(lines.size(), 1u) << c.text << " at " << c.x;
        EXPECT_EQ(lines[0].gw, c.gw) << c.text << " at " << c.x;
    }
}

TEST(TextLayout, ALineBelowIsPushedClearOfTheLineAbove) {
    // A box of colour 1 over rows 40..57. Upper word at row 42, lower word at row 50: both get
    // size 28 (gap (50 - 42) x 4 - 4) and gh 28. Upper: pref 7 x 4 - 21 = 7, yoff 7. Lower:
    // the band ends at 58, off = min((58 - 50) x 4 - 4 - 28, pref) = 0, so it is pushed to
    // z = 42 x 4 + 28 + 7 + 4 - 50 x 4 = 7 rows, but never beyond its preferred offset:
    // ink to row 7 gives pref 32 - 21 = 11 (yoff 7), ink to row 5 pref 24 - 21 = 3 (yoff 3).
    for (auto [ink_bottom, yoff] : {std::pair{7, 7}, std::pair{5, 3}}) {
        auto pic = picture();
        fill_rows(pic, 40, 58, 1);
        const auto cells =
            join(kit::text_cells("AB", CellPlan{.x = 100, .y = 42, .background = 1}),
                 kit::text_cells(
                     "CD", CellPlan{.x = 100, .y = 50, .background = 1, .ink_bottom = ink_bottom}));
        const auto lines = lay(cells, pic);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].gh, 28u);
        EXPECT_EQ(lines[0].yoff, 7);
        EXPECT_EQ(lines[1].gh, 28u);
        EXPECT_EQ(lines[1].yoff, yoff) << "ink to row " << ink_bottom;
    }
}

TEST(TextLayout, SizesAreSharedOverAtMost64Passes) {
    // One-letter lines chained so that each is related to the one before and the next only: rows
    // of 15 at x = 21k (13 pixels apart, so two steps are 34, past 32), rows 20 apart (beyond 16),
    // each row's end stacked with the next row's end through a line between them; the rows run
    // left and right in turn. The first line has a line 3 rows below it: size 3 x 4 - 4 = 8 and
    // gap' 8 there (36 at the rows' ends, with a line 10 rows below, 56 elsewhere). A pass moves
    // each value one line on, so after 64 passes line 64 (row 4, x 0) has size 8, height
    // min(32, max(8, 6 x 4 - 4)) = 20 and gh 20, while line 65 (row 4, x 21) has the size 36 of
    // the row's end a few lines back: gh 36.
    std::vector<TextRun> cells;
    const auto letter = [&](std::int64_t x, std::int64_t y) {
        cells.push_back(kit::text_cell(CellPlan{.x = x, .y = y}));
    };
    letter(0, 5);
    for (int row = 0; row < 5; ++row) {
        const std::int64_t top = 2 + 20 * row;
        for (int k = 0; k < 15; ++k) letter(21 * k, top);
        if (row < 4) letter(row % 2 == 0 ? 21 * 14 : 0, top + 10);
    }
    const auto lines = lay(cells, picture());
    ASSERT_EQ(lines.size(), 80u);
    const auto gh_at = [&](std::int64_t left, std::int64_t top) {
        for (const TextLine& line : lines)
            if (line.left == left && line.top == top) return line.gh;
        return std::uint64_t{0};
    };
    EXPECT_EQ(gh_at(0, 2), 20u);    // line 0
    EXPECT_EQ(gh_at(21, 62), 20u);  // line 61
    EXPECT_EQ(gh_at(0, 82), 20u);   // line 64
    EXPECT_EQ(gh_at(21, 82), 36u);  // line 65
    EXPECT_EQ(gh_at(42, 82), 36u);
}

}  // namespace

}  // namespace pipeline_text_layout_test
