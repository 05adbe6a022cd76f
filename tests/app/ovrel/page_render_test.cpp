// The Ovrel page window's renderer on synthetic page canvases with built-in face 1: the runs and
// their code map, labels centred again in their buttons or left where the page put them,
// shrinking to fit, fixed and contrast colours, the unit-size and layout guards, and the
// ordinary renderer as the fallback without a font. The expected contrast colours are those
// that tests/app/pipeline/contrast_model.py prints.

#include "app/ovrel/page_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/ovrel/layout.h"
#include "app/panels/canvas.h"
#include "app/pipeline/screen.h"
#include "app/pipeline/text.h"

namespace {

using app::Look;
using app::Pixels;
using app::SavedFont;
using app::ovrel::OvrelWindowLayout;
using app::ovrel::TextRun;
using app::panels::PanelCanvas;
using app::render::DrawnPanel;

constexpr std::uint32_t kW = 320, kH = 250;  // the page in units
constexpr std::uint64_t kScale = 4;          // pixels per unit in the test window

Look face1_look() {
    Look look;
    look.font = SavedFont{SavedFont::Builtin{1}};
    return look;
}

OvrelWindowLayout window(std::uint64_t scale = kScale) {
    return {0, 0, kW * scale, kH * scale, kW * scale, kH * scale, kW, kH};
}

void fill(PanelCanvas& c, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
          std::uint8_t colour) {
    for (std::int64_t j = y; j < y + h; ++j)
        for (std::int64_t i = x; i < x + w; ++i)
            if (c.contains(i, j)) c.pixels[static_cast<std::size_t>(j * c.width + i)] = colour;
}

// The page's canvas: colour 7 with one filled box, drawn before the text is placed on it.
PanelCanvas page(std::int64_t bx, std::int64_t by, std::int64_t bw, std::int64_t bh,
                 std::uint8_t box) {
    PanelCanvas c = app::panels::new_canvas(kW, kH);
    fill(c, 0, 0, kW, kH, 7);
    fill(c, bx, by, bw, bh, box);
    return c;
}

std::vector<DrawnPanel> panels_of(PanelCanvas canvas) {
    std::vector<DrawnPanel> out;
    out.push_back({"Ovrel", {0, 0, kW, kH}, std::nullopt, std::move(canvas)});
    return out;
}

Pixels render(PanelCanvas canvas, const Look& look = face1_look()) {
    return app::ovrel::render_page_window(panels_of(std::move(canvas)), window(), look);
}

// The pixels of a unit rectangle that differ from the colour: their column and row bounds (in
// buffer pixels, the ends exclusive) and the one farthest from the colour.
struct Ink {
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), right = 0;
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = 0;
    std::uint32_t strongest = 0;
    std::size_t count = 0;
    double centre() const { return (left + right) / 2.0; }
};

int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s : {16, 8, 0}) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

Ink ink_in(const Pixels& buffer, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
           std::uint32_t background) {
    const auto stride = static_cast<std::int64_t>(kW * kScale);
    Ink ink;
    int far = 0;
    const auto k = static_cast<std::int64_t>(kScale);
    for (std::int64_t j = y * k; j < (y + h) * k; ++j) {
        for (std::int64_t i = x * k; i < (x + w) * k; ++i) {
            const std::uint32_t p = buffer[static_cast<std::size_t>(j * stride + i)];
            if (p == background) continue;
            ++ink.count;
            ink.left = std::min(ink.left, i);
            ink.right = std::max(ink.right, i + 1);
            ink.top = std::min(ink.top, j);
            ink.bottom = std::max(ink.bottom, j + 1);
            if (distance(p, background) > far) {
                far = distance(p, background);
                ink.strongest = p;
            }
        }
    }
    return ink;
}

std::uint32_t ega(std::uint8_t index,
                  const engine::pal::Registers& registers = engine::pal::kDefaultRegisters) {
    const std::uint8_t one[] = {index};
    return app::screen::colourize(one, registers, Look{})[0];
}

