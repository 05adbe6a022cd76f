#include "ks1/space/cargo_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/space_frames.h"
#include "tests/ks1/space/gunnery_kit.h"

namespace {

using namespace gunnery_test;

constexpr std::uint16_t kShip = 2;

class CargoTransfer : public ::testing::Test, public GunneryFixture {
protected:
    CargoTransfer() {
        cargo(4);
        // Party cargo boxes in a row from column 16.
        for (std::uint16_t i = 0; i < 20; ++i) {
            const auto at = static_cast<std::uint16_t>(0x0713 + 8 * i);
            poke(at, 150);
            poke(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(16 * i));
            poke(static_cast<std::uint16_t>(at + 4), 18);
            poke(static_cast<std::uint16_t>(at + 6), 16);
        }
        for (std::size_t i = 0; i < 20; ++i) set_party(state::kPartyCargo + i, 0);
        set_party(state::kTransferCost, 10);
    }
    void cargo(std::int16_t c, bool timed = false) {
        const std::uint16_t rec = state::ship_record(kShip);
        poke(static_cast<std::uint16_t>(rec + 2), static_cast<std::uint16_t>(c));
        poke(static_cast<std::uint16_t>(rec + 24), timed ? 1 : 0);
    }
    engine::Result<void> run(std::vector<std::uint8_t> keys) {
        pointer->keys.assign(keys.begin(), keys.end());
        return state::cargo_transfer(g(), kShip, caller);
    }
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
        const std::size_t filled = static_cast<std::size_t>(std::max<std::int16_t>(c.cargo, 0));
        EXPECT_EQ(g().random_draws - draws, filled) << c.cargo;
        for (std::size_t j = 0; j < 20; ++j) {
            if (j < c.boxes) {
                const MenuEntry want = {static_cast<std::int16_t>(113 + 17 * (j / c.per_row)),
                                        static_cast<std::int16_t>(224 + 16 * (j % c.per_row)), 18,
                                        16};
                EXPECT_EQ(hold[j], want) << c.cargo << " box " << j;
            } else {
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
    cargo(21);
    state::CargoBoxes hold{};
    state::HoldValues values{};
    auto r = state::draw_cargo_transfer(g(), party, hold, values, kShip, true, caller);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "S:20D7 cargo count exceeds the original capacity table");
}

TEST_F(CargoTransfer, ATimeoutCostsSixtyAndAtHundredTheDeathScreen) {
    cargo(2, true);
    set_party(state::kTransferCost, 40);
    // The death screen's key comes well after the countdown ran out.
    pointer->at[400] = [](SpaceGame& game) {
        state::space_poke_byte(game, state::kKeyByte, kEnter);
    };
    const std::uint32_t start = g().clock->now();
    ASSERT_TRUE(run({}).has_value());
    EXPECT_EQ(party(state::kTransferCost), 100);
    EXPECT_TRUE(g().party_dead);
    EXPECT_EQ(word(state::kCountdownStep), 0);
    EXPECT_EQ(g().clock->now() - start, 400u);
    expect_ended();
}

TEST_F(CargoTransfer, LeavingFromEitherMenuCostsTheSame) {
    for (const std::vector<std::uint16_t>& answers :
         {std::vector<std::uint16_t>{0xFFFE}, std::vector<std::uint16_t>{0, 0xFFFE}}) {
        set_party(state::kTransferCost, 10);
        caller.menu_answers.assign(answers.begin(), answers.end());
        ASSERT_TRUE(run({kT}).has_value());
        EXPECT_EQ(party(state::kTransferCost), 70);
        EXPECT_FALSE(g().party_dead);
        EXPECT_EQ(word(state::kCountdownStep), 99);
        expect_ended();
    }
}

TEST_F(CargoTransfer, SwapsAndTheBackChoice) {
    set_party(state::kPartyCargo + 4, 7);
    // The hold's first content: the first draw of the seed.
    state::space_poke_dword(g(), state::kSpaceSeed, 1234);
    const std::uint16_t first = state::space_rand_next(g());
    state::space_poke_dword(g(), state::kSpaceSeed, 1234);
    // Hold 1, back from the party menu, hold 0 into the empty party slot 3; then hold 0 (now
    // empty) with party slot 4.
    caller.menu_answers = {1, 0xFFFF, 0, 3, 0, 4};
    ASSERT_TRUE(run({kT, kT, kE}).has_value());
    EXPECT_EQ(party(state::kPartyCargo + 3), first % 30 + 1);
    EXPECT_EQ(party(state::kPartyCargo + 4), 0);
    ASSERT_EQ(caller.menus.size(), 6u);
    EXPECT_EQ(caller.menus[0].limit, 4);
    EXPECT_EQ(caller.menus[0].current, 0);
    EXPECT_EQ(caller.menus[1].count, 20u);
    EXPECT_EQ(caller.menus[2].current, 2);  // the hold cursor moved past choice 1
    EXPECT_EQ(caller.menus[4].current, 1);
    EXPECT_EQ(caller.menus[5].current, 4);  // the party cursor moved past choice 3
    EXPECT_EQ(party(state::kTransferCost), 10);
    expect_ended();
}

TEST_F(CargoTransfer, AHoldChoiceBeyondTheSlotsFails) {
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
    EXPECT_EQ(state::update_encounter_countdown(g(), 0, true), 1);
    EXPECT_EQ(g().clock->now(), start);
    EXPECT_EQ(state::update_encounter_countdown(g(), 1, true), 2);
    EXPECT_EQ(g().clock->now(), start + 36);
    // A key ends the wait at the step reached.
    pointer->at[pointer->ticks + 5] = [](SpaceGame& game) {
        state::space_poke_byte(game, state::kKeyByte, kEnter);
    };
    EXPECT_EQ(state::update_encounter_countdown(g(), 2, false), 2);
    EXPECT_EQ(g().clock->now(), start + 41);
    state::space_poke_byte(g(), state::kKeyByte, 0);
    // Without a key the countdown runs out 324 ticks after its start.
    EXPECT_EQ(state::update_encounter_countdown(g(), 2, false), 0);
    EXPECT_EQ(g().clock->now(), start + 324);
    EXPECT_EQ(state::space_peek_dword(g(), state::kWaitMark), 0xFFFFu);
    // An untimed transfer.
    poke(state::kCountdownStep, 99);
    EXPECT_EQ(state::update_encounter_countdown(g(), 3, false), 99);
}

TEST_F(CargoTransfer, AnAgentsCountdownSetsTheKeysAside) {
    f->host->agent = true;
    poke(state::kCountdownStep, 0);
    const std::uint32_t start = g().clock->now();
    state::space_poke_dword(g(), state::kWaitMark, start);
    state::space_poke_byte(g(), state::kKeyByte, 0x30);
    state::space_poke_byte(g(), state::kSetAsideKey, 0x31);
    EXPECT_EQ(state::update_encounter_countdown(g(), 1, true), 2);
    EXPECT_EQ(g().clock->now(), start + 36);
    EXPECT_EQ(state::space_peek_byte(g(), state::kKeyByte), 0x30);
    EXPECT_EQ(state::space_peek_byte(g(), state::kSetAsideKey), 0x31);
    EXPECT_FALSE(g().in_key_wait);
    // While a transfer runs the key is not set aside: it ends the wait at once.
    state::space_poke_byte(g(), state::kCargoTransfer, 1);
    EXPECT_EQ(state::update_encounter_countdown(g(), 3, true), 3);
    EXPECT_EQ(g().clock->now(), start + 36);
}

}  // namespace
