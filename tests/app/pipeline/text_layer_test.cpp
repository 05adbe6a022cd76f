/*
 * Checks the layer that replaces the game's own bitmap text with text drawn at output size. Most
 * tests either draw text through the kit and capture it, or build a page of cells by hand, and
 * then send it through run, which takes the old glyphs out of the indexed picture, colours and
 * scales what is left and draws the layer on top. Both halves work from the same page text and the
 * same look, so a cell that is erased has to be redrawn and a cell that is kept must not be. The
 * remaining tests call the erasing, the layer or its helper functions directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "app/pipeline/scale.h"
#include "app/pipeline/screen.h"
#include "app/pipeline/text.h"
#include "engine/data/pal.h"
#include "tests/kit/screen.h"
#include "tests/kit/text_cells.h"
#include "tests/kit/text_screen.h"

namespace {

namespace text = app::text;
using app::Look;
using app::Pixels;
using app::SavedFont;
using app::ScreenRect;
using app::TextColour;
using app::screen::IndexedScreen;
using engine::fb::Framebuffer;

// Default EGA colours of the indices the tests draw with.
constexpr std::uint32_t kBlue = 0x0000AA;    // 1: background
constexpr std::uint32_t kRed = 0xAA0000;     // 4: shadows
constexpr std::uint32_t kYellow = 0xFFFF55;  // 14: text

Look look_with(SavedFont font, TextColour colours) {
    Look look;
    look.font = std::move(font);
    look.text_colour = colours;
    return look;
}
const SavedFont kOriginal{SavedFont::Original{}};
const SavedFont kFace1{SavedFont::Builtin{1}};

// A screen drawn by the 1990 character routine over a blue background, captured and indexed
// as the window keeps it: the cells come from the text log.
IndexedScreen capture(const std::function<void(Framebuffer&, const kit::DrawnText&)>& draw) {
    // Declared first and therefore destroyed last, so it is alive while the text is drawn,
    // captured and indexed.
    kit::TextLogOn log;
    const kit::DrawnText drawn;
    Framebuffer screen = engine::fb::new_screen();
    // The blue goes in before the text, so index 1 is what lies behind each cell and what erasing
    // is expected to leave.
    kit::fill_pixels(screen, 0, 0, 0, 200, 320, 1);
    draw(screen, drawn);
    const auto frame = engine::fb::capture_page(screen, 0, engine::pal::default_dac());
    return app::screen::index_frame(frame);
}

// A hand-made page over a picture of one colour.
IndexedScreen page_of(std::vector<engine::textlog::TextRun> cells, std::uint8_t colour = 1) {
    // No drawing or log takes part: the cells go straight into the page, and the picture knows
    // nothing of them. A test that needs their ink in the picture has to write it there itself.
    IndexedScreen s;
    s.indices.assign(64000, colour);
    s.text.shown = std::move(cells);
    return s;
}

struct Rendered {
    // The indexed picture after the old glyphs were taken out; it is equal to the input when the
    // look replaces nothing.
    std::vector<std::uint8_t> erased;
    Pixels plain;  // the unerased picture scaled, no text layer
    Pixels out;
    ScreenRect rect;
};

// The window's order: erase, colour, scale, then the text layer over the output.
Rendered run(const IndexedScreen& s, const Look& look, std::uint64_t w, std::uint64_t h) {
    Rendered r;
    // The rectangle fills the whole output, so output coordinates are source coordinates times the
    // scale, with no bars to add.
    r.rect = ScreenRect{0, 0, w, h, w, h};
    r.plain = app::scale::scale_frame(app::screen::colourize(s.indices, s.palette, look), 320, 200,
                                      w, h, look);
    // Erasing works on a copy, because tests compare the result with the untouched indices of s.
    r.erased = s.indices;
    text::erase_replaced_glyphs(r.erased, 320, 200, s.text, look);
    r.out = app::scale::scale_frame(app::screen::colourize(r.erased, s.palette, look), 320, 200, w,
                                    h, look);
    // The layer is given the erased picture and not the original, the same one that was just
    // coloured and scaled beneath it.
    text::render_text_layer(r.out, r.rect, 320, 200, r.erased, s.text, look);
    return r;
}

// Reads one index of a 320 pixel wide picture; x and y are not checked against its bounds.
std::uint8_t at(const std::vector<std::uint8_t>& pic, int x, int y) {
    return pic[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)];
}

TEST(TextLayer, OriginalFontInOriginalColoursChangesNothing) {
    const IndexedScreen s = capture([](Framebuffer& screen, const kit::DrawnText& t) {
        t.draw(screen, 0, "HELLO [1] world", 20, 40, 14);
        t.draw(screen, 0, "Shadow", 60, 40, 14, true, 4);
    });
    // Without logged cells the comparisons below would pass for the wrong reason, as there would
    // be nothing to replace.
    ASSERT_FALSE(s.text.shown.empty());
    Look classic = look_with(kOriginal, TextColour::HighContrast);
    classic.layout.preset = app::LayoutPreset::Classic;  // forces original colours
    // Two ways to the same result: a look that asks for the original font and colours, and one
    // that asks for high contrast but is overruled by its layout.
    for (const auto& [name, look] :
         {std::pair{"original", look_with(kOriginal, TextColour::Original)},
          std::pair{"classic layout", classic}}) {
        const Rendered r = run(s, look, 960, 600);
        EXPECT_EQ(r.erased, s.indices) << name;
        EXPECT_EQ(r.out, r.plain) << name;
    }

    // An overflowed page text is not trusted, whatever the look.
    IndexedScreen overflowed = s;
    overflowed.text.overflowed = true;
    // The look would replace both font and colours, so only the overflow flag can be what keeps
    // the picture unchanged.
    const Rendered r = run(overflowed, look_with(kFace1, TextColour::HighContrast), 960, 600);
    EXPECT_EQ(r.erased, s.indices);
    EXPECT_EQ(r.out, r.plain);
}

TEST(TextLayer, AClipWritesItsBoxAsTheWholeLayerAndNothingElse) {
    const IndexedScreen s = capture([](Framebuffer& screen, const kit::DrawnText& drawn) {
        drawn.draw(screen, 0, "Clip me", 50, 40, 14, true, 4);
    });
    ASSERT_FALSE(s.text.shown.empty());
    // Three times the source size, so the line drawn at row 50, column 40 starts at output row
    // 150, column 120.
    constexpr std::uint64_t w = 960, h = 600;
    for (const TextColour colours : {TextColour::Original, TextColour::HighContrast}) {
        const Look look = look_with(kFace1, colours);
        const Rendered whole = run(s, look, w, h);
        // An empty page over plain blue is the picture without text. If the layer drew nothing,
        // the clipped and the whole output would agree trivially.
        ASSERT_NE(whole.out, run(page_of({}), look, w, h).out) << "the layer draws";
        // Boxes that cut the line's cells through their middle, its first rows, and none.
        for (const text::LayerClip clip :
             {text::LayerClip{140, 175, 150, 260}, text::LayerClip{0, 152, 0, w},
              text::LayerClip{150, 160, 300, 300}}) {
            // Rebuilds the picture as it is just before the layer goes on, so each clip starts
            // from clean ground and not from an output that already holds text.
            Pixels out = app::scale::scale_frame(
                app::screen::colourize(whole.erased, s.palette, look), 320, 200, w, h, look);
            // Kept to prove that pixels outside the clip are not written, not even with a similar
            // value.
            const Pixels under = out;
            text::render_text_layer(out, whole.rect, 320, 200, whole.erased, s.text, look, clip);
            for (std::uint64_t y = 0; y < h; ++y) {
                for (std::uint64_t x = 0; x < w; ++x) {
                    // The lower bounds belong to the box and the upper ones do not, so columns 300
                    // to 300 are an empty box and nothing may change.
                    const bool inside =
                        y >= clip.from && y < clip.to && x >= clip.left && x < clip.right;
                    ASSERT_EQ(out[y * w + x], inside ? whole.out[y * w + x] : under[y * w + x])
                        << "clip rows " << clip.from << ".." << clip.to << " columns " << clip.left
                        << ".." << clip.right << " at " << x << ", " << y;
                }
            }
        }
    }
}

// Character 0x5B is just past the range that folds to itself, so '[' has no replacement, while 'A'
// has one and is drawn again in white with its own pixels.
TEST(TextLayer, HighContrastRecoloursFoldableCellsOnly) {
    const IndexedScreen s = capture(
        [](Framebuffer& screen, const kit::DrawnText& t) { t.draw(screen, 0, "A[", 20, 40, 14); });
    const Rendered r = run(s, look_with(kOriginal, TextColour::HighContrast), 640, 400);
    int ink = 0;
    // The two cells are 8 x 8 pixels each: 'A' in columns 40 to 47 and '[' in columns 48 to 55.
    for (int y = 20; y < 28; ++y) {
        for (int x = 40; x < 56; ++x) {
            const bool letter = x < 48;
            const bool was_ink = at(s.indices, x, y) == 14;
            ink += letter && was_ink;
            // 'A' is taken out of the indexed picture; '[' keeps its 1990 pixels.
            EXPECT_EQ(at(r.erased, x, y), letter ? 1 : at(s.indices, x, y)) << x << "," << y;
            // At twice the size, the letter's own pixels show white over the blue.
            const std::uint32_t want =
                letter ? (was_ink ? 0xFFFFFFu : kBlue) : (was_ink ? kYellow : kBlue);
            // One source pixel covers a 2 x 2 block here. k / 2 picks the row of the block and k %
            // 2 its column.
            for (int k = 0; k < 4; ++k) {
                const std::size_t i = static_cast<std::size_t>(2 * y + k / 2) * 640 + 2 * x + k % 2;
                EXPECT_EQ(r.out[i], want) << x << "," << y;
            }
        }
    }
    // Guards against a blank 'A', for which every comparison above would still hold.
    EXPECT_GT(ink, 10);
}

// Code 177 is 0xB1, which folds to '1', so the digit could be replaced. Drawn right after an icon
// it keeps its pixels, while the same code standing alone is taken out.
TEST(TextLayer, ADigitBesideAnIconKeepsItsPixels) {
    const IndexedScreen s = capture([](Framebuffer& screen, const kit::DrawnText& t) {
        // The returned pen is the column after the icon, so the digit drawn there touches it with
        // no gap.
        const std::int64_t pen = t.draw_code(screen, 0, 5, 20, 10, 14);  // an icon
        t.draw_code(screen, 0, 177, 20, pen, 14);                        // a digit beside it
        t.draw_code(screen, 0, 177, 20, 100, 14);                        // a digit alone
    });
    for (TextColour mode : {TextColour::Original, TextColour::HighContrast}) {
        const Rendered r = run(s, look_with(kFace1, mode), 640, 400);
        // Gathers over all rows whether any pixel of the lone digit's cell differs from the
        // background; one leftover pixel is enough to fail.
        bool alone_left = false;
        for (int y = 18; y < 34; ++y) {
            for (int x = 10; x < 26; ++x)
                EXPECT_EQ(at(r.erased, x, y), at(s.indices, x, y)) << x << "," << y;
            for (int x = 100; x < 108; ++x) alone_left |= at(r.erased, x, y) != 1;
        }
        EXPECT_FALSE(alone_left) << "the lone digit is redrawn in the face";
    }
}

TEST(TextLayer, BoxedNeighboursShareOneFrame) {
    // The ink starts at row 1 and ends at row 0, so it is empty: all yellow found in the output
    // has to come from the frame.
    auto cells = kit::text_cells(
        "  ", kit::CellPlan{
                  .x = 100, .y = 50, .background = 1, .ink = 14, .ink_top = 1, .ink_bottom = 0});
    // Bit 0x40 of the colour byte asks for the box; the low bits still hold the ink colour 14.
    for (auto& c : cells) c.colour |= 0x40;
    const IndexedScreen s = page_of(cells);
    const Rendered r = run(s, look_with(kFace1, TextColour::Original), 1280, 800);

    const auto ptrs = kit::cell_pointers(s.text.shown);
    // The scales have to be those of the 1280 x 800 output, 4 each way, so that gw and gh are the
    // sizes the layer itself used.
    const auto lines = text::layout_lines(ptrs, 320, 200, s.indices, 4, 4, 4);
    ASSERT_EQ(lines.size(), 1u);
    const auto gw = static_cast<std::int64_t>(lines[0].gw);
    const auto gh = static_cast<std::int64_t>(lines[0].gh);
    // Column 100 x 4 = 400 and row 50 x 4 = 200. The line's own offset yoff is added to the row,
    // and two cells of gw columns end at x1.
    const std::int64_t x0 = 400, t = 200 + lines[0].yoff, x1 = x0 + 2 * gw - 1;
    // One frame around both cells: the rows above and below, the outer columns, no edge
    // between the cells.
    auto framed = [&](std::int64_t x, std::int64_t y) {
        // The horizontal edges lie one row outside the cells, at t - 1 and t + gh, while the
        // vertical ones use the outermost columns of the cells. The sides run on into both edge
        // rows, which closes the corners.
        const bool rows = (y == t - 1 || y == t + gh) && x >= x0 && x <= x1;
        const bool sides = (x == x0 || x == x1) && y >= t - 1 && y <= t + gh;
        return rows || sides;
    };
    for (std::int64_t y = 0; y < 800; ++y)
        for (std::int64_t x = 0; x < 1280; ++x)
            ASSERT_EQ(r.out[static_cast<std::size_t>(y * 1280 + x)], framed(x, y) ? kYellow : kBlue)
                << x << "," << y;
}

TEST(TextLayer, UnderlineGrowsWithTheCellHeight) {
    // Cells 3 wide and 6 high: gh = round(6 x sy), 23 at 766 rows and 24 at 800.
    auto cells = kit::text_cells("  ", kit::CellPlan{.x = 100,
                                                     .y = 50,
                                                     .advance = 3,
                                                     .width = 0,
                                                     .height = 6,
                                                     .background = 1,
                                                     .ink = 14,
                                                     .ink_top = 1,
                                                     .ink_bottom = 0});
    // Bit 0x20 of the colour byte asks for the underline.
    for (auto& c : cells) c.colour |= 0x20;
    const IndexedScreen s = page_of(cells);
    // The heights sit on either side of the step: 6 x 3.83 = 22.98 rounds to 23 with one row of
    // underline, and 6 x 4 = 24 gets two.
    for (auto [h, gh, rows] : {std::tuple{766, 23u, 1}, std::tuple{800, 24u, 2}}) {
        const float sy = static_cast<float>(h) / 200.0f;
        const auto ptrs = kit::cell_pointers(s.text.shown);
        // At 766 rows the exact scale is 3.83 while the whole factor is 766 / 200 = 3, so the two
        // arguments differ and cannot be swapped.
        const auto lines = text::layout_lines(ptrs, 320, 200, s.indices, 4, sy,
                                              static_cast<std::uint64_t>(h / 200));
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].gh, gh);
        const Rendered r =
            run(s, look_with(kFace1, TextColour::Original), 1280, static_cast<std::uint64_t>(h));
        // The cells are blank, so rows holding yellow are rows of the underline.
        std::set<int> lit;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 1280; ++x)
                if (r.out[static_cast<std::size_t>(y) * 1280 + x] == kYellow) lit.insert(y);
        // The cell's first row is rounded up: 50 x 766 / 200 = 191.5 gives 192. The underline ends
        // on the last row of the cell and grows upwards from there.
        const int bottom = (50 * h + 199) / 200 + static_cast<int>(lines[0].yoff + gh) - 1;
        std::set<int> want;
        for (int j = 0; j < rows; ++j) want.insert(bottom - j);
        EXPECT_EQ(lit, want) << "gh " << gh;
    }
}

// The bounding box of the pixels of one exact colour.
struct Box {
    // The start values describe an empty box: any first pixel replaces all four edges, and a
    // colour that is missing leaves count at 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};
Box box_of(const Pixels& px, int width, std::uint32_t colour) {
    Box b;
    for (std::size_t i = 0; i < px.size(); ++i) {
        // Only exact matches count, so edge pixels blended with the background are left out of the
        // box.
        if (px[i] != colour) continue;
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
        ++b.count;
    }
    return b;
}

TEST(TextLayer, ShadowsOnlyInOriginalColours) {
    const IndexedScreen s = capture([](Framebuffer& screen, const kit::DrawnText& t) {
        t.draw(screen, 0, "W", 40, 40, 14, true, 4);
    });
    const Rendered original = run(s, look_with(kFace1, TextColour::Original), 1280, 800);
    const Box shadow = box_of(original.out, 1280, kRed);
    const Box letter = box_of(original.out, 1280, kYellow);
    // Without enough pixels in both boxes, the edges compared next would still be the start values
    // or a stray dot.
    ASSERT_GT(shadow.count, 20);
    ASSERT_GT(letter.count, 20);
    // One source pixel right and down: 4 output pixels at this scale.
    EXPECT_NEAR(shadow.right - letter.right, 4, 1);
    // The tolerance of 1 allows for blended edge pixels, which box_of does not see.
    EXPECT_NEAR(shadow.bottom - letter.bottom, 4, 1);
    // The 1990 shadow was taken out with the letter.
    for (int y = 40; y < 50; ++y)
        for (int x = 40; x < 50; ++x) EXPECT_EQ(at(original.erased, x, y), 1);

    // The same capture with the same face, so the missing shadow comes from the colour mode alone.
    const Rendered contrast = run(s, look_with(kFace1, TextColour::HighContrast), 1280, 800);
    EXPECT_EQ(box_of(contrast.out, 1280, kRed).count, 0);
    EXPECT_GT(box_of(contrast.out, 1280, 0xFFFFFF).count, 20);  // white over the blue
}

TEST(TextLayer, AnOverdrawnCellIsErasedWhereItsInkShows) {
    // One cell of 8 x 8 pixels at column 20, row 10. Its after array holds the indices that
    // drawing the cell left behind, row by row, and the loop below copies them into the picture.
    auto cell = kit::text_cell(kit::CellPlan{.x = 20, .y = 10, .background = 1, .ink = 14});
    IndexedScreen s = page_of({cell});
    for (int y = 10; y < 18; ++y)
        for (int x = 20; x < 28; ++x)
            s.indices[static_cast<std::size_t>(y) * 320 + x] = cell.after[(y - 10) * 8 + (x - 20)];
    // Something else was drawn over two ink pixels and one background pixel.
    for (auto [x, y] : {std::pair{20, 10}, std::pair{21, 10}, std::pair{20, 17}})
        s.indices[static_cast<std::size_t>(y) * 320 + x] = 2;
    // A dirty cell is compared with what it drew, so pixels that something else has changed to 2
    // survive. An unmarked cell is not compared: its whole box becomes background, including the
    // three pixels set to 2.
    for (bool dirty : {true, false}) {
        s.text.shown[0].dirty = dirty;
        // A new copy for each round, or the second would start from a picture that is already
        // erased.
        std::vector<std::uint8_t> pic = s.indices;
        text::erase_replaced_glyphs(pic, 320, 200, s.text, look_with(kFace1, TextColour::Original));
        for (int y = 10; y < 18; ++y) {
            for (int x = 20; x < 28; ++x) {
                const bool drawn_over = at(s.indices, x, y) == 2;
                const std::uint8_t want = dirty && drawn_over ? 2 : 1;
                EXPECT_EQ(at(pic, x, y), want) << x << "," << y << (dirty ? " dirty" : "");
            }
        }
    }
}

TEST(TextLayer, UnusableInputDrawsNothing) {
    const IndexedScreen s = capture([](Framebuffer& screen, const kit::DrawnText& t) {
        t.draw(screen, 0, "TEXT", 20, 40, 14);
    });
    const Look look = look_with(kFace1, TextColour::HighContrast);
    std::vector<std::uint8_t> erased = s.indices;
    text::erase_replaced_glyphs(erased, 320, 200, s.text, look);
    // Shows that this page and look do erase when the sizes are right, so the refusals below are
    // due to the sizes.
    ASSERT_NE(erased, s.indices);
    // A picture whose length is not width x height is left alone.
    std::vector<std::uint8_t> short_pic(s.indices.begin(), s.indices.end() - 1);
    // One pixel short of 320 x 200. The call has to leave such a picture whole and not erase the
    // part that would fit.
    const auto kept = short_pic;
    text::erase_replaced_glyphs(short_pic, 320, 200, s.text, look);
    EXPECT_EQ(short_pic, kept);

    struct Case {
        const char* name;
        ScreenRect rect;
        std::uint64_t sw, sh, count;
    };
    // Each case breaks one condition and keeps the others valid. In the last one the rectangle
    // starts at column 1 and is 640 wide, so it would end at 641 in an output of 640.
    for (const Case& c : {
             Case{"no source width", {0, 0, 640, 400, 640, 400}, 0, 200, 640 * 400},
             Case{"empty rectangle", {0, 0, 0, 400, 640, 400}, 320, 200, 640 * 400},
             Case{"count differs", {0, 0, 640, 400, 640, 400}, 320, 200, 640 * 400 - 1},
             Case{"rectangle outside", {1, 0, 640, 400, 640, 400}, 320, 200, 640 * 400},
         }) {
        // The fill is a colour that neither white nor black text would produce, so any write
        // shows.
        Pixels out(c.count, 0x123456);
        text::render_text_layer(out, c.rect, c.sw, c.sh, erased, s.text, look);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](auto p) { return p == 0x123456; }))
            << c.name;
    }
}

TEST(TextLayer, ContrastColour) {
    // From contrast_model.py beside this test.
    struct Case {
        std::uint32_t pixel, hard, soft;
    };
    // The hard colour is white or black, and the switch falls between the greys 0x757575 and
    // 0x767676. The channels do not weigh the same: 0x0000AA gets white and 0x00AA00 black. The
    // soft colour is a grey on the same side, lighter where the hard one is white and darker where
    // it is black.
    for (const Case& c : {Case{0x000000, 0xFFFFFF, 0x5D5D5D}, Case{0xFFFFFF, 0x000000, 0x909090},
                          Case{0x0000AA, 0xFFFFFF, 0x7C7C7C}, Case{0xFFFF55, 0x000000, 0x8B8B8B},
                          Case{0x757575, 0xFFFFFF, 0xD7D7D7}, Case{0x767676, 0x000000, 0x292929},
                          Case{0x00AA00, 0x000000, 0x434343}}) {
        EXPECT_EQ(text::contrast_colour(c.pixel, false), c.hard) << std::hex << c.pixel;
        EXPECT_EQ(text::contrast_colour(c.pixel, true), c.soft) << std::hex << c.pixel;
    }
}

TEST(TextLayer, FoldChar) {
    struct Case {
        std::uint8_t code;
        std::optional<char32_t> ch;
    };
    // The codes stand on both sides of each range's ends. 0x20 to 0x5A and 0x61 to 0x7A stand for
    // themselves, 0xAF to 0xB9 lie 0x80 above their characters, and 0xD0 to 0xD9 are the digits
    // again, 0xA0 above theirs. The codes just outside fold to nothing.
    for (const Case& c :
         {Case{0x1F, {}}, Case{0x20, U' '}, Case{0x40, U'@'}, Case{0x5A, U'Z'}, Case{0x5B, {}},
          Case{0x60, {}}, Case{0x61, U'a'}, Case{0x7A, U'z'}, Case{0x7B, {}}, Case{0xAE, {}},
          Case{0xAF, U'/'}, Case{0xB0, U'0'}, Case{0xB9, U'9'}, Case{0xBA, {}}, Case{0xCF, {}},
          Case{0xD0, U'0'}, Case{0xD9, U'9'}, Case{0xDA, {}}, Case{0xFF, {}}})
        EXPECT_EQ(text::fold_char(c.code), c.ch) << int{c.code};
}

}  // namespace
