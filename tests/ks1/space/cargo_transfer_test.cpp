/*
 * Tests moving cargo between a ship's hold and the party. The fixture writes the ship record, the
 * party's menu boxes and the cargo slots into game memory, then queues keys and menu answers that
 * cargo_transfer consumes. draw_cargo_transfer is also called alone, to check the hold layouts and
 * to compare the screen with a separately drawn model. The last tests step the countdown itself,
 * whose start time, step and pending key live in the same game memory.
 */
#include "ks1/space/cargo_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/present/pic.h"
#include "engine/present/text.h"
#include "engine/present/textlog.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "tests/kit/pictures.h"
#include "tests/ks1/space/gunnery_kit.h"

namespace space_cargo_transfer_test {

namespace {

using namespace gunnery_test;

constexpr std::uint16_t kShip = 2;

class CargoTransfer : public ::testing::Test, public GunneryFixture {
protected:
    // Every test starts with four items in the hold of an untimed transfer, twenty empty party
    // slots and a transfer cost of 10.
    CargoTransfer() {
        cargo(4);
        // Party cargo boxes in a row from column 16.
        for (std::uint16_t i = 0; i < 20; ++i) {
            // Each box is four words, eight bytes in all, holding the same values as a MenuEntry.
            // Box 3 is at 0x072B and holds 150, 48, 18, 16.
            const auto at = static_cast<std::uint16_t>(0x0713 + 8 * i);
            poke(at, 150);
            poke(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(16 * i));
            poke(static_cast<std::uint16_t>(at + 4), 18);
            poke(static_cast<std::uint16_t>(at + 6), 16);
        }
        for (std::size_t i = 0; i < 20; ++i) set_party(state::kPartyCargo + i, 0);
        set_party(state::kTransferCost, 10);
    }
    // The record's word at offset 2 is the cargo count, stored as two's complement when negative;
    // the word at offset 24 says whether the transfer is timed.
    void cargo(std::int16_t c, bool timed = false) {
        const std::uint16_t rec = state::ship_record(kShip);
        poke(static_cast<std::uint16_t>(rec + 2), static_cast<std::uint16_t>(c));
        poke(static_cast<std::uint16_t>(rec + 24), timed ? 1 : 0);
    }
    // Queues the keys, then runs the whole transfer. Menu answers are separate and must be set in
    // caller before the call.
    engine::Result<void> run(std::vector<std::uint8_t> keys) {
        pointer->keys.assign(keys.begin(), keys.end());
        return state::cargo_transfer(g(), kShip, caller);
    }
    // Holds after success and failure alike: a wait mark of 0xFFFF means no countdown is running,
    // and the transfer flag is back to 0.
    void expect_ended() {
        EXPECT_EQ(state::space_peek_dword(g(), state::kWaitMark), 0xFFFFu);
        EXPECT_EQ(state::space_peek_byte(g(), state::kCargoTransfer), 0);
    }
};

TEST_F(CargoTransfer, TheHoldCapacityTable) {
    struct Case {
        std::int16_t cargo;
        std::size_t boxes, per_row;
    };
    // The counts sit on both sides of each layout change: up to 2 items give 2 boxes, up to 5 give
    // 5, up to 8 give 8, up to 12 give 12, up to 20 give 20.
    const Case cases[] = {{-3, 2, 5}, {0, 2, 5}, {2, 2, 5},  {3, 5, 5},   {4, 5, 5},   {5, 5, 5},
                          {6, 8, 4},  {8, 8, 4}, {9, 12, 4}, {12, 12, 4}, {13, 20, 5}, {20, 20, 5}};
    const state::CargoBoxes party{};
    for (const Case& c : cases) {
        cargo(c.cargo);
        state::CargoBoxes hold{};
        state::HoldValues values{};
        caller.calls.clear();
        const std::uint32_t draws = g().random_draws;
        ASSERT_TRUE(state::draw_cargo_transfer(g(), party, hold, values, kShip, true, caller))
            << c.cargo;
        // A negative count fills nothing. Each filled box costs exactly one random draw, so a
        // change here would alter all later random results.
        const std::size_t filled = static_cast<std::size_t>(std::max<std::int16_t>(c.cargo, 0));
        EXPECT_EQ(g().random_draws - draws, filled) << c.cargo;
        for (std::size_t j = 0; j < 20; ++j) {
            if (j < c.boxes) {
                // Boxes fill row by row. With 6 items there are 4 to a row, so box 5 is in row 1,
                // column 1: 113 + 17 = 130 and 224 + 16 = 240.
                const MenuEntry want = {static_cast<std::int16_t>(113 + 17 * (j / c.per_row)),
                                        static_cast<std::int16_t>(224 + 16 * (j % c.per_row)), 18,
                                        16};
                EXPECT_EQ(hold[j], want) << c.cargo << " box " << j;
            } else {
                // Entries beyond the layout must be left at their default.
                EXPECT_EQ(hold[j], MenuEntry{}) << c.cargo << " box " << j;
            }
            if (j < filled) {
                EXPECT_GE(values[j], 1);
                EXPECT_LE(values[j], 30);
            } else {
                EXPECT_EQ(values[j], 0);
            }
        }
        EXPECT_EQ(caller.calls,
                  (std::vector<std::string>{"redraw_active_station", "redraw_active_station"}));
        EXPECT_EQ(caller.words[0], (std::vector<std::int16_t>{2, 0}));
    }
    // The largest layout holds 20, so one more is an error, not a cut-off list.
    cargo(21);
    state::CargoBoxes hold{};
    state::HoldValues values{};
    auto r = state::draw_cargo_transfer(g(), party, hold, values, kShip, true, caller);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "S:20D7 cargo count exceeds the original capacity table");
}

TEST_F(CargoTransfer, TheTransferScreenMatchesTheModel) {
    // Thirty drawings, each a filled box of its own size, for the screen and the hold layouts;
    // one label in the screen's text table; the LED at step 3 of a timed transfer.
    engine::ly::Drawings boxes(30);
    // Every drawing differs in place and size, so a wrong drawing number changes pixels.
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = {{0, static_cast<std::int16_t>(4 * i), static_cast<std::int16_t>(3 + i),
                     static_cast<std::int16_t>(10 + 4 * i), 2, 0}};
    g().assets.drawings["STATIONS.LY"] = boxes;
    g().assets.drawings["LED.LY"] = boxes;
    // A label record is nine bytes: row, column, far pointer to the text, colour. Row 5 counts
    // from 83, which is why the model writes at row 88.
    poke(0x06D4, 5);
    poke(0x06D4 + 2, 230);
    poke(0x06D4 + 4, 0x5100);
    poke(0x06D4 + 6, 0x261D);
    state::space_poke_byte(g(), 0x06D4 + 8, 15);
    // 0xFF in the colour byte of the next record ends the table after one label.
    state::space_poke_byte(g(), 0x06D4 + 9 + 8, 0xFF);
    for (std::uint16_t i = 0; i < 5; ++i)
        state::space_poke_byte(g(), static_cast<std::uint16_t>(0x5100 + i),
                               static_cast<std::uint8_t>(i < 4 ? "HOLD"[i] : 0));
    poke(state::kCountdownStep, 3);
    set_party(state::kPartyCargo + 3, 7);
    state::space_poke_dword(g(), state::kSpaceSeed, 77);
    std::vector<std::uint16_t> draws;
    // Takes the four draws in advance; the seed is then set back so that the function under test
    // gets the same ones.
    for (int i = 0; i < 4; ++i) draws.push_back(state::space_rand_next(g()));
    state::space_poke_dword(g(), state::kSpaceSeed, 77);

    // The model: everything lands on the page hidden at the start.
    const engine::fb::Framebuffer before = g().assets.fb;
    engine::fb::Framebuffer want = before;
    engine::ly::DrawStyle style = g().assets.style;
    const std::uint32_t page = 1;
    // Tile n is a 16 by 16 cell in a sheet with 20 to a row: tile 26 starts at row 16, column 96.
    const auto tile = [&](std::uint16_t n, int row, int x) {
        engine::pic::blit(want, page, g().assets.spcpics, row, x, 16 * (n / 20), 16 * (n % 20), 16,
                          16, false, 0);
    };
    engine::textlog::draw_glyph(want, 0, page, boxes, 19, 83, 0, style);
    engine::ly::draw_image(want, 0, page, boxes, 12, 125, 140, style);
    engine::ly::draw_image(want, 0, page, boxes, 7, 125, 140, style);
    // Cargo value 7 in party slot 3 shows as tile 7 + 19, one row inside its box at 150 and at x
    // 16 * 3.
    tile(7 + 19, 151, 48);
    engine::textlog::draw_glyph(want, 0, page, boxes, 26, 83, 0, style);
    // A hold value is the draw mod 30 plus 1, and its tile is that value plus 19, hence the 20
    // here.
    for (int j = 0; j < 4; ++j)
        tile(static_cast<std::uint16_t>(draws[j] % 30 + 20), 114, 224 + 16 * j);
    int x = 230;
    style.colour = 15;
    style.mode = 0;
    // Each character returns the x at which the next one starts, so the label must be drawn from
    // left to right.
    for (const char c : std::string_view("HOLD"))
        x = static_cast<int>(engine::text::draw_char(want, 0, page, g().assets.font,
                                                     static_cast<std::uint8_t>(c), 88, x, style, 15,
                                                     false, 15));

    const state::CargoBoxes party = [] {
        state::CargoBoxes b{};
        for (std::int16_t i = 0; i < 20; ++i)
            b[i] = {150, static_cast<std::int16_t>(16 * i), 18, 16};
        return b;
    }();
    state::CargoBoxes hold{};
    state::HoldValues values{};
    ASSERT_TRUE(state::draw_cargo_transfer(g(), party, hold, values, kShip, true, caller));
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
    // Guards against an empty pass: the model must really have changed the screen.
    EXPECT_NE(kit::screen_difference(want, before), "");
    for (int j = 0; j < 4; ++j) EXPECT_EQ(values[j], draws[j] % 30 + 1);
    // The pages were flipped once and the shown page is selected.
    EXPECT_EQ(state::space_peek_byte(g(), 0x2A5A) & 1, 1);
    EXPECT_EQ(state::space_draw_page(g()), 1u);
}

TEST_F(CargoTransfer, ATimeoutCostsSixtyAndAtHundredTheDeathScreen) {
    // The cost of 40 plus the 60 for a timeout reaches exactly 100, the lowest value that kills
    // the party.
    cargo(2, true);
    set_party(state::kTransferCost, 40);
    // The death screen's key comes well after the countdown ran out.
    pointer->at[400] = [](SpaceGame& game) {
        state::space_poke_byte(game, state::kSpaceKeyByte, kEnter);
    };
    const std::uint32_t start = g().clock->now();
    ASSERT_TRUE(run({}).has_value());
    EXPECT_EQ(party(state::kTransferCost), 100);
    EXPECT_TRUE(g().party_dead);
    EXPECT_EQ(word(state::kCountdownStep), 0);
    // The clock stops at tick 400, when the key arrives, so the death screen waited for it after
    // the countdown had ended.
    EXPECT_EQ(g().clock->now() - start, 400u);
    expect_ended();
}

TEST_F(CargoTransfer, LeavingFromEitherMenuCostsTheSame) {
    // Answer 0xFFFE leaves the transfer, first from the hold menu, then from the party menu after
    // hold slot 0 was chosen. Both raise the cost from 10 to 70.
    for (const std::vector<std::uint16_t>& answers :
         {std::vector<std::uint16_t>{0xFFFE}, std::vector<std::uint16_t>{0, 0xFFFE}}) {
        set_party(state::kTransferCost, 10);
        caller.menu_answers.assign(answers.begin(), answers.end());
        ASSERT_TRUE(run({kT}).has_value());
        EXPECT_EQ(party(state::kTransferCost), 70);
        EXPECT_FALSE(g().party_dead);
        // 99 is the step of an untimed transfer and is still there at the end.
        EXPECT_EQ(word(state::kCountdownStep), 99);
        expect_ended();
    }
}

TEST_F(CargoTransfer, SwapsAndTheBackChoice) {
    set_party(state::kPartyCargo + 4, 7);
    // The hold's first content: the first draw of the seed.
    state::space_poke_dword(g(), state::kSpaceSeed, 1234);
    // Predicts the content of hold slot 0; restoring the seed lets the transfer make the same
    // draw.
    const std::uint16_t first = state::space_rand_next(g());
    state::space_poke_dword(g(), state::kSpaceSeed, 1234);
    // Hold 1, back from the party menu, hold 0 into the empty party slot 3; then hold 0 (now
    // empty) with party slot 4.
    caller.menu_answers = {1, 0xFFFF, 0, 3, 0, 4};
    ASSERT_TRUE(run({kT, kT, kE}).has_value());
    EXPECT_EQ(party(state::kPartyCargo + 3), first % 30 + 1);
    // The slots trade contents: the empty hold slot takes the 7 and leaves 0 behind.
    EXPECT_EQ(party(state::kPartyCargo + 4), 0);
    ASSERT_EQ(caller.menus.size(), 6u);
    // The hold menu is limited to the four items of cargo, while the party menu has all 20 slots.
    EXPECT_EQ(caller.menus[0].limit, 4);
    EXPECT_EQ(caller.menus[0].current, 0);
    EXPECT_EQ(caller.menus[1].count, 20u);
    EXPECT_EQ(caller.menus[2].current, 2);  // the hold cursor moved past choice 1
    EXPECT_EQ(caller.menus[4].current, 1);
    EXPECT_EQ(caller.menus[5].current, 4);  // the party cursor moved past choice 3
    // Ending with kE leaves the cost alone, unlike leaving through a menu.
    EXPECT_EQ(party(state::kTransferCost), 10);
    expect_ended();
}

TEST_F(CargoTransfer, AHoldChoiceBeyondTheSlotsFails) {
    // The slots are 0 to 19, so 20 is the first invalid choice. The error must still end the
    // transfer properly.
    caller.menu_answers = {20, 0};
    auto r = run({kT});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "S:236C invalid cargo selection");
    expect_ended();
}

