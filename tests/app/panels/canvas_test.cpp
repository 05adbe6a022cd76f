// The panels' drawing helpers on the kit's FONT.LY: fixed-cell text and its glyph records,
// fitted text, picture blits, .LY compositions, the formation box and word wrapping. The
// expected ink comes from the kit's font plan, the model the font file is built from.

#include "app/panels/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "app/panels/assets.h"
#include "engine/present/textlog.h"
#include "tests/kit/pictures.h"

namespace {

using app::panels::PanelCanvas;
using app::panels::PanelRect;

// Whether the kit's glyph c has ink at column k of row r.
bool ink(std::uint8_t c, std::size_t k, std::size_t r) {
    static const kit::FontPlan plan;
    return k < 8 && r < 16 && (plan.glyphs[c][r] & (0x80 >> k));
}

app::assets::PanelAssets font_assets() {
    app::assets::PanelAssets a;
    auto drawings = engine::ly::parse(kit::build_font(kit::FontPlan{}).ly);
    if (!drawings) ADD_FAILURE() << "the kit font does not parse";
    a.font_ly = std::move(*drawings);
    return a;
}

PanelCanvas filled(std::uint32_t w, std::uint32_t h, std::uint8_t colour) {
    PanelCanvas c = app::panels::new_canvas(w, h);
    std::fill(c.pixels.begin(), c.pixels.end(), colour);
    return c;
}

TEST(PutText, FiftyThreeCellsOnA320Canvas) {
    const auto assets = font_assets();
    PanelCanvas canvas = app::panels::new_canvas(320, 12);
    canvas.text.page = 5;
    app::panels::put_text(assets, canvas, std::string(60, 'A'), 2, 1, 14);
    ASSERT_EQ(canvas.text.shown.size(), 53u);
    EXPECT_EQ(canvas.text.drawn, canvas.text.shown);
    const auto& last = canvas.text.shown.back();
    EXPECT_EQ(last.x, 314);
    EXPECT_EQ(last.y, 1);
    EXPECT_EQ(last.page, 5u);
    EXPECT_EQ(last.width, 6);
    EXPECT_EQ(last.ink_width, 6);
    EXPECT_EQ(last.height, 8);
    EXPECT_EQ(last.text.size(), 1u);
    EXPECT_EQ(last.text[0], 'A');
    // The first cell's pixels and codes against the font plan; the last cell is cut at 320.
    const auto& first = canvas.text.shown.front();
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t k = 0; k < 6; ++k) {
            const std::uint8_t want = ink('A', k, r) ? 14 : 0;
            EXPECT_EQ(canvas.at(2 + k, 1 + r), want) << k << "," << r;
            EXPECT_EQ(first.before[r * 6 + k], 0);
            EXPECT_EQ(first.after[r * 6 + k], want) << k << "," << r;
        }
    EXPECT_EQ(canvas.at(319, 1), ink('A', 5, 0) ? 14 : 0);
}

TEST(PutText, ColoursAndCellCodes) {
    const auto assets = font_assets();
    struct Case {
        std::uint8_t background, colour, pixel, code, recorded;
    };
    const Case cases[] = {
        {7, 0, 0, 0, 0},      // black ink, recorded as 0
        {7, 8, 8, 8, 136},    // 8 is recorded as 136
        {5, 5, 5, 21, 5},     // ink of the background's colour is told apart by bit 4
        {0, 12, 12, 12, 12},  // an ordinary colour
    };
    for (const Case& c : cases) {
        PanelCanvas canvas = filled(12, 8, c.background);
        app::panels::put_text(assets, canvas, "B", 0, 0, c.colour);
        ASSERT_EQ(canvas.text.shown.size(), 1u);
        const auto& run = canvas.text.shown[0];
        EXPECT_EQ(run.colour, c.recorded) << int(c.colour);
        for (std::size_t r = 0; r < 8; ++r)
            for (std::size_t k = 0; k < 6; ++k) {
                const bool on = ink('B', k, r);
                EXPECT_EQ(canvas.at(k, r), on ? c.pixel : c.background) << int(c.colour);
                EXPECT_EQ(run.before[r * 6 + k], c.background);
                EXPECT_EQ(run.after[r * 6 + k], on ? c.code : c.background) << int(c.colour);
            }
    }
}

