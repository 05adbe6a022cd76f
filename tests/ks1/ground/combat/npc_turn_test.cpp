/*
 * Checks what a redraw does to the ground screen and to the state behind it: the LED digits, the
 * panel picture and the aim mode. The fixture builds a game from a prepared data segment with fake
 * art, and the tests then read back pixels and data bytes. Redraws flip between two pages, so the
 * order of the calls decides which page a check has to look at.
 */
#include "ks1/ground/combat/npc_turn.h"

#include <gtest/gtest.h>

#include "engine/io/clock.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using ks1::GroundGame;

struct RedrawFixture {
    kit::DsImage image;
    // Built from image, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    kit::GroundArt art = kit::ground_art(image);
    GroundGame game;

    explicit RedrawFixture(std::uint8_t led, std::uint32_t now = 0) {
        image.far_ptr(0x503A, 0, 0xA200).far_ptr(0x7158, 0, 0xA400).word(0x6B73, 0xFFFF);
        image.far_ptr(0x716C, 0, 0xA000).far_ptr(0x7168, 0, 0xA200);
        image.byte(0x00E7, led);
        kit::ViewMap().write(image);
        game = ground_test::make_game(image.image(), kit::PartyBlockBuilder().block(), now);
        // The art goes into the game's own file store, so it can be installed only once the game
        // exists.
        art.install(static_cast<kit::FakeFiles&>(*game.files));
    }
    std::uint8_t pixel(int row, int x, unsigned page = 1) const {
        return kit::peek_pixel(game.screen, page, row, x);
    }
    std::uint32_t ds(std::uint16_t at, unsigned width) const {
        return ks1::state::peek_ds(game, at, width);
    }
    void tick(unsigned n) {
        for (unsigned i = 0; i < n; ++i) game.clock->wait_tick();
    }
};

TEST(Redraw, LedDigitsAreDrawnOncePerShownPage) {
    RedrawFixture f(42);
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.pixel(69, 201), kit::layout_item_colour(4));
    EXPECT_EQ(f.pixel(69, 227), kit::layout_item_colour(2));
    EXPECT_EQ(f.ds(0x00E5, 1), 42u);

    // The redraw flipped the pages: page 1 is shown, drawing goes to page 0.
    EXPECT_EQ(f.ds(0x52F4, 2), 1u);
    // Wiping this pixel marks page 1. The third redraw, back on that page, must leave the 0 alone,
    // because 0x00E5 already holds 42 for it; page 0 has its own byte, 0x00E6.
    kit::poke_pixel(f.game.screen, 1, 69, 201, 0);
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.pixel(69, 201, 0), kit::layout_item_colour(4));
    EXPECT_EQ(f.ds(0x00E6, 1), 42u);

    ks1::npc_turn::redraw(f.game);  // page 1 again: unchanged there, not drawn again
    EXPECT_EQ(f.pixel(69, 201), 0);
}

TEST(Redraw, NinetyNineAndHundredAlsoRedrawThePanel) {
    struct Case {
        std::uint8_t led;
        std::uint8_t tens, units;  // colours expected at the two digit places
        bool panel;
    };
    RedrawFixture probe(0);
    // 100 draws the LED item 12, then the panel's picture over both digit places.
    const std::uint8_t picture = probe.art.obj[2].at(1, 1), right = probe.art.obj[2].at(1, 27);
    // The two picture columns, 1 and 27, lie as far apart as the digit places at x 201 and 227.
    for (const Case& c : {Case{98, kit::layout_item_colour(9), kit::layout_item_colour(8), false},
                          Case{99, kit::layout_item_colour(9), kit::layout_item_colour(9), true},
                          Case{100, picture, right, true}}) {
        RedrawFixture f(c.led);
        ks1::npc_turn::redraw(f.game);
        EXPECT_EQ(f.pixel(69, 201), c.tens) << int(c.led);
        EXPECT_EQ(f.pixel(69, 227), c.units) << int(c.led);
        EXPECT_EQ(f.pixel(55, 194), c.panel ? kit::layout_item_colour(3) : 0) << int(c.led);
    }
}

TEST(Redraw, AimModeTogglesAtMostOncePerNineTicksWhileBrokenUp) {
    RedrawFixture f(42, 5);
    ks1::state::poke_ds_word(f.game, 0x6D0E, 1);
    ks1::state::poke_ds_byte(f.game, 0x6C42, 1);
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.ds(0x6C42, 1), 2u);
    // The next toggle has to wait until the clock is past this mark: tick 5 plus 9 is 14.
    EXPECT_EQ(f.ds(0x6D19, 4), 14u);
    EXPECT_EQ(f.ds(0x00E5, 1), 0u);  // the LED is left alone
    EXPECT_EQ(f.pixel(69, 201), 0);

    f.tick(9);  // tick 14: not below the mark yet
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.ds(0x6C42, 1), 2u);
    f.tick(1);
    ks1::npc_turn::redraw(f.game);
    // A second redraw in tick 15 must not toggle back, as the mark has already moved to 15 + 9 =
    // 24.
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.ds(0x6C42, 1), 1u);
    EXPECT_EQ(f.ds(0x6D19, 4), 24u);

    ks1::state::poke_ds_byte(f.game, 0x6D11, 1);  // paused
    f.tick(20);
    // The clock is now at 35, past the mark of 24, so only the pause holds the mode at 1.
    ks1::npc_turn::redraw(f.game);
    EXPECT_EQ(f.ds(0x6C42, 1), 1u);
}

}  // namespace
