/*
 * Checks the starport's text window: wrapping text into it, clearing it, and printing a name with
 * its value while measuring both words. A line counter in the data segment ties the calls
 * together, since a print without reset starts at the line it holds and leaves it advanced. The
 * Window fixture sets the window up and turns drawing to the shown page, and the tests read back
 * that page's text or pixels and the variables left behind.
 */
#include "ks1/display/text_window.h"
#include "ks1/starport/word_targets.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ks1/display/text_window.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace starport_text_window_test {

namespace {

using namespace starport_test;
namespace shop_menu = ks1::shop_menu;
namespace state = ks1::state;

engine::Bytes text(std::string_view s) {
    return {s.begin(), s.end()};
}

struct Window : Port {
    explicit Window(std::int16_t width = 60) {
        shop_menu::set_text_window(game, {10, 20, width, 100, 10, 0});
        ks1::render::front_buffer(game);
    }
    // Takes just the rows of the window, 10 to 109, so that other text on the page cannot disturb
    // a comparison.
    std::map<std::int64_t, std::string> lines() {
        std::map<std::int64_t, std::string> out;
        for (const auto& [y, t] : kit::page_lines(game.screen, shown_page()))
            if (y >= 10 && y < 110) out[y] = t;
        return out;
    }
};

TEST(PrintWrapped, BreaksBeforeTheLastBlankWithinTheLine) {
    using Lines = std::map<std::int64_t, std::string>;
    struct Case {
        const char* what;
        std::int16_t width;
        std::string text;
        Lines lines;
        unsigned counter;
    };
    // Width 60: 10 characters a line, broken before a blank among characters 1..8.
    const Case cases[] = {
        {"a short text is one line", 60, "SHORT ONE", {{10, "SHORT ONE"}}, 1},
        {"a text as long as a line is still broken",
         60,
         "ABCD EFGHI",
         {{10, "ABCD"}, {18, "EFGHI"}},
         2},
        {"the last blank in reach", 60, "AB CD EF GH IJ", {{10, "AB CD EF"}, {18, "GH IJ"}}, 2},
        {"a long word gives empty lines until a blank comes near",
         60,
         "ABCDEFGHIJKL MN",
         {{34, "DEFGHIJKL"}, {42, "MN"}},
         5},
        {"a window below 6 pixels prints nothing", 5, "ABC", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w(c.width);
        // The 7 tells the outcomes apart: a print with reset ends at its own number of lines,
        // while the window that is too narrow is printed to without reset and has to leave the 7
        // alone.
        state::poke_ds_byte(w.game, shop_menu::kLineCounter, 7);
        shop_menu::print_wrapped(w.game, text(c.text), c.width >= 6, 5);
        // For the long word, the rows 10, 18 and 26 stay empty and the letters A to C go
        // unprinted. The three empty lines count along with the two printed ones, hence 5.
        EXPECT_EQ(w.lines(), c.lines);
        EXPECT_EQ(w.ds(shop_menu::kLineCounter, 1), c.width >= 6 ? c.counter : 7u);
        EXPECT_EQ(w.ds(ks1::menu::kTextFlags, 1) & 1u, 0u);
    }
}

TEST(PrintWrapped, GoesOnFromTheLineCounterWithoutReset) {
    Window w;
    state::poke_ds_byte(w.game, shop_menu::kLineCounter, 2);
    ks1::ui::print_ds_text(w.game, 0x5E2A, false);  // the kit's first greeting
    // The first row is 10 + 2 * 8 = 26. The blanks of the greeting stand at 7, 10 and 14, and the
    // one at 7 is the last in reach of the first line, so "to" moves down.
    EXPECT_EQ(w.lines(), (std::map<std::int64_t, std::string>{
                             {26, "Welcome"}, {34, "to the"}, {42, "port."}}));
    EXPECT_EQ(w.ds(ks1::menu::kColour, 1), 6u);
}

TEST(StarportTextWindow, ClearingAPlainWindowFillsOnlyIt) {
    Window w;
    const unsigned page = w.shown_page();
    kit::poke_pixel(w.game.screen, page, 50, 50, 3);
    kit::poke_pixel(w.game.screen, page, 50, 80, 3);  // right of the window (20 + 60)
    shop_menu::clear_text_window(w.game);
    EXPECT_EQ(kit::peek_pixel(w.game.screen, page, 50, 50), 9);
    EXPECT_EQ(kit::peek_pixel(w.game.screen, page, 50, 80), 3);
    EXPECT_EQ(w.ds(ks1::menu::kCursorRow, 2), 10u);
    EXPECT_EQ(w.ds(ks1::menu::kCursorX, 2), 20u);
}

TEST(StarportTextWindow, ClearingAPictureWindowRedrawsItOnBothPages) {
    Window w;
    state::poke_ds_word(w.game, shop_menu::kWindowMode, 1);
    ks1::render::front_buffer(w.game);
    const unsigned shown = w.shown_page();
    shop_menu::clear_text_window(w.game);
    // STPT item 7 draws one pixel at (1, 1) on the hidden page, which is copied to the shown one.
    EXPECT_EQ(kit::peek_pixel(w.game.screen, shown, 1, 1), kit::stpt_colour(7));
    // The redraw goes through the hidden page, so it also has to leave the same page shown and
    // drawing directed at it, or later text would land out of sight.
    EXPECT_EQ(w.shown_page(), shown);
    EXPECT_EQ(w.ds(ks1::render::kDrawingShown, 2), 1u);
}

TEST(StarportTextWindow, AMissingLayoutFileDrawsNothing) {
    Window w;
    static_cast<kit::FakeFiles&>(*w.game.files).remove("STPT.LY");
    const engine::Bytes before = w.game.screen.planes;
    shop_menu::draw_stpt_item(w.game, 7);
    EXPECT_TRUE(before == w.game.screen.planes);
}

TEST(StarportTextWindow, ATextPairPutsTheValueAtLeftPlus110AndMeasuresBothWords) {
    Window w(200);
    w.host().decisions = true;
    shop_menu::set_text_span(w.game, 30, 40);
    const std::vector<ks1::lists::Rect> got =
        shop_menu::print_text_pair(w.game, 3, text("Fuel"), text("120$"));
    // The kit font advances 8 pixels: "  " then "Fuel" from x 36; the tab moves to 130.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 36);
    EXPECT_EQ(got[0].width, 32);
    EXPECT_EQ(got[0].y, 34);
    EXPECT_EQ(got[1].x, 130);
    EXPECT_EQ(got[1].width, 32);
    // The value sits at 20 + 110 = 130, which is neither of these stops; the span set before the
    // call is still in place after it.
    EXPECT_EQ(w.ds(ks1::menu::kTabStop1, 2), 30u);
    EXPECT_EQ(w.ds(ks1::menu::kTabStop2, 2), 40u);
    EXPECT_EQ(w.ds(shop_menu::kLineCounter, 1), 4u);
    const engine::Bytes oil = text("Oil");
    const engine::ByteView missing[] = {oil, {}};
    const engine::Bytes line = text("  Fuel");
    // A word that is not in the line, or is empty, still gets a rectangle, of width 0, so results
    // keep the positions of the words asked for.
    const auto none = shop_menu::word_targets(w.game, line, missing);
    EXPECT_EQ(none[0].width, 0);
    EXPECT_EQ(none[1].width, 0);
    w.host().decisions = false;
    EXPECT_TRUE(shop_menu::word_targets(w.game, line, missing).empty());
}

}  // namespace

}  // namespace starport_text_window_test