engine::textlog::TextRun glyph(std::uint8_t code, std::int64_t x, std::int64_t y,
                               std::uint8_t colour, std::uint8_t advance = 3) {
    engine::textlog::TextRun g;
    g.x = x;
    g.y = y;
    g.colour = colour;
    g.ink_width = advance;
    g.width = advance;
    g.height = 8;
    g.text.push_back(code);
    return g;
}

TEST(OvrelPageRuns, CodeMapSortingAndJoining) {
    // Placed out of order: the lower line first, a gap, an equal position twice.
    const std::vector<engine::textlog::TextRun> glyphs{
        glyph('z', 10, 30, 2),       glyph(31, 10, 20, 136),    glyph(176, 13, 20, 9),
        glyph(185, 16, 20, 1),       glyph(208, 19, 20, 12),    glyph(217, 22, 20, 3),
        glyph(175, 25, 20, 4),       glyph('[', 28, 20, 5),     glyph('~', 31, 20, 6),
        glyph(200, 34, 20, 7),       glyph(127, 37, 20, 8),     glyph(10, 40, 20, 10),
        glyph('a', 50, 20, 64 + 11), glyph('b', 53, 20, 13, 5), glyph('c', 58, 20, 14),
        glyph('d', 58, 20, 15),      glyph('`', 10, 25, 0)};
    const std::vector<TextRun> runs = app::ovrel::group_text_runs(glyphs);
    const std::vector<TextRun> want{
        {"\u201409"
         "09/[~   ",
         10,
         43,
         20,
         true,
         false,
         {8, 9, 1, 12, 3, 4, 5, 6, 7, 8, 10}},
        // 'a' starts a run at 50 (the previous ended at 43); 'b' advances 5; 'c' then 'd'
        // keep their placing order at x 58, and only 'c' begins where 'b' ends.
        {"abc", 50, 61, 20, false, true, {11, 13, 14}},
        {"d", 58, 61, 20, false, false, {15}},
        {"`", 10, 13, 25, false, false, {0}},
        {"z", 10, 13, 30, false, false, {2}},
    };
    EXPECT_EQ(runs, want);
    EXPECT_TRUE(app::ovrel::group_text_runs({}).empty());
}

TEST(OvrelPageRender, TabLabelCentredWithinFourUnitsLeftAtFive) {
    // Tab strip button 0 at (4, 4), 42 x 16: its centre is at x 25; "Help" is 12 units wide.
    struct Case {
        std::int32_t off;
        bool centred;
    };
    for (const Case c :
         {Case{0, true}, Case{4, true}, Case{-4, true}, Case{5, false}, Case{-5, false}}) {
        SCOPED_TRACE(c.off);
        PanelCanvas canvas = page(4, 4, 42, 16, 8);
        const std::int32_t start = 19 + c.off;
        app::ovrel::put_text_line(canvas, "Help", start, 8, 15);
        const Ink ink = ink_in(render(canvas), 4, 4, 42, 16, ega(8));
        ASSERT_GT(ink.count, 0u);
        if (c.centred) {
            EXPECT_NEAR(ink.centre(), 25.0 * kScale, 3.0);
        } else {
            // Left-aligned at start x sx: the first stem a pixel or two past the pen.
            const auto pen = static_cast<std::int64_t>(start * kScale);
            EXPECT_GE(ink.left, pen);
            EXPECT_LE(ink.left, pen + 6);
            EXPECT_GT(std::abs(ink.centre() - 25.0 * kScale), 6.0);
        }
    }
}

TEST(OvrelPageRender, OverlongLabelShrinksToItsButton) {
    // "QoL request" button at (56, 28), 120 x 16; the label is centred and 114 units wide.
    const std::string label = "QoL request, QoL request, QoL request!";
    ASSERT_EQ(label.size(), 38u);
    const auto face = app::font_menu::load_font(face1_look().font);
    ASSERT_TRUE(face);
    const float p = float(kScale) * 9.0f / *app::ovrel::line_height_ratio(*face);
    // Unshrunk it would pass the button's inner width of 116 units.
    ASSERT_GT(app::ovrel::layout_glyphs(*face, label, p).width, 116.0f * float(kScale) * 1.2f);

    PanelCanvas canvas = page(56, 28, 120, 16, 8);
    app::ovrel::put_text_line(canvas, label, 59, 32, 15);
    const Pixels out = render(canvas);
    const Ink inside = ink_in(out, 56, 28, 120, 16, ega(8));
    EXPECT_GT(inside.right - inside.left, static_cast<std::int64_t>(100 * kScale));
    EXPECT_NEAR(inside.centre(), 116.0 * kScale, 6.0);
    // Nothing of it outside the button's fill.
    const Ink left = ink_in(out, 0, 28, 56, 16, ega(7));
    const Ink right = ink_in(out, 176, 28, 144, 16, ega(7));
    EXPECT_EQ(left.count + right.count, 0u);
}

