#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/present/ly.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"

namespace {

using engine::fb::Framebuffer;
using engine::ly::Drawings;
using engine::ly::DrawStyle;
using engine::ly::Primitive;
namespace ly = engine::ly;

Primitive op(std::uint8_t code, std::uint8_t arg, std::int16_t r1, std::int16_t x1,
             std::int16_t r2 = 0, std::int16_t x2 = 0) {
    return {r1, x1, r2, x2, code, arg};
}

struct Pixel {
    int row, x;
    std::uint8_t colour;
};

struct Case {
    const char* name;
    Drawings drawings;
    std::size_t index;
    std::int32_t row, x;
    std::vector<Pixel> want;  // every pixel of page 1 that is not 0 afterwards
};

std::vector<Pixel> rect(int top, int left, int bottom, int right, std::uint8_t colour) {
    std::vector<Pixel> out;
    for (int r = top; r <= bottom; ++r)
        for (int x = left; x <= right; ++x) out.push_back({r, x, colour});
    return out;
}

TEST(LyDrawing, DrawsPrimitivesOntoAPage) {
    std::vector<Pixel> frame = rect(5, 5, 5, 10, 3);
    for (auto p : rect(8, 5, 8, 10, 3)) frame.push_back(p);
    for (int r : {6, 7}) frame.insert(frame.end(), {{r, 5, 3}, {r, 10, 3}});

    const std::vector<Case> cases = {
        {"op 0 first", {{op(0, 0, 0, 0), op(4, 5, 1, 1)}}, 0, 0, 0, {}},
        {"op 7 skipped", {{op(7, 5, 1, 1), op(4, 6, 2, 3)}}, 0, 10, 20, {{12, 23, 6}}},
        {"filled rectangle", {{op(2, 4, 10, 20, 12, 25)}}, 0, 0, 0, rect(10, 20, 12, 25, 4)},
        {"outline", {{op(1, 3, 5, 5, 8, 10)}}, 0, 0, 0, frame},
        {"line",
         {{op(3, 2, 0, 5, 2, 0)}},
         0,
         0,
         0,
         {{2, 0, 2}, {2, 1, 2}, {1, 2, 2}, {1, 3, 2}, {0, 4, 2}, {0, 5, 2}}},
        {"colour 16 keeps the colour",
         {{op(4, 9, 0, 0), op(4, 16, 0, 2)}},
         0,
         0,
         0,
         {{0, 0, 9}, {0, 2, 9}}},
        {"XOR through op 5",
         {{op(5, 3, 0, 0), op(2, 7, 0, 0, 1, 1), op(2, 7, 1, 1, 2, 2)}},
         0,
         0,
         0,
         {{0, 0, 7}, {0, 1, 7}, {1, 0, 7}, {2, 1, 7}, {1, 2, 7}, {2, 2, 7}}},
        {"op 5 beyond the table",
         {{op(5, 4, 0, 0), op(2, 7, 0, 0, 1, 1), op(2, 7, 1, 1, 1, 1)}},
         0,
         0,
         0,
         rect(0, 0, 1, 1, 7)},
        {"nested and moved",
         {{op(6, 1, 10, 20), op(4, 1, 0, 0)}, {op(4, 2, 1, 1)}},
         0,
         100,
         100,
         {{111, 121, 2}, {100, 100, 1}}},
        {"nested drawing beyond the list",
         {{op(6, 9, 1, 1), op(4, 1, 0, 0)}},
         0,
         0,
         0,
         {{0, 0, 1}}},
        {"self nest stops at four frames",
         {{op(4, 5, 0, 0), op(6, 0, 1, 1)}, {}, {}},
         0,
         50,
         50,
         {{50, 50, 5}, {51, 51, 5}, {52, 52, 5}, {53, 53, 5}}},
        {"index beyond the list", {{op(4, 5, 0, 0)}}, 1, 0, 0, {}},
        {"origin off the screen", {{op(4, 5, 0, -10), op(4, 6, 3, 10)}}, 0, 3, INT32_MAX, {}},
        {"negative origin clamps",
         {{op(4, 5, 0, 0), op(4, 6, -32768, 10)}},
         0,
         INT32_MIN + 5,
         7,
         {}},
    };
    for (const auto& c : cases) {
        Framebuffer screen = engine::fb::new_screen();
        DrawStyle style;
        ly::draw_image(screen, 0, 1, c.drawings, c.index, c.row, c.x, style);
        Framebuffer want = engine::fb::new_screen();
        for (const Pixel& p : c.want) kit::poke_pixel(want, 1, p.row, p.x, p.colour);
        EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(want))
            << c.name << ": " << kit::screen_difference(screen, want);
    }
}

TEST(LyDrawing, StyleChangesPersist) {
    Framebuffer screen = engine::fb::new_screen();
    DrawStyle style;
    style.colour = 2;
    const Drawings d = {{op(5, 2, 0, 0), op(4, 16, 0, 0)}, {op(5, 1, 0, 0), op(4, 11, 0, 0)}};
    ly::draw_image(screen, 0, 0, d, 0, 0, 0, style);
    EXPECT_EQ(style.colour, 2);
    EXPECT_EQ(style.mode, 16);
    ly::draw_image(screen, 0, 0, d, 1, 0, 0, style);
    EXPECT_EQ(style.colour, 11);
    EXPECT_EQ(style.mode, 8);
    // OR with colour 2, then AND with 11: 2.
    EXPECT_EQ(kit::peek_pixel(screen, 0, 0, 0), 2);
}

}  // namespace

