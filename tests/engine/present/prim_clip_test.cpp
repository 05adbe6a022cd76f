#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/present/prim.h"
#include "tests/kit/pictures.h"

namespace {

namespace fb = engine::fb;
namespace prim = engine::prim;

std::int32_t wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// fill_rect's pixels one put_pixel at a time, every row and column of the rectangle visited:
// one horizontal line a row from x to the wrapped right end, ends swapped when reversed, a
// dithered colour for runs and the low nibble for a one-pixel line of a masking clip mode.
void per_pixel_fill(fb::Framebuffer& s, std::uint8_t clip, std::uint32_t page, std::int32_t row,
                    std::int32_t x, std::int32_t rows, std::int32_t width, std::uint8_t colour,
                    std::uint8_t mode) {
    const bool masks = clip != 0 && clip != 2;
    std::int64_t left = x, right = wrap32(std::int64_t{x} + width - 1);
    if (left > right) std::swap(left, right);
    for (std::int64_t r = row; r < std::int64_t{row} + rows; ++r) {
        for (std::int64_t c = left; c <= right; ++c) {
            std::uint8_t pixel = colour;
            if (colour > 15 && !(masks && left == right))
                pixel = ((r + c) & 1) ? colour >> 4 : colour & 15;
            prim::put_pixel(s.view(), clip, page, wrap32(r), wrap32(c), pixel, mode);
        }
    }
}

// A screen with a pattern, so that AND, OR and XOR show what they do.
fb::Framebuffer patterned() {
    auto s = fb::new_screen();
    for (std::size_t i = 0; i < s.planes.size(); ++i)
        s.planes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 16) * 11);
    return s;
}

TEST(PrimClip, FillsDrawOnlyWhatCanChangeTheResult) {
    struct Case {
        const char* what;
        std::uint8_t clip;
        std::uint32_t page;
        std::int32_t row, x, rows, width;
        std::uint8_t colour, mode;
    };
    const std::vector<Case> cases = {
        {"clip 0 larger than the screen", 0, 1, -300, -700, 900, 2000, 0x5A, prim::kOr},
        {"clip 0 at the screen's edges", 0, 0, 199, 319, 5, 4, 9, prim::kReplace},
        {"clip 0 reversed", 0, 0, 10, 5, 3, -5, 7, prim::kXor},
        {"clip 1 one period of columns", 1, 7, 3, -9, 3, 65536, 0x3C, prim::kReplace},
        {"clip 1 columns, an even number of periods in XOR", 1, 2, 100, 5, 2, 2 * 65536 + 77, 0x1E,
         prim::kXor},
        {"clip 1 columns, an odd number of periods in XOR", 1, 2, 100, 5, 2, 65536 + 77, 0x1E,
         prim::kXor},
        {"clip 1 rows past a period", 1, 0, -20, 300, 8192 + 40, 12, 0xA5, prim::kReplace},
        {"clip 1 rows, two periods in XOR", 1, 0, 7, 3, 2 * 8192 + 5, 9, 0x0C, prim::kXor},
        {"clip 1 rows, one period in XOR", 1, 0, 7, 3, 8192 + 5, 9, 0x0C, prim::kXor},
        {"clip 1 rows in AND", 1, 3, 0, 40, 8192 + 900, 3, 0x21, prim::kAnd},
        {"clip 1 a column of one pixel", 1, 0, 5, 100, 8200, 1, 0x4B, prim::kOr},
        {"clip 2 past its column period", 2, 5, 1, -11, 2, 524288 + 50, 0x96, prim::kReplace},
        {"clip 2 in XOR", 2, 5, 1, -11, 2, 524288 + 50, 0x96, prim::kXor},
        {"clip 2 rows past a period", 2, 0, 9, 17, 8192 + 3, 20, 3, prim::kOr},
        {"clip 3 behaves as 1", 3, 0, 1, 65530, 2, 20, 0x81, prim::kXor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = patterned();
        auto want = patterned();
        prim::fill_rect(got, c.clip, c.page, c.row, c.x, c.rows, c.width, c.colour, c.mode);
        per_pixel_fill(want, c.clip, c.page, c.row, c.x, c.rows, c.width, c.colour, c.mode);
        EXPECT_EQ(kit::screen_difference(got, want), "");
    }
}

TEST(PrimClip, SpansWrapTheirAddressesLikeSinglePixels) {
    // Rows whose 8 KiB of masked columns run past the end of the planes, and spans longer than
    // a period of columns.
    struct Case {
        std::uint32_t page;
        std::int32_t row, left, right;
        std::uint8_t colour, mode;
    };
    const std::vector<Case> cases = {
        {7, 199, 0, 65535, 0x3C, prim::kReplace}, {7, 1, -5, 70000, 0x3C, prim::kXor},
        {0, 1600, 13, 200000, 9, prim::kOr},      {3, -1, -65541, -3, 0xF0, prim::kAnd},
        {6, 52, 65528, 65543, 0x12, prim::kXor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.row << " " << c.left);
        auto got = patterned();
        auto want = patterned();
        prim::draw_span(got.view(), c.page, c.row, c.left, c.right, c.colour, c.mode);
        for (std::int64_t x = c.left; x <= c.right; ++x) {
            const std::uint8_t pixel =
                c.colour > 15 ? (((c.row + x) & 1) ? c.colour >> 4 : c.colour & 15) : c.colour;
            prim::put_pixel(want.view(), 1, c.page, c.row, wrap32(x), pixel, c.mode);
        }
        EXPECT_EQ(kit::screen_difference(got, want), "");
    }
}

}  // namespace
