/*
 * Checks the gunner's sight, the outcome of a shot, the filling of the target slots and what a won
 * fight changes. Most tests place ships and slots, choose a seed whose next draw gives the wanted
 * roll, fire with Enter and then read hull, charge, grid and help line back from the game. The
 * others call the damage, target and victory functions directly, which pins their arithmetic
 * without a sight. A shot uses up its draw, so the seed has to be set again before the next one.
 */
#include "ks1/space/gunnery.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "ks1/space/space_sound.h"
#include "tests/kit/screen.h"
#include "tests/ks1/space/gunnery_kit.h"

namespace {

using namespace gunnery_test;
using state::SightOutcome;

// GoogleTest builds a new object for each test, so changes to the image do not carry over from one
// test to another.
class Gunnery : public ::testing::Test, public GunneryFixture {
protected:
    // The sight of gunner 1 with weapon w opened at (column, row) and the keys given.
    engine::Result<SightOutcome> sight(std::vector<std::uint8_t> keys, std::int16_t& column,
                                       std::int16_t& row, std::int16_t w = 5) {
        // Replaces the queue, so keys left unread by an earlier sight are dropped.
        pointer->keys.assign(keys.begin(), keys.end());
        // Column and row go in as the start position and come back as the place where the sight
        // ended.
        return state::gunnery(g(), 0, column, row, w, caller);
    }
    // Fires once with the sight at (column, row); the aim point is (row + 6, column + 7).
    SightOutcome fire(std::int16_t column, std::int16_t row, std::int16_t w = 5) {
        auto r = sight({kEnter}, column, row, w);
        EXPECT_TRUE(r.has_value());
        // An error has already failed the test above; Closed merely gives the caller a value that
        // differs from Fired and Leave.
        return r.value_or(SightOutcome::Closed);
    }
    // A roll that hits against the threshold of 42 of the fixture's shot from one cell away.
    void hit_roll() {
        // The comparison is strict, because a roll equal to the threshold misses: 43 to 99 hit.
        seed_roll([](std::uint16_t r) { return r % 100 > 42; });
    }
};

TEST_F(Gunnery, TheSightMovesInsideItsWindow) {
    struct Case {
        std::uint8_t key;
        std::int16_t column, row, want_column, want_row;
    };
    // Each key is tried on both sides of a limit, where the step changes between 8 and 4: up from
    // 107 goes to 99, but from 108 only to 104.
    const Case cases[] = {
        {kUp, 200, 107, 200, 99},     {kUp, 200, 108, 200, 104},    {kDown, 200, 135, 200, 143},
        {kDown, 200, 134, 200, 138},  {kLeft, 130, 120, 122, 120},  {kLeft, 131, 120, 127, 120},
        {kRight, 293, 120, 301, 120}, {kRight, 292, 120, 296, 120},
    };
    for (const Case& c : cases) {
        std::int16_t column = c.column;
        std::int16_t row = c.row;
        // The counter runs on through the loop, so only the difference over one sight is compared.
        const std::uint32_t copies = g().page_copies;
        auto r = sight({c.key, kEsc}, column, row);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, SightOutcome::Closed);
        EXPECT_EQ(column, c.want_column) << int{c.key} << " from " << c.column;
        EXPECT_EQ(row, c.want_row) << int{c.key} << " from " << c.row;
        // Save, restore and save for the move, restore for Esc.
        EXPECT_EQ(g().page_copies - copies, 4u);
    }
}

TEST_F(Gunnery, TheSightLeavesWhenTheStationIsGone) {
    poke(state::kActiveStation, 0xFFFF);
    std::int16_t column = 200, row = 120;
    // No key is queued, so only the missing station can end this sight; otherwise the tick limit
    // would throw.
    auto r = sight({}, column, row);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, SightOutcome::Leave);
}