TEST(OvrelPageRender, ColoursFixedAutomaticAndDim) {
    engine::pal::Registers inverted = engine::pal::kDefaultRegisters;
    inverted[8] = 63;  // colour 8 white
    inverted[15] = 0;  // colour 15 black
    struct Case {
        const char* name;
        std::uint8_t box, text;
        engine::pal::Registers registers;
        std::uint32_t want;
    };
    const Case cases[] = {
        // Colour 15 is never fixed: black or white by contrast with the fill beneath.
        {"15 on grey 8", 8, 15, engine::pal::kDefaultRegisters, 0xFFFFFF},
        {"15 on white 8", 8, 15, inverted, 0x000000},
        // Colour 12 is fixed, except over its own colour.
        {"12 on 7", 7, 12, engine::pal::kDefaultRegisters, 0xFF5555},
        {"12 on 12", 12, 12, engine::pal::kDefaultRegisters, 0x000000},
        {"2 on 7", 7, 2, engine::pal::kDefaultRegisters, 0x00AA00},
        // Colour 8, recorded as 136, is dim: contrast 3.2 from white.
        {"8 on 15", 15, 8, engine::pal::kDefaultRegisters, 0x909090},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelCanvas canvas = page(4, 100, 200, 16, c.box);
        canvas.text.palette = c.registers;
        app::ovrel::put_text_line(canvas, "Mm#WX", 10, 104, c.text);
        const std::uint32_t under = ega(c.box, c.registers);
        const Ink ink = ink_in(render(canvas), 4, 100, 200, 16, under);
        ASSERT_GT(ink.count, 0u);
        EXPECT_EQ(ink.strongest, c.want);
        if (c.want == 0 || c.want == 0xFFFFFF) {
            EXPECT_EQ(c.want, app::text::contrast_colour(under, c.text == 8));
        }
    }
}

TEST(OvrelPageRender, PageCodesDrawTheirCharacters) {
    // The small digits draw as the digits themselves.
    PanelCanvas small = page(0, 0, 0, 0, 7), plain = small;
    app::ovrel::put_text_line(small, "\xb0\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9", 10, 60, 0);
    app::ovrel::put_text_line(plain, "0123456789", 10, 60, 0);
    const Pixels digits = render(small);
    EXPECT_EQ(digits, render(plain));
    EXPECT_GT(ink_in(digits, 0, 56, kW, 16, ega(7)).count, 0u);

    // Code 31 is an em dash: a bar wider than a hyphen and far wider than it is thick.
    PanelCanvas dash = page(0, 0, 0, 0, 7), hyphen = dash;
    app::ovrel::put_text_line(dash, "\x1f", 10, 60, 0);
    app::ovrel::put_text_line(hyphen, "-", 10, 60, 0);
    const Ink d = ink_in(render(dash), 0, 56, kW, 16, ega(7));
    const Ink h = ink_in(render(hyphen), 0, 56, kW, 16, ega(7));
    ASSERT_GT(d.count, 0u);
    ASSERT_GT(h.count, 0u);
    EXPECT_GT(d.right - d.left, h.right - h.left);
    EXPECT_GE(d.right - d.left, 3 * (d.bottom - d.top));
}

