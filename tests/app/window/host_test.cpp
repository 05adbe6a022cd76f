#include <gtest/gtest.h>

#include <vector>

#include "app/window/host.h"

namespace {

using app::window::faithful_picture;
using app::window::faithful_place;

TEST(FaithfulPicture, WholeScaleCentredAndCut) {
    std::vector<std::uint32_t> kept(64000);
    for (std::uint32_t i = 0; i < kept.size(); ++i) kept[i] = i + 1;
    struct Case {
        std::uint32_t w, h, t, x0, y0;
    };
    for (const Case c : {Case{1000, 700, 3, 20, 50}, Case{960, 600, 3, 0, 0},
                         Case{300, 150, 1, 0, 0}, Case{650, 2000, 2, 5, 800}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto p = faithful_place(c.w, c.h);
        EXPECT_EQ(p.t, c.t);
        EXPECT_EQ(p.x0, c.x0);
        EXPECT_EQ(p.y0, c.y0);
        const auto picture = faithful_picture(kept, c.w, c.h);
        ASSERT_EQ(picture.size(), std::size_t{c.w} * c.h);
        // Every output pixel, from the definition: inside the image the kept pixel, else black.
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                std::uint32_t want = 0;
                if (x >= c.x0 && y >= c.y0 && x - c.x0 < 320 * c.t && y - c.y0 < 200 * c.t)
                    want = kept[((y - c.y0) / c.t) * 320 + (x - c.x0) / c.t];
                ASSERT_EQ(picture[std::size_t{y} * c.w + x], want) << x << "," << y;
            }
        }
    }
    // A short kept frame draws black.
    const auto black = faithful_picture(std::vector<std::uint32_t>(63999, 7), 640, 400);
    EXPECT_EQ(black, std::vector<std::uint32_t>(640 * 400, 0));
    EXPECT_TRUE(faithful_picture(kept, 0, 10).empty());
}

}  // namespace
