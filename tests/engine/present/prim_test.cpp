#include "engine/present/prim.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/screen.h"

namespace {

namespace fb = engine::fb;
namespace prim = engine::prim;
using prim::kAnd;
using prim::kOr;
using prim::kReplace;
using prim::kXor;

struct Op {
    enum Kind { Fill, Line, Frame, Span } kind;
    std::vector<int> a;  // the call's arguments after the screen, in order
};

void run(fb::Framebuffer& s, const Op& op) {
    const auto& a = op.a;
    auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    auto pg = [](int v) { return static_cast<std::uint32_t>(v); };
    switch (op.kind) {
        case Op::Fill:
            prim::fill_rect(s, u8(a[0]), pg(a[1]), a[2], a[3], a[4], a[5], u8(a[6]), u8(a[7]));
            break;
        case Op::Line:
            prim::draw_line(s.view(), u8(a[0]), pg(a[1]), a[2], a[3], a[4], a[5], u8(a[6]),
                            u8(a[7]));
            break;
        case Op::Frame:
            prim::draw_frame(s, u8(a[0]), pg(a[1]), a[2], a[3], a[4], a[5], u8(a[6]), u8(a[7]));
            break;
        case Op::Span:
            prim::draw_span(s.view(), pg(a[0]), a[1], a[2], a[3], u8(a[4]), u8(a[5]));
            break;
    }
}

// Expected hashes come from a per-pixel model of the addressing, write-mode, dither and line
// rules, independent of the byte-at-a-time span code.
TEST(PrimGolden, DrawingCasesHashThePlanes) {
    struct Case {
        std::string name;
        std::vector<Op> ops;
        std::uint64_t want;
    };
    const std::vector<Case> cases = {
        {"fill replace", {{Op::Fill, {1, 0, 10, 3, 5, 20, 9, kReplace}}}, 0xa86b33d3da78c825},
        {"dither full page",
         {{Op::Fill, {1, 2, 0, 0, 200, 320, 0x5A, kReplace}}},
         0x5be346b5dc6f27a5},
        {"clip 0 off corner",
         {{Op::Fill, {0, 0, -3, 310, 10, 20, 7, kReplace}}},
         0xca256cf12921ee97},
        {"clip 1 runs into next row",
         {{Op::Fill, {1, 0, 5, 315, 2, 12, 15, kReplace}}},
         0x38ed19dc9b9c6e75},
        {"modes stack",
         {{Op::Fill, {1, 0, 0, 0, 20, 100, 15, kReplace}},
          {Op::Fill, {1, 0, 5, 7, 10, 50, 0x05, kAnd}},
          {Op::Fill, {1, 0, 8, 60, 4, 30, 0x08, kOr}},
          {Op::Fill, {1, 0, 0, 90, 20, 20, 0x0C, kXor}}},
         0x3ab7fce2eb9fbe4d},
        {"lines clip 0",
         {{Op::Line, {0, 0, 199, 0, 0, 37, 14, kReplace}},
          {Op::Line, {0, 0, 3, 300, 10, -5, 3, kXor}}},
         0x38449913edabe5fb},
        {"frame wraps page 7",
         {{Op::Frame, {1, 7, 180, 250, 215, 330, 0x0B, kReplace}}},
         0xbee09fc72af46c1},
        {"xor span dither",
         {{Op::Fill, {1, 1, 0, 0, 16, 320, 6, kReplace}}, {Op::Span, {1, 7, 5, 250, 0x3C, kXor}}},
         0x847efd1bbff50c95},
        {"clip 2 negative x",
         {{Op::Line, {2, 1, 0, -20, 0, 10, 0x21, kReplace}}},
         0x46c94c8a0b2ba7c9},
        {"negative width and vertical dither",
         {{Op::Fill, {1, 3, 50, 100, 3, -4, 0x1E, kReplace}},
          {Op::Line, {1, 3, 60, 5, 70, 5, 0x1E, kOr}}},
         0x83a8a1eae2d14496},
        {"span slow path", {{Op::Span, {0, 3, -5, 20, 9, kReplace}}}, 0x11b15bf0a7d8c0c5},
        {"steep clip 1 and clip 5 span",
         {{Op::Line, {1, 0, 0, 100, 50, 90, 4, kReplace}},
          {Op::Line, {5, 0, 10, 10, 10, 40, 0x71, kReplace}}},
         0xc825b48cba7bfc04},
    };
    for (const auto& c : cases) {
        auto screen = fb::new_screen();
        for (const auto& op : c.ops) run(screen, op);
        EXPECT_EQ(kit::planes_hash(screen), c.want) << c.name;
    }
}

TEST(PrimPixel, ClippingAndUnclippedAddresses) {
    auto screen = fb::new_screen();
    const auto blank = kit::planes_hash(screen);
    prim::put_pixel(screen.view(), 0, 0, 200, 0, 15, kReplace);
    prim::put_pixel(screen.view(), 0, 0, 0, -1, 15, kReplace);
    prim::put_pixel(screen.view(), 0, 0, -1, 5, 15, kReplace);
    EXPECT_EQ(kit::planes_hash(screen), blank);

    prim::put_pixel(screen.view(), 1, 0, 200, 0, 0x09, kReplace);  // the unshown tail of page 0
    EXPECT_EQ(screen.planes[0 * 65536 + 8000], 0x80);
    EXPECT_EQ(screen.planes[1 * 65536 + 8000], 0x00);
    EXPECT_EQ(screen.planes[3 * 65536 + 8000], 0x80);
    // Colours above 15 put only their low nibble.
    prim::put_pixel(screen.view(), 1, 0, 0, 9, 0xF2, kReplace);
    EXPECT_EQ(kit::peek_pixel(screen, 0, 0, 9), 2);
}

TEST(PrimPixel, WriteModesActOnThePixelsOwnBitOnly) {
    struct Case {
        std::uint8_t old_colour, colour, mode, want;
    };
    const Case cases[] = {
        {0b1010, 0b0110, kReplace, 0b0110},
        {0b1010, 0b0110, kAnd, 0b0010},
        {0b1010, 0b0110, kOr, 0b1110},
        {0b1010, 0b0110, kXor, 0b1100},
        {0b1011, 0, kAnd, 0},
        {0b1011, 0, kOr, 0b1011},
        {0b1010, 0b0110, 7, 0b0110},  // unknown modes replace
    };
    for (const auto& c : cases) {
        auto screen = fb::new_screen();
        for (int x = 0; x < 8; ++x) kit::poke_pixel(screen, 0, 3, 8 + x, 0b0101);
        kit::poke_pixel(screen, 0, 3, 11, c.old_colour);
        prim::put_pixel(screen.view(), 0, 0, 3, 11, c.colour, c.mode);
        EXPECT_EQ(kit::peek_pixel(screen, 0, 3, 11), c.want) << int(c.mode);
        for (int x : {8, 10, 12, 15}) EXPECT_EQ(kit::peek_pixel(screen, 0, 3, x), 0b0101);
    }
}

TEST(PrimModes, XorTwiceRestoresAndAndOrIdentities) {
    auto screen = fb::new_screen();
    prim::fill_rect(screen, 1, 0, 0, 0, 40, 200, 0x37, kReplace);
    const auto base = kit::planes_hash(screen);
    prim::fill_rect(screen, 1, 0, 3, 5, 30, 101, 0x5C, kXor);
    EXPECT_NE(kit::planes_hash(screen), base);
    prim::fill_rect(screen, 1, 0, 3, 5, 30, 101, 0x5C, kXor);
    EXPECT_EQ(kit::planes_hash(screen), base);
    prim::fill_rect(screen, 1, 0, 0, 0, 40, 200, 0, kOr);
    EXPECT_EQ(kit::planes_hash(screen), base);
    prim::fill_rect(screen, 1, 0, 0, 0, 40, 200, 0, kAnd);
    EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(fb::new_screen()));
}