TEST_F(Gunnery, TheBoundsCountOnTheEdgeAndTheLowerSlotWins) {
    ship(0, 6, 5, 500);
    ship(1, 7, 5, 500);
    // Ship 2 is in no slot. It serves as the miss target, and its unchanged hull shows that a miss
    // does no damage.
    ship(2, 6, 4, 500);
    struct Case {
        std::int16_t aim_column, aim_row;
        int hit;  // ship index, -1 a miss
    };
    // Slot 0 spans columns 150..169 and rows 110..119; slot 1 overlaps it from column 160.
    const Case cases[] = {
        {150, 115, 0},  {169, 115, 0}, {149, 115, -1}, {175, 115, 1}, {180, 115, 1},
        {181, 115, -1}, {165, 110, 0}, {155, 109, -1}, {155, 119, 0}, {155, 120, -1},
    };
    for (const Case& c : cases) {
        slot(0, 0, 150, 110);
        // Covers columns 161 to 180, so 180 still hits and 181 misses. Column 165 lies in both
        // slots and goes to slot 0.
        slot(1, 1, 161, 110);
        poke(state::kMissTarget, 2);
        for (std::uint16_t n = 0; n < 3; ++n)
            poke(static_cast<std::uint16_t>(state::ship_record(n) + 16), 500);
        // Each type 5 shot spends 25, so without the refill the charge would be gone after four of
        // the ten cases.
        charge(0, 100);
        hit_roll();
        // Takes the aim offset off again: to aim at column 150, row 115 the sight opens at column
        // 143, row 109.
        EXPECT_EQ(fire(static_cast<std::int16_t>(c.aim_column - 7),
                       static_cast<std::int16_t>(c.aim_row - 6)),
                  SightOutcome::Fired);
        for (std::uint16_t n = 0; n < 3; ++n)
            EXPECT_EQ(hull(n), n == c.hit ? 450 : 500)
                << "aim " << c.aim_column << "," << c.aim_row << " ship " << n;
        EXPECT_EQ(g().help_line,
                  c.hit < 0 ? "Missed. Click Target again" : "Hit. Click Target again");
    }
}

TEST_F(Gunnery, ShotResolutionByChargeClass) {
    // Charge and roll act separately. A roll that misses still costs a type 5 its 25, so 100
    // becomes 75, while a charge of 24 is too small to fire and stays 24. Types 1 to 4 scale their
    // damage by the charge: type 2 at 60 does 60 * 20 / 100 = 12.
    struct Case {
        const char* name;
        std::int16_t weapon, charge;
        bool hits_roll;  // the roll lies above the threshold
        std::int16_t want_damage, want_charge;
    };
    // The fixture's threshold from one cell away: 5 + 5 + 40 - 0 - 8 = 42.
    const Case cases[] = {
        {"type 1..4 spends all its charge", 2, 60, true, 60 * 20 / 100, 0},
        {"type 1..4 with charge 0 does no damage", 1, 0, true, 0, 0},
        {"type 1..4 with a negative charge fails", 3, -5, true, 0, 0},
        {"type 5..8 spends 25", 6, 30, true, 60, 5},
        {"type 5..8 with 25 ends on 0", 5, 25, true, 50, 0},
        {"type 5..8 with 24 always misses", 5, 24, true, 0, 24},
        {"other types keep their charge", 10, 30, true, 100, 30},
        {"other types fail on a negative charge", 11, -1, true, 0, -1},
        {"a roll on the threshold misses", 5, 100, false, 0, 75},
    };
    for (const Case& c : cases) {
        charge(0, c.charge);
        if (c.hits_roll)
            hit_roll();
        else
            seed_roll([](std::uint16_t r) { return r % 100 == 42; });
        // Read after seeding, since the search for a seed draws as well.
        const std::uint32_t draws = g().random_draws;
        EXPECT_EQ(state::gun_shot_damage(g(), c.weapon, 0, 1, 1), c.want_damage) << c.name;
        EXPECT_EQ(word(state::kGunCharge), c.want_charge) << c.name;
        // One draw is made even where the charge alone decides the outcome, so the random sequence
        // does not depend on the charge.
        EXPECT_EQ(g().random_draws - draws, 1u) << c.name;
    }
}

