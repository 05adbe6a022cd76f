#include "app/window/pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/pipeline/screen.h"

namespace {

using app::Filter;
using app::Screen;
using app::ScreenRect;
using app::window::game_pixel_at;
using app::window::GamePixel;

TEST(GamePixelAt, NearestThroughThePlacement) {
    const ScreenRect rect{0, 0, 1280, 800, 1280, 800};
    EXPECT_EQ(game_pixel_at(641.7, 401.2, rect, Filter::Nearest, Screen::None),
              (GamePixel{160, 100}));
    EXPECT_EQ(game_pixel_at(1279.9, 799.9, rect, Filter::Nearest, Screen::None),
              (GamePixel{319, 199}));
    const ScreenRect placed{160, 40, 960, 720, 1280, 800};
    EXPECT_EQ(game_pixel_at(160, 40, placed, Filter::Nearest, Screen::None), (GamePixel{0, 0}));
    EXPECT_EQ(game_pixel_at(162.9, 44.0, placed, Filter::Nearest, Screen::None), (GamePixel{0, 1}));
}

TEST(GamePixelAt, OutsideThePictureOrImpossible) {
    const ScreenRect rect{10, 10, 320, 200, 400, 300};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> outside = {
        {9.5, 50}, {50, 9.99}, {330, 50}, {50, 210}, {nan, 50}, {50, inf}, {-inf, 50}};
    for (const auto& [x, y] : outside) {
        EXPECT_FALSE(game_pixel_at(x, y, rect, Filter::Nearest, Screen::None)) << x << "," << y;
    }
    EXPECT_FALSE(
        game_pixel_at(-0.5, 5, {0, 0, 1280, 800, 1280, 800}, Filter::Nearest, Screen::None));
    EXPECT_FALSE(game_pixel_at(1, 1, {0, 0, 0, 200, 400, 300}, Filter::Nearest, Screen::None));
    EXPECT_FALSE(game_pixel_at(1, 1, {0, 0, 8193, 200, 9000, 300}, Filter::Sharp, Screen::None));
}

TEST(GamePixelAt, SmoothedFiltersPickTheLargerShare) {
    struct Case {
        ScreenRect rect;
        Filter filter;
        double x, y;
        GamePixel pixel;
    };
    const std::vector<Case> cases = {
        // Sharp at four times: whole game pixels of 4 x 4.
        {{0, 0, 1280, 800, 1280, 800}, Filter::Sharp, 7.5, 803.0 / 2, {1, 100}},
        // Soft 320 -> 1066: column 2 blends columns 0 and 1 at weight 64: column 0 wins.
        {{0, 0, 1066, 800, 1066, 800}, Filter::Soft, 2.5, 0, {0, 0}},
        // Soft 320 -> 160 gives every column a tie of 128: the second one wins.
        {{0, 0, 160, 100, 160, 100}, Filter::Soft, 3.2, 4.9, {7, 9}},
        // Sharp under twice the size has no whole step to take first: it picks as Soft does
        // (column 317 of 639 blends game columns 158 and 159; 159 has the larger share).
        {{0, 0, 639, 200, 639, 200}, Filter::Sharp, 317.5, 1.5, {159, 1}},
        {{0, 0, 639, 200, 639, 200}, Filter::Soft, 317.5, 1.5, {159, 1}},
        // The last column of a sharp fractional step stays within the picture.
        {{0, 0, 1066, 800, 1066, 800}, Filter::Sharp, 1065.9, 799.9, {319, 199}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.w << " " << c.x);
        EXPECT_EQ(game_pixel_at(c.x, c.y, c.rect, c.filter, Screen::None), c.pixel);
    }
}

// The pointer lands where the composed crt picture reads its source: the map of the same
// size, pixel for pixel, at the size where contracted arithmetic would differ.
TEST(GamePixelAt, CrtFollowsTheCrtMapExactly) {
    for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{1280, 960}, {320, 200}}) {
        SCOPED_TRACE(w);
        app::screen::CrtMap map;
        ASSERT_TRUE(app::screen::update_crt_map(map, w, h));
        const ScreenRect rect{0, 0, w, h, w, h};
        std::uint64_t misses = 0;
        for (std::uint64_t y = 0; y < h; ++y) {
            for (std::uint64_t x = 0; x < w; ++x) {
                const auto e = map.entries[y * w + x];
                const auto got =
                    game_pixel_at(static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5, rect,
                                  Filter::Nearest, Screen::Crt);
                if (e.column == app::screen::kOutside) {
                    misses += got.has_value();
                    continue;
                }
                const std::uint64_t col = e.column & ~app::screen::kOddLine;
                const std::uint64_t row = e.offset / w;
                const GamePixel want{static_cast<std::uint16_t>(col * 320 / w),
                                     static_cast<std::uint16_t>(row * 200 / h)};
                misses += got != want;
            }
        }
        EXPECT_EQ(misses, 0u);
    }
    // The black corner maps to nothing.
    EXPECT_FALSE(game_pixel_at(0.5, 0.5, {0, 0, 320, 200, 320, 200}, Filter::Nearest, Screen::Crt));
    EXPECT_EQ(
        game_pixel_at(1000.2, 63.7, {0, 0, 1280, 960, 1280, 960}, Filter::Nearest, Screen::Crt),
        (GamePixel{1010 * 320 / 1280, 58 * 200 / 960}));
}

}  // namespace