TEST(PrimLines, DitherAndBresenhamPixels) {
    auto row_colours = [](const fb::Framebuffer& s, int row) {
        std::vector<int> out;
        for (int x = 0; x < 4; ++x) out.push_back(kit::peek_pixel(s, 0, row, x));
        return out;
    };
    for (std::uint8_t clip : {0, 1}) {
        auto screen = fb::new_screen();
        prim::draw_line(screen.view(), clip, 0, 0, 0, 0, 3, 0x1E, kReplace);
        prim::draw_line(screen.view(), clip, 0, 1, 3, 1, 0, 0x1E, kReplace);
        EXPECT_EQ(row_colours(screen, 0), (std::vector<int>{14, 1, 14, 1})) << int(clip);
        EXPECT_EQ(row_colours(screen, 1), (std::vector<int>{1, 14, 1, 14})) << int(clip);
        prim::draw_line(screen.view(), clip, 0, 10, 7, 15, 7, 0x1E, kReplace);
        for (int r = 10; r <= 15; ++r) EXPECT_EQ(kit::peek_pixel(screen, 0, r, 7), 14) << r;
    }

    using Pixels = std::vector<std::pair<int, int>>;
    auto lit = [](const fb::Framebuffer& s) {
        Pixels out;
        for (int r = 0; r < 8; ++r)
            for (int x = 0; x < 8; ++x)
                if (kit::peek_pixel(s, 0, r, x)) out.emplace_back(r, x);
        return out;
    };
    const Pixels want = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}};
    for (bool reversed : {false, true}) {
        auto screen = fb::new_screen();
        if (reversed)
            prim::draw_line(screen.view(), 0, 0, 2, 5, 0, 0, 4, kReplace);
        else
            prim::draw_line(screen.view(), 0, 0, 0, 0, 2, 5, 4, kReplace);
        EXPECT_EQ(lit(screen), want) << reversed;
    }
    auto steep = fb::new_screen();
    prim::draw_line(steep.view(), 0, 0, 5, 0, 0, 2, 4, kReplace);  // rising to the right
    EXPECT_EQ(lit(steep), (Pixels{{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}));
}