TEST(PutText, StartsLeftOfTheCanvasAndStopsAtItsEdge) {
    const auto assets = font_assets();
    PanelCanvas canvas = app::panels::new_canvas(10, 8);
    app::panels::put_text(assets, canvas, "CDEFG", -6, 0, 3);
    // Cells at -6, 0 and 6; the one at 12 lies past the edge. Two cells fit 10 / 6 + 1.
    ASSERT_EQ(canvas.text.shown.size(), 2u);
    EXPECT_EQ(canvas.text.shown[0].x, -6);
    EXPECT_EQ(canvas.text.shown[0].before, engine::textlog::CellImage(48, 0));
    EXPECT_EQ(canvas.at(0, 0), ink('D', 0, 0) ? 3 : 0);
}

TEST(PutText, ACellOnTheCanvasDrawsAsTheSameCellCutAtAnEdge) {
    // A cell wholly on the canvas is drawn six pixels at a time, one the canvas's edge cuts
    // pixel by pixel: on the same background both give the same pixels and image bytes where
    // the cut canvas has them. The background takes every colour, the ink's own included.
    const auto assets = font_assets();
    const auto background = [](PanelCanvas& c) {
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x)
                c.pixels[std::size_t{y} * c.width + x] =
                    static_cast<std::uint8_t>((3 * x + 5 * y) % 16);
    };
    constexpr std::int32_t kX = 6, kY = 2;
    for (const std::uint8_t colour : {0, 3, 8, 12, 15})
        for (const char c : {'A', 'M', 'g', '#'})
            for (const auto& [w, h] :
                 {std::pair{20u, 12u}, std::pair{11u, 12u}, std::pair{20u, 9u}}) {
                PanelCanvas whole = app::panels::new_canvas(20, 12);
                PanelCanvas cut = app::panels::new_canvas(w, h);
                background(whole);
                background(cut);
                const std::string text(1, c);
                app::panels::put_text(assets, whole, text, kX, kY, colour);
                app::panels::put_text(assets, cut, text, kX, kY, colour);
                ASSERT_EQ(cut.text.drawn.size(), 1u);
                const auto& a = whole.text.drawn[0];
                const auto& b = cut.text.drawn[0];
                for (std::uint32_t y = 0; y < h; ++y)
                    for (std::uint32_t x = 0; x < w; ++x)
                        EXPECT_EQ(whole.at(x, y), cut.at(x, y)) << c << int(colour) << x << y;
                for (std::size_t r = 0; r < 8; ++r)
                    for (std::size_t k = 0; k < 6; ++k) {
                        if (kX + k >= w || kY + r >= h) continue;
                        EXPECT_EQ(a.before[r * 6 + k], b.before[r * 6 + k]) << c << int(colour);
                        EXPECT_EQ(a.after[r * 6 + k], b.after[r * 6 + k]) << c << int(colour);
                    }
                EXPECT_EQ(whole.text.drawn, whole.text.shown);
                EXPECT_EQ(cut.text.drawn, cut.text.shown);
            }
}

TEST(PutText, EveryGlyphStartsOnABlankScratch) {
    // 1 fills its cell, 3 reaches it through a nest, 4 nests into itself (a loop), 5 draws
    // below its cell; 2 draws nothing, so its cell must come out blank after each of them.
    app::assets::PanelAssets assets;
    assets.font_ly.resize(7);
    assets.font_ly[1] = {{0, 0, 7, 5, 2, 9}};
    assets.font_ly[3] = {{2, 0, 0, 0, 6, 6}};
    assets.font_ly[6] = {{0, 0, 5, 5, 2, 9}};
    assets.font_ly[4] = {{0, 0, 7, 5, 2, 9}, {1, 0, 0, 0, 6, 4}};
    assets.font_ly[5] = {{150, 0, 199, 5, 2, 9}};
    for (const char dirty : {1, 3, 4, 5}) {
        PanelCanvas canvas = app::panels::new_canvas(12, 8);
        const char text[] = {dirty, 2, 0};
        app::panels::put_text(assets, canvas, text, 0, 0, 12);
        ASSERT_EQ(canvas.text.shown.size(), 2u);
        EXPECT_EQ(canvas.text.shown[1].after, engine::textlog::CellImage(48, 0)) << int(dirty);
    }
}

