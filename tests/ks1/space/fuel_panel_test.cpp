/*
 * Checks the fuel panel through what it leaves on the drawing page: the percentage, the thrust
 * value and the out-of-fuel message, together with the text wrapping the message relies on. Each
 * case sets the fuel byte in the party data, runs one fuel_step and reads the pixels and logged
 * text. It also checks that the panel leaves the game image and drawing style as it found them,
 * and that it draws only for a human player.
 */
#include "ks1/space/fuel_panel.h"

#include <gtest/gtest.h>

#include "ks1/space/jump_host.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_objects.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using namespace ks1::state;
using space_view_test::text_in_rows;

std::unique_ptr<kit::SpaceFixture> ui_fixture() {
    auto f = kit::space_fixture();
    f->game.ui_mode = true;
    back_buffer(f->game);
    return f;
}

// A fuel byte of 124 counts as 100%. The share is not cut down: 1 of 124 is about 0.8 and shows
// 1%, so a tank that is not empty never reads 0%, and 125 gives about 100.8 and shows 101%. The
// message appears only at 0.
TEST(FuelPanel, PercentagesAndTheEmptyGauge) {
    const kit::TextLogOn log;
    const struct {
        std::uint8_t fuel;
        const char* text;
    } cases[] = {{124, "100%"}, {62, "50%"}, {1, "1%"}, {0, "0%"}, {125, "101%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto f = ui_fixture();
        SpaceGame& g = f->game;
        set_party_byte(g, kFuelByte, c.fuel);
        const std::uint32_t page = space_draw_page(g);
        fuel_step(g, false);
        EXPECT_EQ(text_in_rows(g, page, 175, 176), c.text);
        EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 185, 3), c.fuel == 0 ? 8 : 0);
        const std::string message = text_in_rows(g, page, 177, 195);
        if (c.fuel == 0)
            // 8-pixel glyphs make four lines; the fourth, on row 204, is off the screen.
            EXPECT_EQ(message, "Out of fuel:/the engines are/off. The ship");
        else
            EXPECT_EQ(message, "");
        EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 190, 280), 6);
    }
}

// Thrust is a signed word, so -2 is stored as 0xFFFE and must print with its sign. With the
// current object docked, the message loses its last sentence.
TEST(FuelPanel, ThrustValueAndShortMessageAtADock) {
    const kit::TextLogOn log;
    auto f = ui_fixture();
    SpaceGame& g = f->game;
    set_party_byte(g, kFuelByte, 0);
    space_poke_word(g, kThrust, static_cast<std::uint16_t>(-2));
    space_poke_word(g, kCurrentObject, 1);
    space_set_word_element(g, kObjectDock, 1, 3);
    const std::uint32_t page = space_draw_page(g);
    fuel_step(g, false);
    const auto runs = engine::textlog::page_text(g.assets.fb, page).shown;
    const auto minus =
        std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.y == 163; });
    ASSERT_NE(minus, runs.end());
    EXPECT_EQ(minus->colour, 2);
    // Two 8-pixel glyphs take 16 of the field's 21 pixels; the spare 5 halve to 2, so the text
    // starts at column 295.
    EXPECT_EQ(minus->x, 293 + (21 - 16) / 2);
    EXPECT_EQ(text_in_rows(g, page, 163, 164), "-2");
    EXPECT_EQ(text_in_rows(g, page, 177, 195), "Out of fuel:/the engines are/off.");
}

TEST(FuelPanel, PageWordsAndStyleSurviveAndOtherHostsDrawNothing) {
    auto f = ui_fixture();
    SpaceGame& g = f->game;
    g.assets.style.colour = 11;
    g.assets.style.mode = 16;
    // Image and style are copied after the style is set to unusual values, so a panel that reset
    // them to defaults would be noticed.
    const Bytes image = g.image;
    const engine::ly::DrawStyle style = g.assets.style;
    fuel_step(g, true);
    EXPECT_EQ(g.image, image);
    EXPECT_EQ(g.assets.style.modes, style.modes);
    EXPECT_EQ(g.assets.style.colour, style.colour);
    EXPECT_EQ(g.assets.style.mode, style.mode);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, 0, 160, 300), 7);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, 1, 160, 300), 7);

    // Variant 0 is an agent with ui_mode on, variant 1 a host with ui_mode off; both must leave
    // the planes untouched.
    for (int variant = 0; variant < 2; ++variant) {
        auto h = kit::space_fixture();
        h->game.ui_mode = variant == 0;
        if (variant == 0) h->host->agent = true;
        const auto planes = h->game.assets.fb.planes;
        fuel_step(h->game, true);
        EXPECT_EQ(h->game.assets.fb.planes, planes) << variant;
    }
}

TEST(FuelPanel, WrapBreaksAfterAClauseWhenTheLineIsHalfFull) {
    auto f = kit::space_fixture();  // 8 pixels a character
    auto lines = [&](std::string_view text, std::int16_t width) {
        std::vector<std::string> out;
        for (const auto& l : jump_host::wrap_text(f->game, Bytes(text.begin(), text.end()), width))
            out.emplace_back(l.begin(), l.end());
        return out;
    };
    using L = std::vector<std::string>;
    // A line of 143 pixels holds 17 characters. "Out of fuel: the" would fit with 16, yet the line
    // breaks after the colon because "Out of fuel:" already takes 96 pixels, more than half.
    // "off." takes only 32, so that line runs on.
    EXPECT_EQ(lines("Out of fuel: the engines are off. The ship drifts.", 143),
              (L{"Out of fuel:", "the engines are", "off. The ship", "drifts."}));
    EXPECT_EQ(lines("ab, cdefgh ijk", 96), (L{"ab, cdefgh", "ijk"}));  // "ab," under half
    // A word wider than the line is kept whole: 14 characters need 112 pixels, though only 40 are
    // allowed.
    EXPECT_EQ(lines("abcdefghijklmn x", 40), (L{"abcdefghijklmn", "x"}));
    // Inner double spaces survive when the text fits on one line.
    EXPECT_EQ(lines("a  b", 200), (L{"a  b"}));
}

}  // namespace
