/*
 * Draws filled rectangles, lines, frames and spans with the primitives and checks the resulting
 * planes. The golden cases hold each operation as data and apply it both to the primitives and to
 * a slow model that works pixel by pixel; the model's hash, the first differing pixel and the
 * primitives' hash are then checked in turn. The later tests don't use the model: they state the
 * expected pixels or plane bytes for clipping, write modes, dither, end masks and degenerate
 * sizes.
 */
#include "engine/present/prim.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Fill, Line and Frame arguments begin with clip mode and page, Span's with the page alone, since
// a span takes no clip mode. Colour and write mode come last. Between them the row comes before x:
// a Fill goes on with a row count and a width, a Line or Frame with a second row and x.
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

// A model of the primitives one pixel at a time, written from the addressing, write-mode,
// dither and line rules alone: no byte masks, no spans, no shared code with the primitives.
// It is what the golden hashes below were computed from, and what a failing case is compared
// with pixel by pixel.
class PixelModel {
public:
    fb::Framebuffer screen = fb::new_screen();

    // The other drawing methods end here, so addressing, clipping and write modes are decided in
    // one place. Only clip mode 0 drops pixels; the cast to unsigned turns a negative row or x
    // into a huge number, so one comparison covers both edges.
    void pixel(int clip, int page, int row, int x, int colour, int mode) {
        if (clip == 0 && (static_cast<unsigned>(row) >= 200 || static_cast<unsigned>(x) >= 320))
            return;
        // The shift rounds down, so x -5 is column -1, not 0. Outside clip mode 2 the column is
        // cut to 13 bits: for row 3 of page 0, -1 becomes 8191 and the address 120 + 8191 = 8311,
        // the end of row 2 on page 1. Clip mode 2 keeps -1 and gets 119, the end of row 2 on page
        // 0.
        std::int64_t column = static_cast<std::int64_t>(x) >> 3;
        if (clip != 2) column &= 0x1FFF;
        // Addresses wrap within the 64 KiB plane. Row 215 on page 7 gives 57344 + 8600 = 65944,
        // which becomes 408 on page 0.
        const auto address =
            static_cast<std::uint32_t>((page * 8192LL + row * 40LL + column) & 0xFFFF);
        const int bit = 7 - (x & 7);
        for (int p = 0; p < 4; ++p) {
            auto& b = screen.planes[p * 65536 + address];
            const int old_bit = (b >> bit) & 1;
            const int c = (colour >> p) & 1;
            const int v = mode == kAnd   ? (c & old_bit)
                          : mode == kOr  ? (c | old_bit)
                          : mode == kXor ? (c ^ old_bit)
                                         : c;
            b = static_cast<std::uint8_t>((b & ~(1 << bit)) | (v << bit));
        }
    }
    // Colours above 15: low nibble where row + x is even, high nibble where it is odd.
    static int dithered(int colour, int row, int x) {
        if (colour <= 15) return colour;
        // Parity comes from the position alone, so neighbouring runs and rows join in one
        // checkerboard: 0x5A is 10 at row 0, x 0, and 5 at row 1, x 0.
        return ((row + x) & 1) ? colour >> 4 : colour & 15;
    }
    // Both ends are included, and a left end beyond the right one draws nothing. Pixels go out in
    // clip mode 1, so a span wraps but is not cut at the screen's edge.
    void span(int page, int row, int left, int right, int colour, int mode) {
        for (int x = left; x <= right; ++x) pixel(1, page, row, x, dithered(colour, row, x), mode);
    }
    // The order of the tests decides the colour of a one-pixel line. In clip mode 1 the vertical
    // test comes first and takes the low nibble; in clip mode 0 the horizontal test comes first
    // and dithers. With 0x1E at row 0, x 1 that is 14 against 1.
    void line(int clip, int page, int r1, int x1, int r2, int x2, int colour, int mode) {
        if (clip == 1 && x1 == x2) {
            for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
                pixel(1, page, r, x1, colour & 15, mode);
            return;
        }
        // From here on lines run left to right, so a reversed line covers the same pixels and only
        // the row direction is left for step to choose.
        if (x1 > x2) {
            std::swap(r1, r2);
            std::swap(x1, x2);
        }
        if (r1 == r2) {
            if (clip == 1) return span(page, r1, x1, x2, colour, mode);
            for (int x = x1; x <= x2; ++x) pixel(clip, page, r1, x, dithered(colour, r1, x), mode);
            return;
        }
        if (x1 == x2) {
            for (int r = std::min(r1, r2); r <= std::max(r1, r2); ++r)
                pixel(clip, page, r, x1, colour & 15, mode);
            return;
        }
        const int dx = x2 - x1, dy = std::abs(r2 - r1), step = r2 > r1 ? 1 : -1;
        const int major = std::max(dx, dy), minor = std::min(dx, dy);
        // When e is zero or more, the minor axis moves after this pixel. Each pixel adds twice the
        // minor length, and a minor step takes off twice the major length, which keeps the
        // arithmetic in whole numbers. The loop draws major + 1 pixels, both ends included; at
        // equal lengths x is the major axis.
        int e = 2 * minor - major, r = r1, x = x1;
        for (int i = 0; i <= major; ++i) {
            pixel(clip, page, r, x, colour & 15, mode);
            const bool minor_moves = e >= 0;
            if (dx >= dy) {
                ++x;
                if (minor_moves) r += step;
            } else {
                r += step;
                if (minor_moves) ++x;
            }
            e += 2 * minor - (minor_moves ? 2 * major : 0);
        }
    }
    // The right end is x + width - 1, and line puts reversed ends in order. Width -4 at x 100
    // therefore gives 95 to 100, six pixels, and width 0 gives x - 1 and x. Zero or negative rows
    // draw nothing.
    void fill(int clip, int page, int row, int x, int rows, int width, int colour, int mode) {
        for (int r = row; r < row + rows; ++r)
            line(clip, page, r, x, r, x + width - 1, colour, mode);
    }
    void frame(int clip, int page, int top, int left, int bottom, int right, int colour, int mode) {
        line(clip, page, top, left, top, right, colour, mode);
        line(clip, page, bottom, left, bottom, right, colour, mode);
        if (top >= bottom) return;
        // From top + 1 to bottom - 1: a frame two rows high draws its sides over both rows.
        for (int side : {left, right})
            line(clip, page, top + 1, side, bottom - 1, side, colour, mode);
    }
    void run(const Op& op) {
        const auto& a = op.a;
        switch (op.kind) {
            case Op::Fill:
                return fill(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            case Op::Line:
                return line(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            case Op::Frame:
                return frame(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            case Op::Span:
                return span(a[0], a[1], a[2], a[3], a[4], a[5]);
        }
    }
};

// The first pixel (in plane-address order, then left to right) whose colour differs, with
// both colours; empty when the planes agree.
std::string first_pixel_difference(const fb::Framebuffer& got, const fb::Framebuffer& want) {
    // The bytes past row 199 of each page are compared as well, so a stray pixel outside the shown
    // rows is found. Bytes 8000 to 8191 of a page are reported as rows 200 to 204.
    for (std::uint32_t a = 0; a < 65536; ++a) {
        for (int bit = 7; bit >= 0; --bit) {
            int g = 0, w = 0;
            for (int p = 0; p < 4; ++p) {
                g |= ((got.planes[p * 65536 + a] >> bit) & 1) << p;
                w |= ((want.planes[p * 65536 + a] >> bit) & 1) << p;
            }
            if (g == w) continue;
            const std::uint32_t in_page = a % 8192;
            return fmt::format("page {} row {} x {} (plane address {:#06x}): colour {}, model {}",
                               a / 8192, in_page / 40, in_page % 40 * 8 + (7 - bit), a, g, w);
        }
    }
    return {};
}

// Each case's golden hash is the planes hash of the model's screen; the primitives must draw
// exactly the model's pixels.
TEST(PrimGolden, DrawingCasesMatchThePixelModel) {
    struct Case {
        std::string name;
        std::vector<Op> ops;
        std::uint64_t want;
    };
    // Several cases turn on where pixels land. The fill at x 315, 12 wide, reaches x 326, and in
    // clip mode 1 its last seven pixels go to the start of the next row. The clip 0 fill at row
    // -3, x 310 keeps only rows 0 to 6 and x 310 to 319. Operations in a case run in the order
    // listed, each on the result of the one before.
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
        SCOPED_TRACE(c.name);
        PixelModel model;
        auto screen = fb::new_screen();
        for (const auto& op : c.ops) {
            run(screen, op);
            model.run(op);
        }
        // Checked first, so that a changed model or golden is told apart from a primitive that
        // draws differently.
        EXPECT_EQ(kit::planes_hash(model.screen), c.want) << "the model no longer gives the golden";
        EXPECT_EQ(first_pixel_difference(screen, model.screen), "");
        EXPECT_EQ(kit::planes_hash(screen), c.want);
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
    // Row 200 starts at 200 * 40 = 8000, x 0 is the top bit, and colour 9 sets planes 0 and 3
    // only.
    EXPECT_EQ(screen.planes[0 * 65536 + 8000], 0x80);
    EXPECT_EQ(screen.planes[1 * 65536 + 8000], 0x00);
    EXPECT_EQ(screen.planes[3 * 65536 + 8000], 0x80);
    // Colours above 15 put only their low nibble.
    prim::put_pixel(screen.view(), 1, 0, 0, 9, 0xF2, kReplace);
    EXPECT_EQ(kit::peek_pixel(screen, 0, 0, 9), 2);
}

// Clip mode 0 draws up to the last row and column and skips one past them; a run across the
// edge stops at column 319.
TEST(PrimPixel, ClipModeZeroFlipsAtTheEdge) {
    struct Case {
        int row, x;
        bool drawn;
    };
    const Case cases[] = {{199, 319, true}, {199, 320, false}, {200, 319, false},
                          {0, 0, true},     {0, -1, false},    {-1, 0, false}};
    for (const auto& c : cases) {
        auto screen = fb::new_screen();
        const auto blank = kit::planes_hash(screen);
        prim::put_pixel(screen.view(), 0, 0, c.row, c.x, 9, kReplace);
        EXPECT_EQ(kit::planes_hash(screen) != blank, c.drawn) << c.row << "," << c.x;
        if (c.drawn) {
            EXPECT_EQ(kit::peek_pixel(screen, 0, c.row, c.x), 9);
        }
    }
    auto screen = fb::new_screen();
    prim::draw_line(screen.view(), 0, 0, 7, 316, 7, 330, 5, kReplace);
    EXPECT_EQ(kit::peek_pixel(screen, 0, 7, 319), 5);
    EXPECT_EQ(kit::peek_pixel(screen, 0, 8, 0), 0);  // x 320 would be the next row's first pixel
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
        // x 8 to 15 share one plane byte with x 11 inside it, so a write that touched more than
        // its own bit would show in the neighbours.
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
    // x 5 to 105 begins and ends inside a byte, so restoring the hash also tests the partial bytes
    // at both ends.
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
    // With dx 5 and dy 2 the model's e starts at 4 - 5 = -1 and then runs 3, -3, 1, -5, -1. The
    // row moves after the pixels where e is 3 and 1, at x 1 and x 3, which gives three pairs.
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
    // x 3 to 7 are the low five bits of byte 0, 0x1F, and x 8 to 12 the high five of byte 1, 0xF8.
    // The XOR over all 16 pixels then inverts both.
    EXPECT_EQ(screen.planes[0], 0x1F);
    EXPECT_EQ(screen.planes[1], 0xF8);
    EXPECT_EQ(screen.planes[2], 0x00);
    prim::draw_span(screen.view(), 0, 0, 0, 15, 0x0F, kXor);
    EXPECT_EQ(screen.planes[3 * 65536], 0xE0);
    EXPECT_EQ(screen.planes[3 * 65536 + 1], 0x07);
    prim::draw_span(screen.view(), 0, 0, 1, 4, 0x01, kReplace);  // both ends in one byte
    // x 1 to 4 have the mask 0x78. Colour 1 sets them in plane 0 and clears them in plane 1, where
    // 0xE0 becomes 0x80.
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
    // Top equals bottom, so the same line is drawn twice and there are no sides: 9 ^ 6 = 15, then
    // 15 ^ 6 = 9.
    prim::draw_frame(frame, 1, 0, 10, 2, 10, 30, 6, kXor);
    EXPECT_EQ(kit::planes_hash(frame), before);

    // Two rows high: the sides cover both rows, so XOR leaves only the inner edges lit.
    auto two = fb::new_screen();
    prim::draw_frame(two, 1, 0, 4, 1, 5, 6, 7, kXor);
    // The corners at x 1 and 6 are drawn once by a horizontal line and once by a side, so XOR
    // clears them.
    EXPECT_EQ(columns(two, 4), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(columns(two, 5), (std::vector<int>{2, 3, 4, 5}));
}

}  // namespace
