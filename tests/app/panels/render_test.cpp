// Where the screen and the docked panels go in a window, and the canvas tools: the colour
// scheme, outlines, blits with their glyphs, dropping covered glyphs, a canvas's frame, the dock
// indicator and the pointer's place in the image.

#include "app/panels/render.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/panels/game_view.h"
#include "app/panels/picture.h"
#include "app/panels/registry.h"

namespace {

using app::Look;
using app::panels::PanelCanvas;
using app::panels::PanelRect;
using app::render::ScreenLayout;
using engine::textlog::TextRun;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// One window and look with the expected layout. A kind of nullopt stands for having no scene at
// all, which is not the same as a scene of another kind.
struct LayoutCase {
    const char* what;
    std::uint64_t width, height;
    app::Shape shape;
    app::Scale scale;
    app::LayoutPreset preset;
    std::optional<ScreenKind> kind;
    // In order: the image's left, top, width and height, the window's size, the canvas size, and a
    // flag that is true for the fitted 320 by 200 screen and false for the docked ground layout.
    ScreenLayout want;
};

// A fitted screen is centred with fractions cut off: 320 by 240 in 639 by 1000 starts at (159,
// 380), as 319 / 2 is 159. The docked layout fills the window instead and divides its size by the
// scale s. At s = 2 a 1280 by 800 window gives 640 by 400; in the classic shape rows are 1.2 times
// as tall, so 800 / 2.4 leaves 333.
TEST(ScreenLayout, Table) {
    using enum app::Shape;
    using enum app::Scale;
    using app::LayoutPreset;
    const auto modern = LayoutPreset::Modern;
    const auto ground = ScreenKind::Ground;
    // Two cases sit on either side of a limit: at 639 wide the window gets the fitted screen, at
    // 640 by 480 the docked one. The huge window is cut before anything is computed, so its canvas
    // is 8192 / 25 = 327 by 8192 / 30 = 273, and the layout reports the cut size as the window.
    const std::vector<LayoutCase> cases = {
        // k = min(1000 / 240, 639 / 320) = 1.
        {"narrow, integer",
         639,
         1000,
         Classic,
         Integer,
         modern,
         ground,
         {159, 380, 320, 240, 639, 1000, 320, 200, true}},
        // 1000 x 320 < 240 x 639 fails, so the width fills.
        {"narrow, fill",
         639,
         1000,
         Classic,
         Fill,
         modern,
         ground,
         {0, 260, 639, 479, 639, 1000, 320, 200, true}},
        // fit 4, v = min(800 / 268, 4) = 2.98, s = 2.
        {"ground, square integer",
         1280,
         800,
         Square,
         Integer,
         modern,
         ground,
         {0, 0, 1280, 800, 1280, 800, 640, 400, false}},
        // s = min(800 / 316, 4) = 2.53.
        {"ground, square fill",
         1280,
         800,
         Square,
         Fill,
         modern,
         ground,
         {0, 0, 1280, 800, 1280, 800, 505, 316, false}},
        // aspect 1.2: fit = 1066 / 320, v = min(800 / 321.6, 3.33) = 2.49, s = 2.
        {"ground, classic shape",
         1280,
         800,
         Classic,
         Integer,
         modern,
         ground,
         {0, 0, 1280, 800, 1280, 800, 640, 333, false}},
        // v = min(480 / 268, 2) = 1.79, s = 1.
        {"smallest docked window",
         640,
         480,
         Square,
         Integer,
         modern,
         ground,
         {0, 0, 640, 480, 640, 480, 640, 480, false}},
        // The classic preset keeps the look's integer scale: k = min(800 / 240, 4) = 3.
        {"classic preset",
         1280,
         800,
         Classic,
         Integer,
         LayoutPreset::Classic,
         ground,
         {160, 40, 960, 720, 1280, 800, 320, 200, true}},
        // A big modern window off the Ground screen fills: 800 x 320 / 240 = 1066 wide.
        {"modern, other screen",
         1280,
         800,
         Classic,
         Integer,
         modern,
         ScreenKind::Cg,
         {107, 0, 1066, 800, 1280, 800, 320, 200, true}},
        {"modern, no scene",
         1280,
         800,
         Classic,
         Integer,
         modern,
         std::nullopt,
         {107, 0, 1066, 800, 1280, 800, 320, 200, true}},
        // k = 0: fitted whatever the scale.
        {"below one screen",
         300,
         150,
         Classic,
         Integer,
         modern,
         ground,
         {50, 0, 200, 150, 300, 150, 320, 200, true}},
        {"empty window",
         0,
         480,
         Classic,
         Integer,
         modern,
         ground,
         {0, 0, 0, 0, 0, 480, 320, 200, true}},
        // Each side cut to 8,192; fit = 25.6, v = min(8192 / 321.6, 25.6) = 25.47, s = 25.
        {"huge window",
         20000,
         9000,
         Classic,
         Integer,
         modern,
         ground,
         {0, 0, 8192, 8192, 8192, 8192, 327, 273, false}},
    };
    for (const LayoutCase& c : cases) {
        // A new look for every case, so no setting carries over from the one before.
        Look look;
        look.shape = c.shape;
        look.scale = c.scale;
        look.layout.preset = c.preset;
        // Stays empty for the case without a scene, which must still get a layout.
        std::optional<Scene> scene;
        if (c.kind) scene = Scene{*c.kind};
        EXPECT_EQ(app::render::screen_layout(c.width, c.height, look, scene), c.want) << c.what;
    }
}

// A modern window large enough for docking has its integer scale replaced by Fill; a narrower
// window and the classic preset keep the look as it is. The table above shows the effect off the
// ground: 1066 pixels wide, where the classic preset gives 960.
TEST(ScreenLayout, EffectiveLook) {
    Look look;
    look.scale = app::Scale::Integer;
    EXPECT_EQ(app::render::effective_look(639, 1000, look), look);
    EXPECT_EQ(app::render::effective_look(640, 480, look).scale, app::Scale::Fill);
    look.layout.preset = app::LayoutPreset::Classic;
    EXPECT_EQ(app::render::effective_look(1280, 800, look), look);
}

// The scheme holds register numbers, not colours. For each role it takes the first register that
// has the wanted value, and a role whose value is nowhere gets a fixed register.
TEST(ColourScheme, FirstRegisterOfEachWantedValue) {
    using app::render::ColourScheme;
    // No register has a wanted value here, so what comes back is the list of fallbacks.
    engine::pal::Registers nines;
    nines.fill(9);
    EXPECT_EQ(app::render::colour_scheme(nines), (ColourScheme{7, 0, 15, 1, 8}));
    // The default registers: light 23 at 15, dim 16 at 8.
    EXPECT_EQ(app::render::colour_scheme(engine::pal::kDefaultRegisters),
              (ColourScheme{7, 0, 15, 1, 8}));
    engine::pal::Registers mixed = nines;
    mixed[4] = 7;
    mixed[6] = 7;  // the first one counts
    mixed[3] = 63;
    mixed[2] = 56;
    mixed[5] = 17;
    mixed[11] = 0;
    // Each number is the place of a value set above: 7 is first at 4, 0 at 11, 63 at 3, 17 at 5
    // and 56 at 2.
    EXPECT_EQ(app::render::colour_scheme(mixed), (ColourScheme{4, 11, 3, 5, 2}));
    // Preference goes before position: register 12 comes after register 3 and still wins, because
    // 23 is looked for first.
    mixed[12] = 23;  // preferred over 63
    mixed[13] = 1;   // preferred over 17
    EXPECT_EQ(app::render::colour_scheme(mixed), (ColourScheme{4, 11, 12, 13, 2}));
}

// Writes the canvas as one digit per pixel and one line per row, so a failed comparison shows the
// picture. It reads properly for pixel values up to 9, which the tests using it keep to.
std::string rows(const PanelCanvas& c) {
    std::string out;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) out += static_cast<char>('0' + c.at(x, y));
        out += '\n';
    }
    return out;
}