TEST_F(CargoTransfer, TheCountdownStepsEvery36Ticks) {
    poke(state::kCountdownStep, 0);
    const std::uint32_t start = g().clock->now();
    state::space_poke_dword(g(), state::kWaitMark, start);
    // Step n waits until 36 * n ticks after the mark and returns n + 1, so step 0 returns without
    // waiting.
    EXPECT_EQ(state::update_encounter_countdown(g(), 0, true), 1);
    EXPECT_EQ(g().clock->now(), start);
    EXPECT_EQ(state::update_encounter_countdown(g(), 1, true), 2);
    EXPECT_EQ(g().clock->now(), start + 36);
    // A key ends the wait at the step reached.
    pointer->at[pointer->ticks + 5] = [](SpaceGame& game) {
        state::space_poke_byte(game, state::kSpaceKeyByte, kEnter);
    };
    // With false the countdown goes on past a single step. The key comes 5 ticks in, at 36 + 5 =
    // 41, and the step does not advance.
    EXPECT_EQ(state::update_encounter_countdown(g(), 2, false), 2);
    EXPECT_EQ(g().clock->now(), start + 41);
    // The key byte must be cleared, or the next call would find a key pending and could not run to
    // the end.
    state::space_poke_byte(g(), state::kSpaceKeyByte, 0);
    // Without a key the countdown runs out 324 ticks after its start.
    EXPECT_EQ(state::update_encounter_countdown(g(), 2, false), 0);
    EXPECT_EQ(g().clock->now(), start + 324);
    EXPECT_EQ(state::space_peek_dword(g(), state::kWaitMark), 0xFFFFu);
    // An untimed transfer.
    poke(state::kCountdownStep, 99);
    EXPECT_EQ(state::update_encounter_countdown(g(), 3, false), 99);
}