TEST(PutText, AGlyphRedrawnAfterItsFontChanged) {
    // The same code and pen in turn with two drawings, in fixed cells and fitted: each time
    // the cell shows the drawing the font holds then.
    app::assets::PanelAssets assets;
    assets.font_ly.resize(3);
    const engine::ly::Drawing wide = {{0, 0, 7, 5, 2, 9}}, thin = {{0, 0, 7, 0, 2, 9}};
    for (const bool fitted : {false, true}) {
        for (const engine::ly::Drawing* d : {&wide, &thin, &wide}) {
            assets.font_ly[2] = *d;
            PanelCanvas canvas = app::panels::new_canvas(6, 8);
            if (fitted)
                app::panels::put_text_clipped(assets, canvas, "\x02", PanelRect{0, 0, 6, 8}, 12);
            else
                app::panels::put_text(assets, canvas, "\x02", 0, 0, 12);
            EXPECT_NE(canvas.at(0, 3), 0) << fitted;
            EXPECT_EQ(canvas.at(4, 3) != 0, d == &wide) << fitted;
        }
    }
}

TEST(PutTextClipped, CutWithDotsAndSqueezed) {
    const auto assets = font_assets();  // no ground image: every advance is 6
    PanelCanvas canvas = app::panels::new_canvas(100, 10);
    app::panels::put_text_clipped(assets, canvas, std::string(40, 'x'), PanelRect{10, 1, 60, 8}, 9);
    const auto& runs = canvas.text.shown;
    ASSERT_EQ(runs.size(), 20u);  // 17 characters and "..."
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].x, 10 + 3 * static_cast<std::int64_t>(i));  // 120 pixels in 60
        EXPECT_EQ(runs[i].width, 3);
        EXPECT_EQ(runs[i].text[0], i < 17 ? 'x' : '.');
    }
    EXPECT_EQ(canvas.text.drawn, runs);
}

TEST(PutTextClipped, NaturalWidthsFromTheWidthTable) {
    auto assets = font_assets();
    assets.ground_image.assign(65536, 0);
    assets.ground_image[app::assets::kFontWidths + 'a'] = 4;
    assets.ground_image[app::assets::kFontWidths + 'b'] = 40;  // at most 16
    PanelCanvas canvas = app::panels::new_canvas(100, 10);
    app::panels::put_text_clipped(assets, canvas, "abc", PanelRect{-5, 0, 90, 8}, 2);
    const auto& runs = canvas.text.shown;
    ASSERT_EQ(runs.size(), 3u);
    // The box starts at 0; 'c' has no table entry and takes 6.
    EXPECT_EQ(runs[0].x, 0);
    EXPECT_EQ(runs[1].x, 4);
    EXPECT_EQ(runs[1].width, 16);
    EXPECT_EQ(runs[2].x, 20);
    EXPECT_EQ(runs[2].width, 6);
}

TEST(PutTextClipped, AFiveRowBoxSamplesRowsZeroOneThreeFourSix) {
    const auto assets = font_assets();
    PanelCanvas canvas = filled(6, 5, 1);
    app::panels::put_text_clipped(assets, canvas, "Q", PanelRect{0, 0, 6, 5}, 1);
    ASSERT_EQ(canvas.text.shown.size(), 1u);
    const auto& run = canvas.text.shown[0];
    EXPECT_EQ(run.height, 5);
    const std::size_t source_rows[] = {0, 1, 3, 4, 6};
    for (std::size_t r = 0; r < 5; ++r)
        for (std::size_t k = 0; k < 6; ++k) {
            const bool on = ink('Q', k, source_rows[r]);
            EXPECT_EQ(canvas.at(k, r), 1);
            EXPECT_EQ(run.after[r * 6 + k], on ? 17 : 1) << k << "," << r;
        }
}

TEST(PutTextClipped, NothingInAnEmptyBoxOrForNarrowText) {
    const auto assets = font_assets();
    PanelCanvas canvas = app::panels::new_canvas(20, 8);
    app::panels::put_text_clipped(assets, canvas, "abc", PanelRect{25, 0, 10, 8}, 1);
    app::panels::put_text_clipped(assets, canvas, "abc", PanelRect{0, 0, 2, 8}, 1);
    app::panels::put_text_clipped(assets, canvas, "", PanelRect{0, 0, 20, 8}, 1);
    EXPECT_TRUE(canvas.text.shown.empty());
    app::panels::put_text_clipped(assets, canvas, "abc", PanelRect{0, 0, 5, 8}, 1);
    ASSERT_EQ(canvas.text.shown.size(), 1u);  // one dot in a 5-pixel box
    EXPECT_EQ(canvas.text.shown[0].text[0], '.');
}