// The rectangle covers columns -1 to 2 and rows 1 to 3. Its left edge falls outside the canvas and
// is not drawn, so row 2 has a 9 only at column 2; clipping must not pull the edge in to column 0.
// A single-pixel rectangle is its own outline.
TEST(FrameRect, OutlineClippedToTheCanvas) {
    PanelCanvas c = app::panels::new_canvas(5, 4);
    app::panels::frame_rect(c, {-1, 1, 4, 3}, 9);
    EXPECT_EQ(rows(c), "00000\n99900\n00900\n99900\n");
    PanelCanvas one = app::panels::new_canvas(3, 3);
    app::panels::frame_rect(one, {1, 1, 1, 1}, 5);
    app::panels::frame_rect(one, {0, 0, 0, 3}, 5);  // no width: nothing
    EXPECT_EQ(rows(one), "000\n050\n000\n");
}

// Only place, size and page are set. Without text or ink this is enough for moving glyphs about;
// tests that need more fill it in.
TextRun glyph(std::int64_t x, std::int64_t y, std::uint64_t page) {
    TextRun run;
    run.x = x;
    run.y = y;
    run.page = page;
    run.width = 6;
    run.height = 8;
    return run;
}

// At (2, -1) the source's first row falls above the canvas. Its second row, 4 5 6, lands in row 0
// from column 2, where the 6 is clipped, giving 0045. The glyphs move by the same offset, so (1,
// 1) becomes (3, 0).
TEST(BlitCanvas, PixelsClippedAndGlyphsMoved) {
    PanelCanvas source = app::panels::new_canvas(3, 2);
    source.pixels = {1, 2, 3, 4, 5, 6};
    source.flag = 2;
    source.text.page = 5;
    source.text.palette[0] = 33;
    source.text.drawn = {glyph(1, 1, 5)};
    source.text.shown = {glyph(0, 0, 5)};

    PanelCanvas canvas = app::panels::new_canvas(4, 3);
    canvas.flag = 1;
    app::panels::blit_canvas(canvas, source, 2, -1);
    EXPECT_EQ(rows(canvas), "0045\n0000\n0000\n");
    // The flags of both canvases are combined: 1 and 2 give 3.
    EXPECT_EQ(canvas.flag, 3);
    // An empty canvas takes the source's surface and registers.
    EXPECT_EQ(canvas.text.page, 5u);
    EXPECT_EQ(canvas.text.palette[0], 33);
    ASSERT_EQ(canvas.text.drawn.size(), 1u);
    EXPECT_EQ(canvas.text.drawn[0].x, 3);
    EXPECT_EQ(canvas.text.drawn[0].y, 0);
    ASSERT_EQ(canvas.text.shown.size(), 1u);
    // A glyph that starts above the canvas keeps its negative row and is not clipped to 0.
    EXPECT_EQ(canvas.text.shown[0].y, -1);

    // A canvas with glyphs keeps its own surface, and the new glyphs take it.
    PanelCanvas other = app::panels::new_canvas(2, 2);
    other.text.page = 2;
    other.text.shown = {glyph(0, 0, 2)};
    // Moving this glyph right by 1 would overflow a signed number. The place must stay at the
    // maximum, as the check below expects.
    source.text.drawn[0].x = std::numeric_limits<std::int64_t>::max();
    app::panels::blit_canvas(other, source, 1, 1);
    EXPECT_EQ(rows(other), "00\n01\n");
    // The source's altered register must not show up here, because a canvas with glyphs keeps its
    // registers along with its page.
    EXPECT_EQ(other.text.palette, engine::pal::kDefaultRegisters);
    ASSERT_EQ(other.text.drawn.size(), 1u);
    EXPECT_EQ(other.text.drawn[0].page, 2u);
    EXPECT_EQ(other.text.drawn[0].x, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(other.text.shown.size(), 2u);
}

// The same source is blitted once by copy and once by move into equal targets. A change to the
// move path has to leave pixels, glyphs, page and registers as the copy path does.
TEST(BlitCanvas, AGivenUpSourceLandsAsACopiedOne) {
    // Into a canvas without glyphs a given-up source's lists are moved whole, into one with
    // glyphs appended: either way the canvas is the one the copy gives.
    PanelCanvas source = app::panels::new_canvas(3, 2);
    source.pixels = {1, 2, 3, 4, 5, 6};
    source.text.page = 5;
    source.text.drawn = {glyph(1, 1, 5), glyph(2, 0, 5)};
    source.text.shown = {glyph(0, 0, 5)};
    for (const bool with_glyphs : {false, true}) {
        PanelCanvas target = app::panels::new_canvas(4, 3);
        target.text.page = 2;
        if (with_glyphs) target.text.drawn = {glyph(0, 1, 2)};
        PanelCanvas copied = target, moved = target;
        app::panels::blit_canvas(copied, source, 1, -1);
        // A fresh copy is given up in each round, since the source is needed again for the second
        // one.
        PanelCanvas given = source;
        app::panels::blit_canvas(moved, std::move(given), 1, -1);
        EXPECT_EQ(moved.pixels, copied.pixels) << with_glyphs;
        EXPECT_EQ(moved.text, copied.text) << with_glyphs;
        // One glyph was there before in the second round, so the two from the source make three.
        ASSERT_EQ(moved.text.drawn.size(), with_glyphs ? 3u : 2u);
        // The last glyph of the source, (2, 0), moved by (1, -1). Its page is the source's 5 in an
        // empty target and the target's own 2 otherwise.
        EXPECT_EQ(moved.text.drawn.back().x, 3);
        EXPECT_EQ(moved.text.drawn.back().y, -1);
        EXPECT_EQ(moved.text.drawn.back().page, with_glyphs ? 2u : 5u);
    }
}

// A glyph is dropped when the rectangle meets both its columns and its inked rows. The rows run
// from the first to the last that hold ink, here 22 to 24, so a rectangle over the blank top of
// the cell leaves the glyph alone.
TEST(DropCoveredGlyphs, InkedRowsAndCellColumns) {
    // Ink in cell rows 2 to 4 of a glyph at (10, 20).
    TextRun inked = glyph(10, 20, 0);
    inked.before.assign(48, 0);
    inked.after.assign(48, 0);
    // Cell row r and column c are at r * 6 + c. As before is all zero, these two bytes are the
    // only ink, at (11, 22) and (15, 24).
    inked.after.data()[2 * 6 + 1] = 15;
    inked.after.data()[4 * 6 + 5] = 15;
    TextRun blank = glyph(10, 20, 0);  // no ink: rows 20..27
    TextRun lowered = blank;
    lowered.lowered = true;           // no ink: rows 22..29
    // The run's height field is still 8; the 16 rows come from the buffers, 96 bytes at 6 to a
    // row.
    TextRun tall = glyph(10, 20, 0);  // 16 rows, ink in the last: row 35
    tall.before.assign(96, 0);
    tall.after.assign(96, 0);
    tall.after.data()[15 * 6 + 2] = 15;

    struct Case {
        const char* what;
        TextRun run;
        PanelRect rect;
        bool dropped;
    } cases[] = {
        {"over the ink", inked, {0, 24, 100, 1}, true},
        {"above the ink", inked, {0, 0, 100, 22}, false},
        {"below the ink", inked, {0, 25, 100, 5}, false},
        {"right of the cell", inked, {16, 0, 10, 100}, false},
        {"the cell's last column", inked, {15, 0, 1, 100}, true},
        {"left of the cell", inked, {0, 0, 10, 100}, false},
        {"empty rectangle", inked, {10, 22, 0, 3}, false},
        {"inkless, row 27", blank, {0, 27, 100, 1}, true},
        {"inkless, row 28", blank, {0, 28, 100, 1}, false},
        {"lowered, row 29", lowered, {0, 29, 100, 1}, true},
        {"lowered, row 21", lowered, {0, 21, 100, 1}, false},
        {"a tall cell's last row", tall, {0, 35, 100, 1}, true},
        {"below a tall cell", tall, {0, 36, 100, 4}, false},
    };
    for (const Case& c : cases) {
        // The second glyph is far from every rectangle in the table. It shows that only covered
        // glyphs go, and that the remaining one is the right one.
        std::vector<TextRun> glyphs{c.run, glyph(200, 200, 0)};
        app::panels::drop_covered_glyphs(glyphs, c.rect);
        EXPECT_EQ(glyphs.size(), c.dropped ? 1u : 2u) << c.what;
        EXPECT_EQ(glyphs.back().x, 200) << c.what;
    }
}

// A frame is always 320 by 200, whatever the canvas. Columns and rows beyond that are left out,
// and what the canvas does not cover is 0.
TEST(FrameFromCanvas, FirstRowsAndColumnsWithTheText) {
    PanelCanvas wide = app::panels::new_canvas(400, 2);
    for (std::uint32_t x = 0; x < 400; ++x) wide.pixels[x] = static_cast<std::uint8_t>(x % 7 + 1);
    wide.text.shown = {glyph(3, 4, 0)};
    wide.text.palette[2] = 40;
    const auto frame = app::render::frame_from_canvas(wide);
    ASSERT_EQ(frame.indices.size(), 64000u);
    for (std::uint32_t x = 0; x < 320; ++x) EXPECT_EQ(frame.indices[x], x % 7 + 1) << x;
    // The start of row 1, which is blank in the canvas. Copying the pixels in one run instead of
    // row by row would put canvas column 320 here, with the value 320 % 7 + 1 = 6.
    EXPECT_EQ(frame.indices[320], 0);
    EXPECT_EQ(frame.text.shown, wide.text.shown);
    EXPECT_EQ(frame.palette[2], 40);

    PanelCanvas tall = app::panels::new_canvas(3, 300);
    std::ranges::fill(tall.pixels, std::uint8_t{9});
    const auto narrow = app::render::frame_from_canvas(tall);
    // The last frame row comes from canvas row 199 of 300, and column 3 is the first one the
    // narrow canvas does not have.
    EXPECT_EQ(narrow.indices[199 * 320 + 2], 9);
    EXPECT_EQ(narrow.indices[199 * 320 + 3], 0);
}

// While a panel is dragged, a strip two pixels thick marks the edge it would dock to, unless the
// window is only one pixel across. Bottom starts at 50 - 2 = 48 and Right at 100 - 2 = 98; a Fill
// panel is marked at the right edge as well.
TEST(DockIndicator, EdgeOfTheDraggedPanelsSide) {
    using app::panels::PanelSide;
    app::panels::PanelRegistry registry;
    for (const auto& [name, side] : {std::pair{"T", PanelSide::Top},
                                     {"B", PanelSide::Bottom},
                                     {"L", PanelSide::Left},
                                     {"R", PanelSide::Right},
                                     {"F", PanelSide::Fill}}) {
        app::panels::PanelEntry e;
        e.name = name;
        e.side = side;
        registry.entries.push_back(e);
    }
    app::panels::GameView view;
    EXPECT_FALSE(app::render::dock_indicator(registry, view, 100, 50));
    // A name that is not in the registry must be treated like no drag at all.
    view.drag_panel = "nobody";
    EXPECT_FALSE(app::render::dock_indicator(registry, view, 100, 50));
    struct Case {
        const char* name;
        std::uint32_t w, h;
        PanelRect want;
    } cases[] = {
        {"T", 100, 50, {0, 0, 100, 2}},  {"T", 100, 1, {0, 0, 100, 1}},
        {"B", 100, 50, {0, 48, 100, 2}}, {"B", 100, 1, {0, 0, 100, 1}},
        {"L", 100, 50, {0, 0, 2, 50}},   {"R", 100, 50, {98, 0, 2, 50}},
        {"F", 100, 50, {98, 0, 2, 50}},  {"R", 1, 50, {0, 0, 1, 50}},
    };
    for (const Case& c : cases) {
        view.drag_panel = c.name;
        const auto drawn = app::render::dock_indicator(registry, view, c.w, c.h);
        ASSERT_TRUE(drawn) << c.name;
        EXPECT_EQ(drawn->rect, c.want) << c.name << " " << c.w << "x" << c.h;
        EXPECT_EQ(drawn->canvas.width, c.want.width);
        EXPECT_EQ(drawn->canvas.height, c.want.height);
        // The count equals the area, so every pixel of the strip has colour 14.
        EXPECT_EQ(std::ranges::count(drawn->canvas.pixels, 14), c.want.width * c.want.height);
    }
}

// The image covers columns 10 to 109 and rows 20 to 69. With clamping the column 5 is kept as it
// is, while the far row is cut to a million pixels above the image's top. NaN and infinity have no
// usable place and give none even then.
TEST(PointerInImage, InsideOutsideClampAndCrt) {
    ScreenLayout l{10, 20, 100, 50, 200, 100, 320, 200, true};
    Look look;
    using P = std::optional<std::pair<std::int64_t, std::int64_t>>;
    auto at = [&](double x, double y, bool clamp) {
        return app::render::pointer_in_image(l, x, y, look, clamp);
    };
    EXPECT_EQ(at(15.7, 25.2, false), (P{{15, 25}}));
    EXPECT_EQ(at(110, 30, false), P{});
    EXPECT_EQ(at(5, -3e7, true), (P{{5, 20 - 1000000}}));
    EXPECT_EQ(at(std::numeric_limits<double>::quiet_NaN(), 30, true), P{});
    EXPECT_EQ(at(std::numeric_limits<double>::infinity(), 30, true), P{});
    look.screen = app::Screen::Crt;
    EXPECT_EQ(at(59.5, 44.5, false), (P{{60, 45}}));  // the centre stays
    EXPECT_EQ(at(10.2, 20.2, false), P{});            // a corner bends out of the image
    EXPECT_EQ(at(15.5, 22.5, false), (P{{14, 22}}));  // near the corner: moved outward
    ScreenLayout empty{0, 0, 0, 10, 200, 100, 320, 200, true};
    // An image without width gives none, even with clamping, as there is nothing to measure the
    // point against.
    EXPECT_EQ(app::render::pointer_in_image(empty, 0, 0, look, true), P{});
}

}  // namespace