TEST_F(CargoTransfer, AnAgentsCountdownSetsTheKeysAside) {
    // With an agent as host, a pending key no longer cuts the step short: the full 36 ticks pass.
    f->host->agent = true;
    poke(state::kCountdownStep, 0);
    const std::uint32_t start = g().clock->now();
    state::space_poke_dword(g(), state::kWaitMark, start);
    state::space_poke_byte(g(), state::kSpaceKeyByte, 0x30);
    state::space_poke_byte(g(), state::kSetAsideKey, 0x31);
    EXPECT_EQ(state::update_encounter_countdown(g(), 1, true), 2);
    EXPECT_EQ(g().clock->now(), start + 36);
    // The two bytes start with different values, so mixing them up or losing one during the wait
    // would be seen.
    EXPECT_EQ(state::space_peek_byte(g(), state::kSpaceKeyByte), 0x30);
    EXPECT_EQ(state::space_peek_byte(g(), state::kSetAsideKey), 0x31);
    EXPECT_FALSE(g().in_key_wait);
    // While a transfer runs the key is not set aside: it ends the wait at once.
    state::space_poke_byte(g(), state::kCargoTransfer, 1);
    EXPECT_EQ(state::update_encounter_countdown(g(), 3, true), 3);
    // The clock has not moved since the last call, and step 3 comes back unchanged.
    EXPECT_EQ(g().clock->now(), start + 36);
}

}  // namespace

}  // namespace space_cargo_transfer_test