TEST_F(Gunnery, TheMissThreshold) {
    // Skill 250 / 5 = 50 takes the threshold below 0: only a roll of 0 still misses.
    set_party(256 + 23, 250);
    // 5 + 5 + 40 - 50 - 8 = -8. A roll of 0 would beat -8, so its miss shows that the threshold is
    // held at 0.
    for (const auto& [roll, damage] : {std::pair{0, 0}, {1, 50}}) {
        charge(0, 100);
        seed_roll([r = roll](std::uint16_t v) { return v % 100 == r; });
        EXPECT_EQ(state::gun_shot_damage(g(), 5, 0, 1, 1), damage) << roll;
    }
    // Type 12 counts 20 where the others count 40: the threshold 42 becomes 22.
    set_party(256 + 23, 0);
    // A roll of 30 lies between the two thresholds: above 22 it hits with type 12, below 42 it
    // misses with type 11.
    seed_roll([](std::uint16_t v) { return v % 100 == 30; });
    EXPECT_EQ(state::gun_shot_damage(g(), 12, 0, 1, 1), 120);
    seed_roll([](std::uint16_t v) { return v % 100 == 30; });
    EXPECT_EQ(state::gun_shot_damage(g(), 11, 0, 1, 1), 0);
    // Programs 5..8 (running only), the station byte and the range lower it further.
    program(0, 5);
    program(1, 5);
    program(2, 8);
    // Not running, so it must not lower the threshold; if it counted, the expected 23 would not
    // hold.
    program(3, 7, false);
    set_party(195, 50);
    // 0 + 5 * ((2 + 0) / 2) + 40 - 0 - (14 + 8) = 23.
    for (const auto& [roll, damage] : {std::pair{23, 0}, {24, 50}}) {
        // Keeps the charge clear of the 25 a type 5 needs, so that only the roll decides.
        charge(0, 100);
        seed_roll([r = roll](std::uint16_t v) { return v % 100 == r; });
        EXPECT_EQ(state::gun_shot_damage(g(), 5, 0, 2, 0), damage) << roll;
    }
}

TEST_F(Gunnery, HullEqualToTheDamageDestroysTheShip) {
    // 51 - 50 leaves 1, so the first shot just fails to destroy the ship and the second succeeds.
    ship(0, 6, 5, 51);
    // A second hostile keeps the fight going; without it the kill would end the sight with Leave
    // instead of Fired.
    ship(1, 7, 5, 500);
    slot(0, 0, 150, 110);
    hit_roll();
    EXPECT_EQ(fire(150, 110), SightOutcome::Fired);
    EXPECT_EQ(hull(0), 1);
    // Still the grid byte of ship 0, which is n + 1; it is not the remaining hull.
    EXPECT_EQ(grid_at(6, 5), 1);

    hit_roll();
    EXPECT_EQ(fire(150, 110), SightOutcome::Fired);
    EXPECT_EQ(grid_at(6, 5), 0);
    EXPECT_EQ(word(state::kSlotColumn), -1);
    EXPECT_EQ(word(state::kSlotShip), -1);
    EXPECT_EQ(word(state::kSlotRow), -1);
    // The frame is the one word of a destroyed ship's slot that becomes 0 and not -1.
    EXPECT_EQ(word(state::kSlotFrame), 0);
    EXPECT_EQ(g().help_line, "Destroyed. Next hostile");
}

TEST_F(Gunnery, TheLastHostileWinsTheFightMissilesCountingAsEmpty) {
    // The hull equals the damage of one type 5 shot, which is enough to destroy the ship.
    ship(0, 6, 5, 50);
    // Bytes 100 and 101 are missiles. They stay on the grid but do not count as hostiles left to
    // fight.
    grid(2, 2, 100);
    grid(3, 3, 101);
    slot(0, 0, 150, 110);
    state::space_poke_byte(g(), state::kStanding, 7);
    // The kind, at offset 14 of the ship record. Kind 3 raises the standing by 2, here from 7 to
    // 9, and the crew byte by the same amount.
    poke(static_cast<std::uint16_t>(state::ship_record(0) + 14), 3);
    poke(0x36D0, 3);
    hit_roll();
    // Read before the shot, because winning the fight raises it.
    const std::uint8_t crew_byte = party(256 + 191);
    EXPECT_EQ(fire(150, 110), SightOutcome::Leave);
    EXPECT_EQ(state::space_peek_byte(g(), state::kStanding), 9);
    EXPECT_EQ(party(256 + 191), crew_byte + 2);
    EXPECT_EQ(word(static_cast<std::uint16_t>(state::group_record(0) + 4)), 102);
    EXPECT_EQ(grid_at(2, 2), 100);
}