// The per-pixel rule of text drawn into a canvas, pixel by pixel: cell pixel (k, r) of
// character c reads glyph column col(k) and row row(r); where the glyph has ink the canvas takes
// `ink` and the after-image the ink, plus 16 when the pixel had its colour already; elsewhere
// both keep the pixel. Pixels off the canvas read 0 and are not written.
struct TextModel {
    PanelCanvas canvas;
    std::vector<engine::textlog::TextRun> runs;

    template <typename Col, typename Row>
    void cell(std::uint8_t c, std::int64_t x, std::int64_t y, std::size_t w, std::size_t h,
              std::uint8_t ink_colour, Col col, Row row) {
        engine::textlog::TextRun run;
        run.x = x;
        run.y = y;
        run.width = static_cast<std::uint16_t>(w);
        run.height = static_cast<std::uint8_t>(h);
        run.before = engine::textlog::CellImage(w * h, 0);
        run.after = engine::textlog::CellImage(w * h, 0);
        for (std::size_t r = 0; r < h; ++r)
            for (std::size_t k = 0; k < w; ++k) {
                const std::int64_t px = x + std::int64_t(k), py = y + std::int64_t(r);
                const bool on = canvas.contains(px, py);
                std::uint8_t* pixel =
                    on ? &canvas.pixels[std::size_t(py) * canvas.width + std::size_t(px)] : nullptr;
                const std::uint8_t old = on ? *pixel : 0;
                std::uint8_t code = old;
                if (ink(c, col(k), row(r))) {
                    code = ink_colour == old ? static_cast<std::uint8_t>(old + 16) : ink_colour;
                    if (on) *pixel = ink_colour;
                }
                run.before[r * w + k] = old;
                run.after[r * w + k] = code;
            }
        runs.push_back(std::move(run));
    }
};

// Every byte its own colour along a row, so a word written over a cell's neighbours shows.
void patterned(PanelCanvas& c) {
    for (std::size_t i = 0; i < c.pixels.size(); ++i)
        c.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / c.width) % 16);
}

void expect_same_text(const PanelCanvas& got, const TextModel& want, const std::string& where) {
    EXPECT_EQ(got.pixels, want.canvas.pixels) << where;
    ASSERT_EQ(got.text.drawn.size(), want.runs.size()) << where;
    EXPECT_EQ(got.text.drawn, got.text.shown) << where;
    for (std::size_t i = 0; i < want.runs.size(); ++i) {
        const auto& a = got.text.drawn[i];
        const auto& b = want.runs[i];
        EXPECT_EQ(a.x, b.x) << where << " glyph " << i;
        EXPECT_EQ(a.y, b.y) << where << " glyph " << i;
        EXPECT_EQ(a.width, b.width) << where << " glyph " << i;
        EXPECT_EQ(a.height, b.height) << where << " glyph " << i;
        EXPECT_EQ(a.before, b.before) << where << " glyph " << i;
        EXPECT_EQ(a.after, b.after) << where << " glyph " << i;
    }
}

TEST(PutText, CellsAtEveryPlaceFollowThePixelRule) {
    // Cells over every column and the last rows of small canvases, those that end at the
    // canvas's last byte included, on a background of many colours: the canvas's bytes beside
    // each cell stay as they were, and every cell is the rule's cell.
    const auto assets = font_assets();
    for (const auto& [w, h] : {std::pair{13u, 9u}, std::pair{20u, 10u}, std::pair{6u, 8u}})
        for (std::int32_t y = -2; y <= std::int32_t(h) - 6; ++y)
            for (std::int32_t x = -5; x < std::int32_t(w); ++x)
                for (const std::uint8_t colour : {0, 11}) {
                    PanelCanvas canvas = app::panels::new_canvas(w, h);
                    patterned(canvas);
                    TextModel model{canvas, {}};
                    app::panels::put_text(assets, canvas, "Ag", x, y, colour);
                    const std::uint8_t ink_colour = colour == 0 ? 0 : colour;
                    for (std::int64_t i = 0; i < 2 && x + 6 * i < std::int64_t(w); ++i)
                        model.cell(
                            "Ag"[i], x + 6 * i, y, 6, 8, ink_colour,
                            [](std::size_t k) { return k; }, [](std::size_t r) { return r; });
                    expect_same_text(canvas, model,
                                     std::to_string(w) + "x" + std::to_string(h) + " at " +
                                         std::to_string(x) + "," + std::to_string(y));
                }
}

