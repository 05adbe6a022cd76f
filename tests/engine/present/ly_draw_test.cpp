#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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