TEST_F(Gunnery, AMissIsResolvedAgainstTheNamedShip) {
    // Ship 3 stands two cells off in both directions: the range term is 5 x 0 and the
    // threshold 37; no slot holds it.
    ship(3, 7, 7, 500);
    poke(state::kMissTarget, 3);
    // A roll of 40 beats 37 and would hit, yet the hull stays at 500 because no slot lies under
    // the aim point. The shot is still resolved: it makes its one draw and spends 25 of the
    // charge.
    seed_roll([](std::uint16_t v) { return v % 100 == 40; });
    const std::uint32_t draws = g().random_draws;
    EXPECT_EQ(fire(150, 120, 6), SightOutcome::Fired);
    EXPECT_EQ(g().random_draws - draws, 1u);
    EXPECT_EQ(word(state::kGunCharge), 75);
    EXPECT_EQ(hull(3), 500);
    EXPECT_EQ(g().help_line, "Missed. Click Target again");
    // The miss beam is brown (6) for a gun and runs from column 157 only (straight up to the
    // aim point), not from 158.
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, state::space_draw_page(g()), 155, 157), 6);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, state::space_draw_page(g()), 155, 158), 0);
}

TEST_F(Gunnery, BeamColoursAndTheLauncherLabel) {
    struct Case {
        std::int16_t weapon, charge;
        std::uint8_t fitted, want;
        const char* hint;
    };
    const Case cases[] = {
        {5, 100, 5, 10, "Hit. Click Target again"},
        {1, 0, 1, 6, "No damage. Click Target again"},
        {10, 0, 9, 7, "No damage. Click Tar again"},
    };
    for (const Case& c : cases) {
        // Wipes the beam of the case before, whose pixels would otherwise be read as this one's.
        std::fill(g().assets.fb.planes.begin(), g().assets.fb.planes.end(), 0);
        ship(0, 6, 5, 500);
        slot(0, 0, 150, 110);
        set_party(200, c.fitted);
        charge(0, c.charge);
        // Entry 18 / 2 + 1 = 10 of the damage table. Type 10 ignores its charge, so only a zero
        // entry gives a hit without damage; type 1 gets there through its charge of 0.
        if (c.weapon == 10) poke(static_cast<std::uint16_t>(kDamage + 18), 0);
        hit_roll();
        EXPECT_EQ(fire(150, 110, c.weapon), SightOutcome::Fired);
        const std::uint32_t page = state::space_draw_page(g());
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 155, 157), c.want) << c.hint;
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 155, 277), c.want) << c.hint;
        // Types fitted from 4 up draw a beam two columns wide, so 158 is lit next to 157; below
        // that it stays dark.
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 155, 158), c.fitted >= 4 ? c.want : 0)
            << c.hint;
        EXPECT_EQ(g().help_line, c.hint);
    }
}

TEST_F(Gunnery, AHitPlaysTheClipOfItsType) {
    state::load_sound_clips(g().sound, g().image, *g().files);
    state::space_poke_byte(g(), 0x3B78, 1);
    state::space_poke_byte(g(), 0x4627, 1);
    // Type 8 must play clip 1 and type 10 clip 0. The starting charge lasts for both, since type 8
    // takes 25 and type 10 nothing.
    for (const auto& [weapon, clip] : {std::pair{8, 1u}, {10, 0u}}) {
        // The log gathers sounds over the test, so it is emptied to make the count of one belong
        // to this shot.
        f->host->sounds.clear();
        ship(0, 6, 5, 500);
        slot(0, 0, 150, 110);
        hit_roll();
        fire(150, 110, static_cast<std::int16_t>(weapon));
        ASSERT_EQ(f->host->sounds.size(), 1u);
        EXPECT_EQ(f->host->sounds[0].number, clip) << weapon;
    }
}