TEST(OvrelPageRender, ZeroUnitSizeCountsAsOne) {
    PanelCanvas canvas = page(4, 4, 42, 16, 8);
    app::ovrel::put_text_line(canvas, "Map", 20, 8, 15);
    auto one_unit = [&](std::uint32_t units) {
        OvrelWindowLayout l = window();
        l.unit_width = l.unit_height = units;
        std::vector<DrawnPanel> p = panels_of(canvas);
        p[0].rect = {0, 0, 1, 1};
        return app::ovrel::render_page_window(std::move(p), l, face1_look());
    };
    const Pixels zero = one_unit(0);
    EXPECT_EQ(zero, one_unit(1));
    EXPECT_EQ(zero, render(canvas));  // one unit spans the whole content
}

TEST(OvrelPageRender, WithoutAFontTheOrdinaryRendererDrawsTheWindow) {
    Look look = face1_look();
    look.font = SavedFont{SavedFont::File{"no-such-font-here.ttf"}};
    look.background = app::Background::DarkGrey;
    PanelCanvas canvas = page(4, 4, 42, 16, 8);
    app::ovrel::put_text_line(canvas, "Help", 19, 8, 15);
    OvrelWindowLayout l{10, 20, 1200, 900, 1280, 1000, kW, kH};
    std::vector<DrawnPanel> p = panels_of(canvas);
    const Pixels fallback =
        app::render::render_panel_window(p, app::ovrel::screen_layout_of(l), look);
    ASSERT_EQ(fallback.size(), 1280u * 1000u);
    EXPECT_EQ(app::ovrel::render_page_window(std::move(p), l, look), fallback);
}

TEST(OvrelPageRender, PanelsClampedSkippedAndLaidInOrder) {
    const std::uint32_t bg = 0x181818;
    Look look = face1_look();
    look.background = app::Background::DarkGrey;
    PanelCanvas red = page(0, 0, kW, kH, 4), blue = page(0, 0, kW, kH, 1);
    app::ovrel::put_text_line(red, "Mm", 10, 10, 15);
    const auto at = [](const Pixels& p, std::uint64_t x, std::uint64_t y) {
        return p[y * kW * kScale + x];
    };

    // A content area that does not fit the buffer draws nothing.
    OvrelWindowLayout off = window();
    off.content_x = 1;
    const Pixels none = app::ovrel::render_page_window(panels_of(red), off, look);
    ASSERT_EQ(none.size(), std::size_t{kW * kH * kScale * kScale});
    EXPECT_TRUE(std::ranges::all_of(none, [&](std::uint32_t p) { return p == bg; }));

    // A rectangle past every 32-bit edge is cut to the content; the skip flag leaves the
    // panel out; a later panel paints over an earlier one.
    std::vector<DrawnPanel> list = panels_of(red);
    list[0].rect = {-100, 125, std::numeric_limits<std::uint32_t>::max(), 1u << 31};
    list.push_back({"Blue", {160, 0, 160, 250}, std::nullopt, blue});
    list.push_back({"Skipped", {0, 0, kW, kH}, std::nullopt, blue});
    list.back().canvas.flag = 1;
    const Pixels out = app::ovrel::render_page_window(std::move(list), window(), look);
    EXPECT_EQ(at(out, 10, 10), bg);
    EXPECT_EQ(at(out, 10, 600), ega(4));
    EXPECT_EQ(at(out, 1279, 999), ega(1));
    EXPECT_EQ(at(out, 660, 10), ega(1));
    EXPECT_EQ(at(out, 620, 10), bg);

    // Text past the panel's right edge is cut there: the face is wider than 3 units a letter.
    PanelCanvas edge = page(0, 0, kW, kH, 7);
    app::ovrel::put_text_line(edge, "MMM", 311, 100, 0);
    std::vector<DrawnPanel> half = panels_of(edge);
    half[0].rect = {0, 0, kW / 2, kH};
    const Pixels cut = app::ovrel::render_page_window(std::move(half), window(), look);
    std::size_t inked = 0, outside = 0;
    for (std::uint64_t y = 400; y < 440; ++y) {
        for (std::uint64_t x = 600; x < 640; ++x) inked += at(cut, x, y) != ega(7);
        for (std::uint64_t x = 640; x < 700; ++x) outside += at(cut, x, y) != bg;
    }
    EXPECT_GT(inked, 0u);
    EXPECT_EQ(outside, 0u);
}

}  // namespace
