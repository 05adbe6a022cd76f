/*
 * Checks where the game picture lands in a window and how its pixels are scaled there, against
 * rectangles, blends and source positions worked out by hand. The frame tests feed a small known
 * source through scale_frame and compare output pixels with the source pixels they have to come
 * from. nearest_rows is held to the output of scale_frame itself, so the partial path cannot drift
 * from the whole one. Sizes that cannot be served have two answers: a black frame for a bad source
 * and an empty one for a bad output.
 */
#include "app/pipeline/scale.h"

#include <gtest/gtest.h>

namespace {

using app::Look;
using app::Pixels;
using app::ScreenRect;
namespace scale = app::scale;

Look look_of(app::Scale s, app::Shape shape, app::Filter filter = app::Filter::Nearest) {
    Look look;
    look.scale = s;
    look.shape = shape;
    look.filter = filter;
    return look;
}

// The product is cut to 32 bits and shifted down by 8, so neighbours differ widely and the top
// byte stays 0: pixel 1 is 0x9E3779B1 >> 8 = 0x9E3779. A pixel picked from the wrong place then
// shows as a mismatch.
Pixels numbered(std::size_t n) {
    Pixels p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
    return p;
}

TEST(PlaceScreen, Placements) {
    using app::Scale;
    using app::Shape;
    struct Case {
        std::uint64_t w, h;
        Scale scale;
        Shape shape;
        ScreenRect rect;
    };
    // Classic integer scaling counts the picture as 320 x 240: 1280 x 800 allows factors 4 and 3,
    // and the smaller gives 960 x 720 with bars of 160 and 40. Fill rounds down: 800 x 4 / 3 =
    // 1066, left (1280 - 1066) / 2 = 107. No whole factor fits 300 x 200, so the picture is fitted
    // as 300 x 187. A side of 0 or over 8192 gives an empty rectangle that still carries the
    // window size.
    const std::vector<Case> cases = {
        {1280, 800, Scale::Integer, Shape::Square, {0, 0, 1280, 800, 1280, 800}},
        {1280, 800, Scale::Integer, Shape::Classic, {160, 40, 960, 720, 1280, 800}},
        {1280, 800, Scale::Fill, Shape::Classic, {107, 0, 1066, 800, 1280, 800}},
        {1920, 1080, Scale::Integer, Shape::Classic, {320, 60, 1280, 960, 1920, 1080}},
        {1920, 1080, Scale::Fill, Shape::Square, {96, 0, 1728, 1080, 1920, 1080}},
        {300, 200, Scale::Integer, Shape::Square, {0, 6, 300, 187, 300, 200}},
        // A whole factor of 1 still keeps the game at its own size, centred.
        {400, 250, Scale::Integer, Shape::Square, {40, 25, 320, 200, 400, 250}},
        {639, 399, Scale::Integer, Shape::Square, {159, 99, 320, 200, 639, 399}},
        {640, 400, Scale::Integer, Shape::Square, {0, 0, 640, 400, 640, 400}},
        {1000, 3000, Scale::Fill, Shape::Classic, {0, 1125, 1000, 750, 1000, 3000}},
        {1, 1, Scale::Fill, Shape::Classic, {0, 0, 1, 1, 1, 1}},
        {8193, 800, Scale::Integer, Shape::Classic, {0, 0, 0, 0, 8193, 800}},
        {800, 0, Scale::Integer, Shape::Classic, {0, 0, 0, 0, 800, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(scale::place_screen(c.w, c.h, look_of(c.scale, c.shape)), c.rect);
    }
}

TEST(ScaleFrame, SharpRepeatsWholeFactorsExactly) {
    const Pixels source = numbered(320 * 200);
    const Pixels out =
        scale::scale_frame(source, 320, 200, 1280, 800,
                           look_of(app::Scale::Integer, app::Shape::Square, app::Filter::Sharp));
    ASSERT_EQ(out.size(), 1280u * 800u);
    for (std::size_t y = 0; y < 800; ++y) {
        for (std::size_t x = 0; x < 1280; ++x) {
            ASSERT_EQ(out[y * 1280 + x], source[(y / 4) * 320 + x / 4]) << x << "," << y;
        }
    }
    // Weight 0 means that no second pixel is mixed in, which is what keeps whole factors exact.
    for (std::uint64_t x = 0; x < 1280; ++x) EXPECT_EQ(scale::tap(x, 320, 1280, 4).weight, 0u);
}

TEST(ScaleFrame, SoftBlendsTheFractionalSteps) {
    // The centre of output pixel 2 lies at 2.5 x 320 / 1066 - 0.5 = 0.25 in the source, so pixel 1
    // gets 0.25 x 256 = 64 parts.
    EXPECT_EQ(scale::tap(2, 320, 1066, 1), (scale::Tap{0, 1, 64}));
    EXPECT_EQ(scale::tap(0, 320, 1066, 1), (scale::Tap{0, 1, 0}));  // raised to 0
    // Position 319.35 would blend with pixel 320, which does not exist. The second index is held
    // at 319, so the weight of 90 mixes the pixel with itself.
    EXPECT_EQ(scale::tap(1065, 320, 1066, 1), (scale::Tap{319, 319, 90}));

    Pixels row(320, 0);
    row[1] = 0xFFFFFF;
    const Look soft = look_of(app::Scale::Fill, app::Shape::Classic, app::Filter::Soft);
    const Pixels out = scale::scale_frame(row, 320, 1, 1066, 1, soft);
    ASSERT_EQ(out.size(), 1066u);
    EXPECT_EQ(out[2], 0x404040u);  // (255 x 64 + 128) >> 8

    // Vertically the same: the second row blends into the rows between.
    const Pixels column = {0x000000, 0xFF8000};
    const Pixels tall = scale::scale_frame(column, 1, 2, 1, 8, soft);
    // Row 2 lies at 2.5 x 2 / 8 - 0.5 = 0.125, weight 32, so red is (255 x 32 + 128) >> 8 = 0x20.
    // Rows 0 and 1 fall above the first source centre and the last two below the second, so they
    // stay unmixed.
    EXPECT_EQ(tall, (Pixels{0, 0, 0x201000, 0x603000, 0x9F5000, 0xDF7000, 0xFF8000, 0xFF8000}));
}

TEST(ScaleFrame, NearestPicksTheCoveringSourcePixel) {
    const Pixels source = numbered(7 * 5);
    const Look nearest = look_of(app::Scale::Fill, app::Shape::Classic);
    // One size shrinks and one enlarges. The source index is rounded down in both: at width 17,
    // column 3 reads 3 x 7 / 17 = 1.
    for (const auto& [dw, dh] : {std::pair<std::uint64_t, std::uint64_t>{3, 2}, {17, 11}}) {
        const Pixels out = scale::scale_frame(source, 7, 5, dw, dh, nearest);
        ASSERT_EQ(out.size(), dw * dh);
        for (std::uint64_t y = 0; y < dh; ++y) {
            for (std::uint64_t x = 0; x < dw; ++x) {
                EXPECT_EQ(out[y * dw + x], source[(y * 5 / dh) * 7 + x * 7 / dw]);
            }
        }
    }
}

TEST(NearestRows, ABoxOfRowsAndColumnsAsTheWholeScaleHasIt) {
    const Pixels source = numbered(7 * 5);
    const Look nearest = look_of(app::Scale::Fill, app::Shape::Classic);
    constexpr std::uint64_t dw = 17, dh = 11;
    const Pixels whole = scale::scale_frame(source, 7, 5, dw, dh, nearest);
    struct Box {
        std::uint64_t first, last, left, right;
    };
    // Inside, at the edges, a column past the right, and an empty column range.
    for (const Box b : {Box{2, 7, 3, 9}, Box{0, dh, 0, dw}, Box{10, 11, 16, 40}, Box{4, 6, 5, 5}}) {
        constexpr std::uint32_t kUntouched = 0xABCDEF;
        Pixels out(dw * dh, kUntouched);
        // The pointer is at column 0 of the box's first row, not at its left column, and last and
        // right are exclusive. The box that asks for columns up to 40 has to stop at 17.
        scale::nearest_rows(source, 7, 5, dw, dh, b.first, b.last, out.data() + b.first * dw, dw,
                            b.left, b.right);
        for (std::uint64_t y = 0; y < dh; ++y) {
            for (std::uint64_t x = 0; x < dw; ++x) {
                const bool inside = y >= b.first && y < b.last && x >= b.left && x < b.right;
                EXPECT_EQ(out[y * dw + x], inside ? whole[y * dw + x] : kUntouched)
                    << "box " << b.first << ".." << b.last << " x " << b.left << ".." << b.right
                    << " at " << x << ", " << y;
            }
        }
    }
}

TEST(ScaleFrame, ImpossibleSizes) {
    const Look look;
    const Pixels source = numbered(6);
    // A source of the wrong length still yields the 4 x 3 = 12 pixels asked for, all black.
    EXPECT_EQ(scale::scale_frame(numbered(5), 3, 2, 4, 3, look), Pixels(12, 0));
    EXPECT_EQ(scale::scale_frame(source, 0, 2, 4, 3, look), Pixels(12, 0));
    EXPECT_EQ(scale::scale_frame(source, ~0ull, 2, 4, 3, look), Pixels(12, 0));
    EXPECT_TRUE(scale::scale_frame(source, 3, 2, 0, 3, look).empty());
    EXPECT_TRUE(scale::scale_frame(source, 3, 2, 8193, 8192, look).empty());
    EXPECT_TRUE(scale::scale_frame(source, 3, 2, ~0ull, 2, look).empty());
    EXPECT_TRUE(scale::scale_frame(source, 3, 2, 8193, 1, look).empty());  // no row buffers
    // Source and output are both wrong here; the output decides, so the result is empty and not
    // black.
    EXPECT_TRUE(scale::scale_frame(numbered(5), 3, 2, 8193, 1, look).empty());
}

TEST(FilledFrame, SizesAndColour) {
    EXPECT_EQ(scale::filled_frame(3, 2, 0x123456), Pixels(6, 0x123456));
    // The limit of 8192 holds for each side alone: 8193 x 1 is few pixels and still refused.
    EXPECT_EQ(scale::filled_frame(8192, 1, 7).size(), 8192u);
    EXPECT_TRUE(scale::filled_frame(8193, 1, 7).empty());
    EXPECT_TRUE(scale::filled_frame(1, 8193, 7).empty());
    EXPECT_TRUE(scale::filled_frame(0, 5, 7).empty());
}

TEST(Mix, PerChannelRoundedTopByteCleared) {
    EXPECT_EQ(scale::mix(0xFF000000, 0xFF000000, 128), 0u);
    // Half of 255 rounds up: (255 x 128 + 128) >> 8 = 128 = 0x80. Weights run to 256, not 255, so
    // that the full weight gives the second colour exactly.
    EXPECT_EQ(scale::mix(0x00FF00, 0x0000FF, 128), 0x008080u);
    EXPECT_EQ(scale::mix(0x102030, 0x405060, 256), 0x405060u);
    EXPECT_EQ(scale::mix(0x102030, 0x405060, 0), 0x102030u);
}

}  // namespace
