// The boxed Esc told from the game's own drawings in a frame three times the screen's size.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/kit/chargen_screens.h"

namespace {

constexpr std::uint32_t kBack = 0x00AA00;
constexpr std::uint32_t kInk = 0x000000;

struct Canvas {
    kit::Picture p{960, 600, std::vector<std::uint32_t>(960u * 600u, kBack)};
    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
              std::uint32_t c) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x) p.pixels[std::size_t{y} * p.width + x] = c;
    }
    // The outline of [x0, x1) x [y0, y1], `thick` pixels wide.
    void frame(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
               std::uint32_t thick) {
        fill(x0, y0, x1, y0 + thick, kInk);
        fill(x0, y1 + 1 - thick, x1, y1 + 1, kInk);
        fill(x0, y0, x0 + thick, y1 + 1, kInk);
        fill(x1 - thick, y0, x1, y1 + 1, kInk);
    }
    // Three glyphs' strokes from column x, the first one's smoothed edge at x - 1 on a few rows.
    void glyphs(std::uint32_t x, std::uint32_t y) {
        for (std::uint32_t g = 0; g < 3; ++g) fill(x + 24 * g, y, x + 24 * g + 6, y + 23, kInk);
        fill(x - 1, y, x, y + 4, 0x555555);
    }
};

struct Case {
    std::string what;
    void (*draw)(Canvas&);
    bool boxed;
};

TEST(EscBoxed, OnlyTheWindowsThinBoxAroundThreeGlyphs) {
    const Case cases[] = {
        {"a box one pixel thick",
         [](Canvas& c) {
             c.frame(300, 100, 372, 130, 1);
             c.glyphs(301, 104);
         },
         true},
        {"the glyphs alone", [](Canvas& c) { c.glyphs(301, 104); }, false},
        {"a drawing of the screen scaled three times",
         [](Canvas& c) {
             c.frame(300, 100, 372, 130, 3);
             c.glyphs(306, 106);
         },
         false},
        {"a highlight bar with its text cut out",
         [](Canvas& c) {
             c.fill(300, 100, 372, 131, kInk);
             c.fill(306, 104, 312, 126, kBack);
         },
         false},
        {"a menu's frame",
         [](Canvas& c) {
             c.frame(300, 100, 600, 130, 1);
             c.glyphs(301, 104);
         },
         false},
    };
    for (const Case& k : cases) {
        Canvas c;
        k.draw(c);
        EXPECT_EQ(kit::esc_boxed(c.p), k.boxed) << k.what;
    }
}

}  // namespace
