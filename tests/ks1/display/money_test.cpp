/*
 * Checks that each money formatter places the dollar sign as the game's screen mode demands, for
 * signed, unsigned and ready-made text amounts.
 */
#include "ks1/display/money.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/ks1/ground/game_fixture.h"

namespace {

namespace money = ks1::money;

TEST(MoneyTexts, TheScreenModeChoosesTheForm) {
    struct Case {
        std::uint8_t mode;
        std::int32_t i32;
        std::uint16_t u16;
        std::uint32_t u32;
        std::string text;
        std::string i32_out, u16_out, u32_out, text_out;
    };
    // Mode 8 puts the sign last and keeps the blanks of a text; modes 0 and 3 put it first and
    // trim, so " 12 " gives "$12". An empty text leaves a bare sign, and a minus stays with the
    // digits: "$-5".
    const Case cases[] = {
        {8, -5, 10000, 4294967295u, " 12 ", "-5$", "10000$", "4294967295$", " 12 $"},
        {3, -5, 10000, 4294967295u, " 12 ", "$-5", "$10000", "$4294967295", "$12"},
        {8, 0, 0, 0, "7", "0$", "0$", "0$", "7$"},
        {0, 0, 65535, 1, "\t7\n", "$0", "$65535", "$1", "$7"},
        {0, INT32_MIN, 1, 1, "", "$-2147483648", "$1", "$1", "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("mode {} amount {}", c.mode, c.i32));
        ks1::GroundGame g = ground_test::make_game();
        g.mode = c.mode;
        EXPECT_EQ(money::format_i32(g, c.i32), c.i32_out);
        EXPECT_EQ(money::format_u16(g, c.u16), c.u16_out);
        EXPECT_EQ(money::format_u32(g, c.u32), c.u32_out);
        EXPECT_EQ(money::format_text(g, c.text), c.text_out);
    }
}

}  // namespace