namespace {

using app::panels::PanelEntry;
using app::panels::PanelRegistry;

// A docked entry with a real Picture view. The view shows the classic rectangle of the frame, or
// the frame's top left 60 by 20 when there is none, so what a panel shows does not depend on where
// rect puts it.
PanelEntry picture_entry(std::string name, PanelRect rect, app::panels::PanelSide side,
                         std::uint8_t priority, std::optional<PanelRect> classic) {
    PanelEntry e;
    e.name = std::move(name);
    e.side = side;
    e.priority = priority;
    e.classic = classic;
    e.placement = app::panels::Docked{rect};
    e.view = std::make_shared<app::picture::PictureView>(classic.value_or(PanelRect{0, 0, 60, 20}));
    return e;
}

// Pixel (x, y) holds (x + 3 * y) % 15 + 1: never 0, and a step down changes it differently from a
// step right, so a wrong row cannot pass for a wrong column. Of the glyphs, one lies under the
// overlay used below, one in the open and one in the top left part that the overlay shows.
app::panels::GameView frame_view() {
    app::panels::GameView view;
    for (std::size_t i = 0; i < 64000; ++i)
        view.frame.indices[i] = static_cast<std::uint8_t>((i % 320 + 3 * (i / 320)) % 15 + 1);
    view.frame.text.shown = {glyph(110, 55, 0), glyph(190, 100, 0), glyph(10, 5, 0)};
    for (auto& run : view.frame.text.shown) {
        run.ink_width = 6;
        run.text = {'a'};
    }
    // Both lists are the same, so the tests can expect the same number of glyphs in each.
    view.frame.text.drawn = view.frame.text.shown;
    return view;
}

// Docked panels come first, by rising priority and in registry order when equal, which is why b
// precedes a. Centred and anchored panels follow whatever their priority, since they have to be
// drawn on top.
TEST(CollectPanels, OrderAndTargets) {
    using app::panels::PanelSide;
    PanelRegistry registry;
    registry.entries = {
        picture_entry("over", {0, 0, 10, 10}, PanelSide::Centred, 1, std::nullopt),
        picture_entry("b", {0, 0, 10, 10}, PanelSide::Top, 5, std::nullopt),
        picture_entry("a", {0, 0, 10, 10}, PanelSide::Fill, 5, std::nullopt),
        picture_entry("low", {0, 0, 10, 10}, PanelSide::Left, 2, std::nullopt),
        picture_entry("win", {0, 0, 10, 10}, PanelSide::Left, 0, std::nullopt),
        picture_entry("owned", {0, 0, 10, 10}, PanelSide::Anchored, 0, std::nullopt),
        picture_entry("off", {0, 0, 10, 10}, PanelSide::Top, 0, std::nullopt),
        picture_entry("ground", {0, 0, 10, 10}, PanelSide::Top, 0, std::nullopt)};
    // The next four lines each take one panel out of the main screen: moved into window 7, owned
    // by window 7, hidden, or limited to another kind of screen. The first two appear again when
    // window 7 or any target is asked for.
    registry.entries[4].placement = app::panels::InWindow{7, 30, 40};
    registry.entries[5].owner = 7;
    registry.entries[6].hidden = true;
    registry.entries[7].kinds = {ScreenKind::Ground};
    PanelEntry bare;  // no view: nothing to show
    bare.name = "bare";
    registry.entries.push_back(bare);
    const app::panels::GameView view;
    auto names = [&](app::render::Target t) {
        std::string out;
        for (const PanelEntry* e :
             app::render::collect_panels(registry, Scene{ScreenKind::Picture}, view, t))
            out += e->name + " ";
        return out;
    };
    using K = app::render::Target::Kind;
    EXPECT_EQ(names({K::Main, 0}), "low b a over ");
    EXPECT_EQ(names({K::Any, 0}), "win low b a owned over ");
    EXPECT_EQ(names({K::Window, 7}), "win owned ");
    EXPECT_EQ(names({K::Window, 8}), "");

    const auto drawn = app::render::draw_panels(
        app::render::collect_panels(registry, Scene{ScreenKind::Picture}, view, {K::Window, 7}),
        Scene{ScreenKind::Picture}, view);
    // The drawn panels keep the collected order. The one placed in the window fills its 30 by 40,
    // the owned one keeps its own rectangle.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].window, 7u);
    EXPECT_EQ(drawn[0].rect, (PanelRect{0, 0, 30, 40}));
    EXPECT_EQ(drawn[1].rect, (PanelRect{0, 0, 10, 10}));
}

// The overlay is registered first but drawn last, over columns 100 to 159 and rows 50 to 69. The
// frame's glyph at (110, 55) is covered and dropped; the overlay's copy of the glyph at (10, 5)
// then lands on that very place. Both presets have to give the same result.
TEST(CurrentPlace, OverlaysCoverTheScreensText) {
    using app::panels::PanelSide;
    PanelRegistry registry;
    registry.entries = {
        picture_entry("over", {100, 50, 60, 20}, PanelSide::Centred, 1, std::nullopt),
        picture_entry("base", {0, 0, 320, 200}, PanelSide::Fill, 0, PanelRect{0, 0, 320, 200})};
    app::panels::GameView view = frame_view();
    for (std::uint8_t preset : {0, 1}) {
        view.layout_preset = preset;
        const PanelCanvas c =
            app::place::current_place(registry, Scene{ScreenKind::Picture}, view, 320, 200);
        EXPECT_EQ(c.at(5, 5), view.frame.indices[5 * 320 + 5]);
        EXPECT_EQ(c.at(100, 50), view.frame.indices[0]);  // the overlay shows (0, 0, 60, 20)
        EXPECT_EQ(c.at(159, 69), view.frame.indices[19 * 320 + 59]);
        // The glyph under the overlay is gone; the overlay's own glyph (10, 5) lies at (110, 55).
        std::vector<std::pair<std::int64_t, std::int64_t>> at;
        // Places are compared in list order: the base panel's glyphs stay ahead of the overlay's.
        for (const TextRun& run : c.text.shown) at.emplace_back(run.x, run.y);
        EXPECT_EQ(at, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                          {190, 100}, {10, 5}, {110, 55}}))
            << int{preset};
        EXPECT_EQ(c.text.drawn.size(), 3u);
    }
}