TEST_F(Gunnery, TargetSlotsFillFromSlotThreeWithTheirDraws) {
    ship(0, 6, 5, 500, 2);  // slot 0
    ship(1, 7, 5, 500);     // slot 1
    grid(6, 4, 101);        // slot 2 sees a missile: empty
    ship(4, 6, 6, 500, 1);  // slot 3
    poke(static_cast<std::uint16_t>(state::ship_record(4)), 140);
    // One word for each slot gives the width of its random column shift. Slot 1 keeps 0 and so
    // makes no column draw, staying at its base of 170.
    poke(0x033B, 10);     // slot 0 draws a column
    poke(0x033B + 6, 7);  // slot 3 too
    state::space_poke_dword(g(), state::kSpaceSeed, 99);
    // The draws of an independent run of the generator, in slot order 3, 2, 1, 0.
    std::vector<std::uint16_t> r;
    for (int i = 0; i < 5; ++i) r.push_back(state::space_rand_next(g()));
    state::space_poke_dword(g(), state::kSpaceSeed, 99);
    const std::uint32_t draws = g().random_draws;
    state::update_gun_targets(g(), 0);
    // Slot 3 draws column and row, slot 2 nothing, slot 1 only a row, slot 0 both: 2 + 0 + 1 + 2 =
    // 5.
    EXPECT_EQ(g().random_draws - draws, 5u);
    // 250 is the base column 130 + 40 * 3, and the width of 7 gives a shift of 0 to 6.
    EXPECT_EQ(word(state::kSlotColumn + 6), 250 + r[0] % 7);
    EXPECT_EQ(word(state::kSlotRow + 6), 105 + r[1] % 20);
    EXPECT_EQ(word(state::kSlotFrame + 6), 1 + 24);  // heading 1, class 140
    EXPECT_EQ(word(state::kSlotShip + 6), 4);
    for (const std::uint16_t base :
         {state::kSlotShip, state::kSlotColumn, state::kSlotRow, state::kSlotFrame})
        EXPECT_EQ(word(static_cast<std::uint16_t>(base + 4)), -1);
    EXPECT_EQ(word(state::kSlotColumn + 2), 170);
    EXPECT_EQ(word(state::kSlotRow + 2), 105 + r[2] % 20);
    EXPECT_EQ(word(state::kSlotColumn), 130 + r[3] % 10);
    EXPECT_EQ(word(state::kSlotRow), 105 + r[4] % 20);
    EXPECT_EQ(word(state::kSlotFrame), 2 + 1);  // slot 0's frame gets one more
}

TEST_F(Gunnery, VictoryStandingByKind) {
    struct Case {
        std::uint16_t kind;
        std::uint8_t before, after;
    };
    // Kind 11 takes one away but stops at 0, kind 12 adds one, kind 13 four and kind 3 two. For
    // kind 12 a result of 255 becomes 0, so both 254 and 255 end on 0, while kind 3 simply wraps:
    // 255 + 2 gives 1.
    const Case cases[] = {{11, 5, 4},   {11, 0, 0},   {12, 253, 254}, {12, 254, 0},
                          {12, 255, 0}, {13, 10, 14}, {3, 255, 1}};
    poke(0x36D0, 1);
    for (const Case& c : cases) {
        poke(static_cast<std::uint16_t>(state::ship_record(0) + 14), c.kind);
        state::space_poke_byte(g(), state::kStanding, c.before);
        state::gunnery_victory(g(), 0);
        EXPECT_EQ(state::space_peek_byte(g(), state::kStanding), c.after) << c.kind;
    }
}

TEST_F(Gunnery, VictoryWithoutCrewRaisesNothingAndTheWaypointDraws) {
    set_party(161, 0);
    // A copy of all party bytes, so a change to any one of them would show, not just to the crew
    // byte of this fight.
    const engine::Bytes party_before = g().party;
    poke(0x36D0, 1);
    // With 1 in the word at 0x36D0 the test expects entry 1 of both coordinate tables, 40 and 60.
    poke(0x3B79 + 2, 40);
    poke(0x3C19 + 2, 60);
    poke(static_cast<std::uint16_t>(state::ship_record(0) + 14), 11);  // kind 0 is rolled
    state::gunnery_victory(g(), 0);
    EXPECT_EQ(g().party, party_before);
    const std::uint16_t rec = state::group_record(0);
    // Only a range can be checked, because a drawn 0 to 9 is added to each coordinate and no seed
    // is fixed here.
    EXPECT_GE(word(rec), 40);
    EXPECT_LE(word(rec), 49);
    EXPECT_GE(word(static_cast<std::uint16_t>(rec + 2)), 60);
    EXPECT_LE(word(static_cast<std::uint16_t>(rec + 2)), 69);
    EXPECT_EQ(word(static_cast<std::uint16_t>(rec + 4)), 102);
}

}  // namespace