namespace {

TEST(LyDrawing, NestsDrawnOverAndOverEndAfter65536Primitives) {
    // Drawing 0 moves drawing 1 down a row at each of its 255 primitives, drawing 1 moves the
    // one-pixel drawing 2 right a column at each of its 255: each row of drawing 0 costs 511
    // primitives, so 128 rows come out whole and the 129th stops after 63 pixels.
    Drawings list(3);
    for (std::int16_t k = 0; k < 255; ++k) {
        list[0].push_back(op(6, 1, k, 0));
        list[1].push_back(op(6, 2, 0, k));
    }
    list[2] = {op(4, 15, 0, 0)};
    auto screen = engine::fb::new_screen();
    DrawStyle style;
    ly::draw_image(screen, 0, 0, list, 0, 0, 0, style);
    auto lit = [&](int row) {
        int n = 0;
        while (n < 320 && kit::peek_pixel(screen, 0, row, n) == 15) ++n;
        return n;
    };
    EXPECT_EQ(lit(0), 255);
    EXPECT_EQ(lit(127), 255);
    EXPECT_EQ(lit(128), 63);
    EXPECT_EQ(lit(129), 0);
}

}  // namespace

namespace {

// A screen of varied plane bytes, so that every write mode shows what it does to set and
// cleared bits alike.
Framebuffer patterned_screen() {
    Framebuffer screen = engine::fb::new_screen();
    std::uint32_t v = 12345;
    for (std::uint8_t& b : screen.planes) {
        v = v * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(v >> 16);
    }
    return screen;
}

// A glyph drawn through the kept masks (twice: once as it is made, once as it is found) leaves
// the screen and the style as the interpreted drawing does, in every phase, on the edges and
// past them in each clip mode (skipped, wrapped into the next page, or masked).
TEST(GlyphDrawing, KeptGlyphsDrawAsTheirPrimitives) {
    const Drawings list = {
        {op(2, 14, 0, 0, 7, 5), op(5, 3, 0, 0), op(3, 16, 1, 0, 6, 7), op(4, 9, 8, 2)},
        {op(2, 0x4E, -2, -3, 9, 4), op(5, 1, 0, 0), op(1, 16, 0, 0, 5, 9)},  // dither, AND
        {op(5, 2, 0, 0), op(3, 16, 0, 0, 0, 11), op(3, 12, 0, 3, 7, 3), op(0, 0, 0, 0),
         op(4, 1, 3, 3)},  // OR mode, the pen's own colour on a row, a column; op 0 ends it
        {op(5, 3, 0, 0)},  // only a mode: the style changes, no pixel does
        {op(6, 0, 1, 1)},  // nests: always interpreted
    };
    const Framebuffer background = patterned_screen();
    struct Place {
        std::uint8_t clip;
        std::uint32_t page;
        std::int32_t row, x;
    };
    std::vector<Place> places;
    for (std::int32_t x = 100; x < 108; ++x)
        for (std::int32_t row : {50, 51}) places.push_back({0, 2, row, x});
    for (const Place p :
         {Place{1, 7, 190, 311}, Place{2, 0, 0, 3}, Place{0, 0, -1, 40}, Place{0, 1, 195, 40},
          Place{0, 1, 30, 316}, Place{0, 1, 30, -2}, Place{1, 5, 30, 2}, Place{0, 3, 198, -5},
          Place{0, 3, -5, 315}, Place{2, 1, 196, 40}, Place{2, 7, 197, 316}, Place{2, 3, -3, -4},
          Place{1, 2, 197, 100}, Place{1, 2, 40, -3}})
        places.push_back(p);
    for (std::size_t code = 0; code < list.size(); ++code) {
        for (const std::uint8_t colour : {std::uint8_t{3}, std::uint8_t{0x9A}}) {
            for (const Place& p : places) {
                const std::string name = "glyph " + std::to_string(code) + " colour " +
                                         std::to_string(colour) + " at " + std::to_string(p.row) +
                                         "," + std::to_string(p.x) + " clip " +
                                         std::to_string(p.clip);
                Framebuffer want = background;
                DrawStyle want_style{{0, 8, 16, 24}, colour, 0};
                ly::draw_image(want, p.clip, p.page, list, code, p.row, p.x, want_style);
                for (int pass = 0; pass < 2; ++pass) {
                    Framebuffer got = background;
                    DrawStyle style{{0, 8, 16, 24}, colour, 24};
                    engine::textlog::draw_glyph(got, p.clip, p.page, list, code, p.row, p.x, style);
                    EXPECT_EQ(got.planes, want.planes) << name << " pass " << pass;
                    EXPECT_EQ(style.colour, want_style.colour) << name;
                    EXPECT_EQ(style.mode, want_style.mode) << name;
                }
            }
        }
    }
}

// A kept glyph is known by what it draws: the same list with a glyph changed in place, as a
// font read again from a changed file may be, draws the new glyph.
TEST(GlyphDrawing, AChangedGlyphInTheSameListDrawsAnew) {
    Drawings list = {{op(2, 5, 0, 0, 3, 3)}};
    const auto drawn = [&] {
        Framebuffer screen = engine::fb::new_screen();
        DrawStyle style;
        engine::textlog::draw_glyph(screen, 0, 0, list, 0, 10, 10, style);
        return screen;
    };
    const Framebuffer first = drawn();
    EXPECT_EQ(kit::peek_pixel(first, 0, 13, 13), 5);
    list[0][0] = op(2, 6, 0, 0, 1, 1);
    const Framebuffer second = drawn();
    EXPECT_EQ(kit::peek_pixel(second, 0, 11, 11), 6);
    EXPECT_EQ(kit::peek_pixel(second, 0, 13, 13), 0);
    Framebuffer want = engine::fb::new_screen();
    DrawStyle style;
    ly::draw_image(want, 0, 0, list, 0, 10, 10, style);
    EXPECT_EQ(second.planes, want.planes);
}

}  // namespace