TEST(PrimSpan, EndBytesTakeTheirMasks) {
    auto screen = fb::new_screen();
    prim::draw_span(screen.view(), 0, 0, 3, 12, 0x0F, kReplace);
    EXPECT_EQ(screen.planes[0], 0x1F);
    EXPECT_EQ(screen.planes[1], 0xF8);
    EXPECT_EQ(screen.planes[2], 0x00);
    prim::draw_span(screen.view(), 0, 0, 0, 15, 0x0F, kXor);
    EXPECT_EQ(screen.planes[3 * 65536], 0xE0);
    EXPECT_EQ(screen.planes[3 * 65536 + 1], 0x07);
    prim::draw_span(screen.view(), 0, 0, 1, 4, 0x01, kReplace);  // both ends in one byte
    EXPECT_EQ(screen.planes[0], 0xE0 | 0x78);
    EXPECT_EQ(screen.planes[65536], 0x80);
}

TEST(PrimShapes, FillWidthsAndFrames) {
    auto columns = [](const fb::Framebuffer& s, int row) {
        std::vector<int> out;
        for (int x = 0; x < 12; ++x)
            if (kit::peek_pixel(s, 0, row, x)) out.push_back(x);
        return out;
    };
    auto one = fb::new_screen();
    prim::fill_rect(one, 1, 0, 2, 6, 3, 1, 5, kReplace);
    for (int r = 2; r < 5; ++r) EXPECT_EQ(columns(one, r), (std::vector<int>{6}));
    EXPECT_TRUE(columns(one, 5).empty());

    auto zero = fb::new_screen();
    prim::fill_rect(zero, 1, 0, 2, 6, 2, 0, 5, kReplace);
    EXPECT_EQ(columns(zero, 2), (std::vector<int>{5, 6}));
    EXPECT_EQ(columns(zero, 3), (std::vector<int>{5, 6}));
    const auto h = kit::planes_hash(zero);
    prim::fill_rect(zero, 1, 0, 2, 6, 0, 10, 5, kReplace);
    prim::fill_rect(zero, 1, 0, 2, 6, -3, 10, 5, kReplace);
    EXPECT_EQ(kit::planes_hash(zero), h);

    auto frame = fb::new_screen();
    prim::fill_rect(frame, 1, 0, 10, 0, 1, 40, 9, kReplace);
    const auto before = kit::planes_hash(frame);
    prim::draw_frame(frame, 1, 0, 10, 2, 10, 30, 6, kXor);
    EXPECT_EQ(kit::planes_hash(frame), before);

    // Two rows high: the sides cover both rows, so XOR leaves only the inner edges lit.
    auto two = fb::new_screen();
    prim::draw_frame(two, 1, 0, 4, 1, 5, 6, 7, kXor);
    EXPECT_EQ(columns(two, 4), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(columns(two, 5), (std::vector<int>{2, 3, 4, 5}));
}

}  // namespace