TEST(PutTextClipped, FittedCellsAtEveryPlaceFollowThePixelRule) {
    // Advances of 4, 6, 9 and 16 from the width table, squeezed into boxes of several widths
    // and 5 to 8 rows, at every column and the last rows of the canvas: each cell samples glyph
    // column k * advance / width and row 8 r / rows, and leaves the bytes beside it as they were.
    auto assets = font_assets();
    assets.ground_image.assign(65536, 0);
    assets.ground_image[app::assets::kFontWidths + 'a'] = 4;
    assets.ground_image[app::assets::kFontWidths + 'W'] = 9;
    assets.ground_image[app::assets::kFontWidths + 'M'] = 16;
    const std::string text = "aWMx";
    const std::int64_t advance[] = {4, 9, 16, 6};
    constexpr std::uint32_t kW = 41, kH = 11;
    for (const std::uint32_t box : {35u, 24u, 13u})
        for (const std::uint32_t rows : {8u, 5u})
            for (std::int32_t y = 0; y + std::int32_t(rows) <= std::int32_t(kH); ++y)
                for (std::int32_t x = 0; x + std::int32_t(box) <= std::int32_t(kW); ++x) {
                    PanelCanvas canvas = app::panels::new_canvas(kW, kH);
                    patterned(canvas);
                    TextModel model{canvas, {}};
                    app::panels::put_text_clipped(assets, canvas, text, PanelRect{x, y, box, rows},
                                                  13);
                    const std::int64_t total = 35, span = std::min<std::int64_t>(box, total);
                    std::int64_t before = 0;
                    for (std::size_t i = 0; i < text.size(); ++i) {
                        const std::int64_t e = advance[i];
                        const std::int64_t first = span * before / total;
                        const std::int64_t cols = span * (before + e) / total - first;
                        before += e;
                        if (cols == 0) continue;
                        model.cell(
                            text[i], x + first, y, std::size_t(cols), rows, 13,
                            [&](std::size_t k) { return std::size_t(std::int64_t(k) * e / cols); },
                            [&](std::size_t r) { return 8 * r / rows; });
                    }
                    expect_same_text(canvas, model,
                                     "box " + std::to_string(box) + "x" + std::to_string(rows) +
                                         " at " + std::to_string(x) + "," + std::to_string(y));
                }
}

TEST(PutTextClipped, SqueezedWideGlyphSamplesEveryColumn) {
    // A glyph of single pixels over all 16 columns and 8 rows of its cell, at advance 16,
    // squeezed into 3 to 8 columns of 8 and 5 rows on a canvas of colour 2: cell pixel (k, r)
    // is glyph column k * 16 / cols of row 8 r / rows, the wide glyph's right half included.
    const auto inked = [](std::size_t k, std::size_t r) { return (k + 3 * r) % 5 == 0; };
    app::assets::PanelAssets assets;
    assets.font_ly.resize(256);
    for (std::int16_t r = 0; r < 8; ++r)
        for (std::int16_t k = 0; k < 16; ++k)
            if (inked(std::size_t(k), std::size_t(r)))
                assets.font_ly['M'].push_back({r, k, r, k, 4, 16});
    assets.ground_image.assign(65536, 0);
    assets.ground_image[app::assets::kFontWidths + 'M'] = 16;
    for (const std::uint32_t cols : {3u, 5u, 7u, 8u})
        for (const std::uint32_t rows : {8u, 5u}) {
            PanelCanvas canvas = filled(12, 9, 2);
            app::panels::put_text_clipped(assets, canvas, "M", PanelRect{1, 1, cols, rows}, 13);
            ASSERT_EQ(canvas.text.shown.size(), 1u);
            const auto& run = canvas.text.shown[0];
            ASSERT_EQ(run.after.size(), std::size_t{cols} * rows);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t k = 0; k < cols; ++k) {
                    const bool on = inked(k * 16 / cols, 8 * r / rows);
                    const std::string at = std::to_string(cols) + "x" + std::to_string(rows) + " " +
                                           std::to_string(k) + "," + std::to_string(r);
                    EXPECT_EQ(canvas.at(1 + std::uint32_t(k), 1 + std::uint32_t(r)), on ? 13 : 2)
                        << at;
                    EXPECT_EQ(run.after[r * cols + k], on ? 13 : 2) << at;
                    EXPECT_EQ(run.before[r * cols + k], 2) << at;
                }
        }
}