// The four panels tile the screen without a gap. The glyph at (190, 100) is six pixels wide and
// crosses the border at column 192, so drawing panel by panel yields it twice and makes four
// glyphs. The untouched classic screen uses the frame's own list and has three.
TEST(CurrentPlace, ClassicScreenKeepsItsOwnGlyphsOnlyUnchanged) {
    using app::panels::PanelSide;
    const PanelRect rects[] = {
        {0, 0, 320, 54}, {192, 54, 128, 146}, {0, 166, 192, 34}, {0, 54, 192, 112}};
    PanelRegistry registry;
    for (const PanelRect& r : rects)
        registry.entries.push_back(picture_entry("p" + std::to_string(r.y) + std::to_string(r.x), r,
                                                 PanelSide::Top, 0, r));
    app::panels::GameView view = frame_view();
    view.layout_preset = 1;
    const Scene ground{ScreenKind::Ground};
    // The glyph at (190, 100) overlaps two panels: once as the screen's own, twice as drawn.
    EXPECT_EQ(app::place::current_place(registry, ground, view, 320, 200).text.shown.size(), 3u);
    // Moving one panel is enough to give up the screen's own list, even with the classic preset
    // still on.
    registry.entries[1].placement = app::panels::Docked{PanelRect{200, 54, 120, 146}};
    EXPECT_EQ(app::place::current_place(registry, ground, view, 320, 200).text.shown.size(), 4u);
    // The panel goes back first, so that the last check differs from the first one in the preset
    // alone.
    registry.entries[1].placement = app::panels::Docked{rects[1]};
    view.layout_preset = 0;
    EXPECT_EQ(app::place::current_place(registry, ground, view, 320, 200).text.shown.size(), 4u);
}

}  // namespace