TEST(BlitPicture, TransparentKeyAndClipping) {
    // A 16 x 2 picture: row 0 counts 0..15, row 1 is all key colour 0.
    engine::Bytes pixels(32, 0);
    for (std::uint8_t i = 0; i < 16; ++i) pixels[i] = i;
    const engine::bin::Pic pic = kit::make_pic(2, 2, pixels);
    PanelCanvas canvas = filled(8, 3, 9);
    app::panels::blit_picture(pic, canvas, PanelRect{2, 0, 10, 3}, -1, 0, true, 0);
    // Columns from source 3 on; the source's third row lies outside the picture.
    for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(canvas.at(x, 0), 3 + x);
        EXPECT_EQ(canvas.at(x, 1), 9) << "key colour left out";
        EXPECT_EQ(canvas.at(x, 2), 9);
    }
    app::panels::blit_picture(pic, canvas, PanelRect{0, 0, 16, 2}, 0, 0, false, 0);
    EXPECT_EQ(canvas.at(0, 1), 0) << "opaque";
    EXPECT_TRUE(canvas.text.shown.empty());
}

// TOP.LY drawings: 9 the box frame, 10..14 a filled 3 x 3 figure per member.
engine::ly::Drawings top_drawings() {
    engine::ly::Drawings d(15);
    d[9] = {{0, 256, 53, 319, 1, 3}};
    for (std::size_t m = 0; m < 5; ++m)
        d[10 + m] = {{0, 0, 2, 2, 2, static_cast<std::uint8_t>(m + 1)}};
    return d;
}

TEST(DrawLyPicture, ElementsMovedAndComposedInOrder) {
    const engine::ly::Drawings d = top_drawings();
    const std::vector<app::panels::FormationElement> elements = {
        {10, 1, 1}, {11, 2, 2}, {99, 0, 0}};
    const PanelCanvas c = app::panels::draw_ly_picture(d, elements, 6, 5);
    EXPECT_EQ(c.width, 6u);
    EXPECT_EQ(c.at(0, 0), 0);
    EXPECT_EQ(c.at(1, 1), 1);
    EXPECT_EQ(c.at(2, 2), 2) << "the later element drawn over";
    EXPECT_EQ(c.at(4, 4), 2);
    EXPECT_TRUE(c.text.shown.empty());
}

TEST(DrawLyPicture, DrawnAgainAfterADrawingItReachesChanged) {
    // Element 0 draws drawing 1 through op 6, and op 6 to drawing 3 that the list does not hold
    // yet. Each change in place (the nested drawing, the list's length) shows in the next
    // composition, as a fresh list holding the same drawings draws it.
    engine::ly::Drawings d(3);
    d[0] = {{0, 0, 0, 0, 6, 1}, {2, 2, 0, 0, 6, 3}};
    d[1] = {{0, 0, 0, 0, 4, 5}};
    const std::vector<app::panels::FormationElement> elements = {{0, 0, 0}};
    const auto fresh = [&] {
        const engine::ly::Drawings copy = d;  // another list: nothing kept matches it by address
        return app::panels::draw_ly_picture(copy, elements, 4, 4).pixels;
    };
    EXPECT_EQ(app::panels::draw_ly_picture(d, elements, 4, 4).at(0, 0), 5);
    d[1] = {{0, 0, 0, 0, 4, 6}};
    EXPECT_EQ(app::panels::draw_ly_picture(d, elements, 4, 4).at(0, 0), 6);
    EXPECT_EQ(app::panels::draw_ly_picture(d, elements, 4, 4).pixels, fresh());
    d.push_back({{0, 0, 0, 0, 4, 7}});
    const PanelCanvas grown = app::panels::draw_ly_picture(d, elements, 4, 4);
    EXPECT_EQ(grown.at(2, 2), 7) << "the drawing added at 3 is reached";
    EXPECT_EQ(grown.pixels, fresh());
}

TEST(FormationPicture, EmptyPartyDrawsOnlyTheFrame) {
    auto assets = font_assets();
    assets.top_ly = top_drawings();
    engine::Bytes party(3974, 0);
    party[1] = 0;  // member 0 leads, but the member bits are empty
    party[258 + 37] = 10;
    const PanelCanvas c = app::panels::formation_picture(assets, party);
    ASSERT_EQ(c.width, 64u);
    ASSERT_EQ(c.height, 54u);
    for (std::uint32_t y = 0; y < 54; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool edge = x == 0 || x == 63 || y == 0 || y == 53;
            ASSERT_EQ(c.at(x, y), edge ? 3 : 0) << x << "," << y;
        }
    EXPECT_TRUE(c.text.shown.empty());
    EXPECT_TRUE(c.text.drawn.empty());
}

TEST(FormationPicture, PlacedMembersAtTheBuiltInPlaces) {
    auto assets = font_assets();  // no ground image: the built-in places
    assets.top_ly = top_drawings();
    engine::Bytes party(3974, 0);
    party[0] = 0b00101;  // members 0 and 2
    party[1] = 2;
    party[2] = 0;
    party[3] = party[4] = party[5] = 0xFF;  // no member
    for (const std::size_t m : {0u, 2u}) {
        party[258 + 256 * m + 37] = 5;  // alive
        party[258 + 256 * m + 32] = 3;  // glyph 3: no second mark
    }
    const PanelCanvas c = app::panels::formation_picture(assets, party);
    // Member 2 leads at (14, 4), member 0 follows at (2, 18); glyph 3 in colour 0 over them.
    EXPECT_EQ(c.at(14 + 2, 4 + 2), 3) << "member 2's figure, colour 3";
    EXPECT_EQ(c.at(2 + 2, 18 + 2), 1) << "member 0's figure, colour 1";
    EXPECT_EQ(c.at(29 + 1, 18 + 1), 0) << "position 2 is empty";
}

TEST(FormationPicture, PlacesAndColumnOffsetsFromTheGroundImage) {
    auto assets = font_assets();
    assets.top_ly = top_drawings();
    assets.ground_image.assign(65536, 0);
    auto word = [&](std::size_t at, std::uint16_t v) {
        assets.ground_image[at] = static_cast<std::uint8_t>(v);
        assets.ground_image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    word(app::assets::kMarchingPlaces, 10);       // position 0: y 11
    word(app::assets::kMarchingPlaces + 2, 270);  // x 15
    assets.ground_image[app::assets::kFormationColumns1 + 5] = 2;
    assets.ground_image[app::assets::kFormationColumns2 + 5] = 1;
    engine::Bytes party(3974, 0);
    party[0] = 0b10;  // member 1 leads alone
    party[1] = 1;
    party[2] = party[3] = party[4] = party[5] = 0xFF;
    party[258 + 256 + 37] = 5;
    party[258 + 256 + 32] = 5;  // its first mark, glyph 5 at column 16 + 2, row 12, colour 0
    party[258 + 256 + 33] = 2;  // its second mark, glyph 178 at column 16 + 1, row 13, colour 2
    const PanelCanvas c = app::panels::formation_picture(assets, party);
    EXPECT_EQ(c.at(15, 11), 2) << "the figure in the member's colour";
    EXPECT_EQ(c.at(18, 12), 0) << "the first mark's top bar";
    for (std::uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(c.at(17 + k, 13), ink(178, k, 0) ? 2 : 0) << "the second mark's top bar " << k;
}

TEST(FormationPicture, RowsAMarkWritesKeepThePictureBesideTheMark) {
    // A frame of sixteen stripes four pixels wide, colours 0 to 15, across the whole box: the
    // rows a member's mark writes are read back from the screen's planes whole, so every pixel
    // outside the mark's cell is still the composed picture's, and the mark changed some.
    auto assets = font_assets();
    assets.top_ly = top_drawings();
    assets.top_ly[9].clear();
    for (std::int16_t c = 0; c < 16; ++c)
        assets.top_ly[9].push_back({0, static_cast<std::int16_t>(256 + 4 * c), 53,
                                    static_cast<std::int16_t>(256 + 4 * c + 3), 2,
                                    static_cast<std::uint8_t>(c)});
    engine::Bytes party(3974, 0);
    party[0] = 0b1;  // member 0 leads alone, at (14, 4)
    party[1] = 0;
    party[2] = party[3] = party[4] = party[5] = 0xFF;
    party[258 + 37] = 5;
    party[258 + 32] = 5;  // its mark, glyph 5 in colour 0 at (15, 5)
    const std::vector<app::panels::FormationElement> elements = {{9, -256, 0}, {10, 14, 4}};
    const PanelCanvas picture = app::panels::draw_ly_picture(assets.top_ly, elements, 64, 54);
    const PanelCanvas c = app::panels::formation_picture(assets, party);
    std::size_t changed = 0;
    for (std::uint32_t y = 0; y < 54; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const bool in_cell = x >= 15 && x < 23 && y >= 5 && y < 24;
            if (in_cell) {
                changed += c.at(x, y) != picture.at(x, y);
                continue;
            }
            ASSERT_EQ(c.at(x, y), picture.at(x, y)) << x << "," << y;
        }
    EXPECT_GT(changed, 0u) << "the mark was drawn";
}

TEST(FormationPicture, ABoxIsTheSameAfterAnyOtherOnItsThread) {
    // Each box is drawn on a screen its thread keeps and clears after it: boxes of two parties
    // in turn, one with marks far outside the 64 x 54 box (row 150, column 250), each come out
    // as the same box drawn first on a thread of its own.
    auto assets = font_assets();
    assets.top_ly = top_drawings();
    // A font, so that the marks' glyphs are recorded with the pixels under them.
    assets.font.emplace();
    assets.font->glyphs = assets.font_ly;
    assets.font->advance.fill(8);
    assets.ground_image.assign(65536, 0);
    auto word = [&](std::size_t at, std::uint16_t v) {
        assets.ground_image[at] = static_cast<std::uint8_t>(v);
        assets.ground_image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const std::array<std::pair<std::uint16_t, std::uint16_t>, 3> places{
        {{149, 505}, {17, 257}, {17, 284}}};  // (y - 1, x + 255) of positions 0 to 2
    for (std::size_t k = 0; k < places.size(); ++k) {
        word(app::assets::kMarchingPlaces + 4 * k, places[k].first);
        word(app::assets::kMarchingPlaces + 4 * k + 2, places[k].second);
    }
    const auto party_of = [](std::initializer_list<std::uint8_t> order) {
        engine::Bytes party(3974, 0);
        std::fill_n(party.begin() + 1, 5, std::uint8_t{0xFF});
        std::size_t k = 0;
        for (const std::uint8_t m : order) {
            party[0] = static_cast<std::uint8_t>(party[0] | 1 << m);
            party[1 + k++] = m;
            party[258 + 256 * m + 37] = 5;
            party[258 + 256 * m + 32] = 5;
            party[258 + 256 * m + 33] = static_cast<std::uint8_t>(m + 1);
        }
        return party;
    };
    const engine::Bytes far = party_of({1});
    const engine::Bytes near = party_of({3, 0, 2});
    // The marks' glyphs are recorded only where the thread keeps a text log.
    const bool was = engine::textlog::enabled_flag();
    engine::textlog::set_enabled(true);
    const auto alone = [&](const engine::Bytes& party) {
        PanelCanvas c;
        std::thread([&] {
            engine::textlog::set_enabled(true);
            c = app::panels::formation_picture(assets, party);
        }).join();
        return c;
    };
    const PanelCanvas far_alone = alone(far), near_alone = alone(near);
    EXPECT_TRUE(std::ranges::any_of(far_alone.text.drawn, [](const auto& run) {
        return run.y >= 150 && run.x >= 250;
    })) << "the far box's marks are drawn where it says";
    // A font's record id is given per thread, in the order the thread first meets it, so the
    // runs are compared with it set aside.
    const auto runs = [](std::vector<engine::textlog::TextRun> list) {
        for (auto& run : list) run.font = 0;
        return list;
    };
    for (const engine::Bytes* party : {&far, &near, &far, &near, &near}) {
        const PanelCanvas c = app::panels::formation_picture(assets, *party);
        const PanelCanvas& want = party == &far ? far_alone : near_alone;
        EXPECT_EQ(c.pixels, want.pixels);
        EXPECT_EQ(runs(c.text.drawn), runs(want.text.drawn));
        EXPECT_EQ(runs(c.text.shown), runs(want.text.shown));
    }
    engine::textlog::set_enabled(was);
}

TEST(WrapWords, Table) {
    struct Case {
        const char* text;
        std::size_t n;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcde fghi", 10, {"abcde fghi"}},
        {"abcde fghi", 9, {"abcde", "fghi"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"a\nb", 10, {"a b"}},
        {"  \t\n ", 5, {}},
        {"", 5, {}},
        {"ab cd", 0, {"a", "b", "c", "d"}},
        // No-break space and ideographic space separate words; scalars are counted, not bytes.
        {"\xC3\xA9\xC3\xA9\xC2\xA0x\xE3\x80\x80y", 4, {"\xC3\xA9\xC3\xA9 x", "y"}},
        // A byte that std::isspace might take (0x1C) is no separator here.
        {"a\x1c"
         "b c",
         3,
         {"a\x1c"
          "b",
          "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::side_panel::wrap_words(c.text, c.n), c.lines) << c.text << " / " << c.n;
}

}  // namespace
