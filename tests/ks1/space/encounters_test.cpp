/*
 * Checks the encounter, hostile-turn, tactical-map and station-key code against exact values in
 * the game's memory image. Tests build a fresh fixture, poke words and bytes at fixed offsets,
 * call one routine, then read back ship records, grid cells, pages or party bytes. Random outcomes
 * are steered by choosing a seed whose first draw has a wanted remainder, and a second generator
 * with the same seed replays the draws to predict later values. Setup must precede the seed and
 * counter resets, because a draw before the call would shift the expected results. Observers stand
 * in for clock and keyboard, so code that waits for a key needs one queued beforehand.
 */
#include "ks1/space/encounters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "ks1/space/space_frames.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/system_view.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/tactical_kit.h"

namespace {

using namespace ks1;
using namespace ks1::state;

using tactical_test::Rng;

// Appends event codes in the order they arrive, so that a test can compare a whole step with one
// list. The clock reading is fixed at 0 and no seed is offered, which keeps the recorder itself
// from steering the game.
class Recorder final : public SpaceObserver {
public:
    // Not owned: the vector must outlive the game holding the recorder, so tests declare it before
    // the fixture.
    std::vector<int>* codes;
    explicit Recorder(std::vector<int>* out) : codes(out) {}
    std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return 0; }
    void event(SpaceGame&, std::uint8_t code) override { codes->push_back(code); }
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view) override {}
};

// The byte argument is an offset within record n, not a word index, so neighbouring fields are 2
// apart.
std::uint16_t word(const SpaceGame& g, std::uint16_t n, int byte) {
    return space_peek_word(g, static_cast<std::uint16_t>(ship_record(n) + byte));
}

void set_word(SpaceGame& g, std::uint16_t n, int byte, std::uint16_t v) {
    space_poke_word(g, static_cast<std::uint16_t>(ship_record(n) + byte), v);
}

// Zeroes 30 bytes in each of eight records, which covers two groups of four ships. A class word of
// 0 then means that a record was not filled, which the ship counts below rely on.
void clear_records(SpaceGame& g) {
    for (std::uint16_t n = 0; n < 8; ++n)
        for (int b = 0; b < 30; b += 2) set_word(g, n, b, 0);
}

// The first seed from `from` whose first draw modulo m is r.
std::uint32_t seed_for(std::uint16_t m, std::uint16_t r, std::uint32_t from = 1) {
    // r must be below m, otherwise no seed ever matches and the loop does not end.
    for (std::uint32_t s = from;; ++s)
        if (Rng{s}.next() % m == r) return s;
}

// Walks through all 19 remainders of the first draw, so each table row is hit exactly once and a
// shifted boundary between classes shows up as a wrong row.
TEST(Encounters, RolledKindFollowsTheFirstTable) {
    // Class value of record 0 and the number of records filled, by the first draw modulo 19.
    struct Row {
        std::uint16_t cls;
        int ships;
    };
    // The index is the remainder: 4 gives class 170 with three ships, while 5 and 6 give the same
    // class with a single ship.
    const Row rows[19] = {{160, 1}, {160, 1}, {160, 1}, {160, 1}, {170, 3}, {170, 1}, {170, 1},
                          {110, 1}, {110, 1}, {110, 1}, {110, 2}, {110, 3}, {140, 1}, {140, 2},
                          {150, 1}, {120, 1}, {120, 1}, {130, 1}, {130, 1}};
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    for (std::uint16_t r = 0; r < 19; ++r) {
        SCOPED_TRACE(r);
        // Records left from the previous row would be counted as ships of this one.
        clear_records(g);
        const std::uint32_t seed = seed_for(19, r);
        space_poke_dword(g, kSpaceSeed, seed);
        roll_encounter(g, 0, 0);
        EXPECT_EQ(word(g, 0, 0), rows[r].cls);
        // Checks both directions: with 2 ships, records 0 and 1 must have a class and records 2
        // and 3 must still be 0.
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(word(g, static_cast<std::uint16_t>(n), 0) != 0, n < rows[r].ships) << n;
        const std::uint16_t kind = word(g, 0, 14);
        EXPECT_GE(kind, 1);
        EXPECT_LE(kind, 13);
        EXPECT_EQ(word(g, 0, 24), kind == 11 || kind == 13 ? 1 : 0);
        // Replays the same seed outside the game. The first draw is thrown away because it already
        // chose the row.
        Rng model{seed};
        model.next();
        // For the first four rows the second draw sets word 2 and the third sets the kind, so the
        // order matters. A second draw of 45 gives 45 % 20 + 1 = 6, and a third draw of 30 gives
        // kind 30 % 12 + 1 = 7.
        if (r <= 3) {
            const std::uint16_t t = model.next();
            const std::uint16_t u = model.next();
            EXPECT_EQ(word(g, 0, 2), t % 20 + 1);
            EXPECT_EQ(kind, u % 12 + 1);
            EXPECT_EQ(word(g, 0, 16), 1500);
            EXPECT_EQ(g.random_draws > 0, true);
        }
        // Row 14 has a fixed kind. Rows 15 to 18 may vary, but together with the upper bound above
        // they must stay within 11 to 13.
        if (r == 14) {
            EXPECT_EQ(kind, 13);
        }
        if (r >= 15) {
            EXPECT_GE(kind, 11);
        }
    }
}

// With a nonzero kind passed in, the standing byte selects class and ship count instead of a roll.
// No seed is set, so the result must hold whatever the generator's state is.
TEST(Encounters, FixedKindFollowsTheStandingTable) {
    struct Row {
        std::uint8_t standing;
        std::uint16_t cls;
        int ships;
    };
    // Standings sit on the edges between classes: 3 still gives 160 and 4 gives 110, while 7 gives
    // one ship of class 140 and 8 gives two of class 110. The entry 200 shows that high standings
    // share the result of 12.
    const Row rows[] = {{0, 160, 1},  {3, 160, 1},  {4, 110, 1},  {5, 140, 1},
                        {7, 140, 1},  {8, 110, 2},  {9, 140, 2},  {10, 110, 3},
                        {11, 110, 3}, {12, 120, 1}, {200, 120, 1}};
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.standing);
        clear_records(g);
        space_poke_byte(g, kStanding, row.standing);
        // Starting at record 4 fills the second group's records, which proves that the first
        // argument is a record number and not a group number.
        roll_encounter(g, 4, 5);
        EXPECT_EQ(word(g, 4, 0), row.cls);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(word(g, static_cast<std::uint16_t>(4 + n), 0) != 0, n < row.ships) << n;
            // Kind is compared only for filled records, since the others stay at 0.
            if (n < row.ships) {
                EXPECT_EQ(word(g, static_cast<std::uint16_t>(4 + n), 14), 5);
            }
        }
    }
}

TEST(Encounters, SidesRollTheirKinds) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    std::set<std::uint16_t> side2;
    // The 399 seeds give enough variety for side 2 and above to show each of its twelve kinds at
    // least once, which the set size checks after the loop.
    for (std::uint32_t seed = 1; seed < 400; ++seed) {
        // Side 7 is included to show that sides above 2 follow the same rules as side 2.
        for (std::uint16_t side : {0, 1, 2, 7}) {
            clear_records(g);
            space_poke_dword(g, kSpaceSeed, seed);
            spawn_ship_group(g, 0, 2, 0, side);
            const std::uint16_t kind = word(g, 0, 14);
            // Kind is rolled for the group and not for each ship, so both records must agree.
            EXPECT_EQ(word(g, 1, 14), kind);
            if (side == 0) {
                EXPECT_TRUE(kind >= 1 && kind <= 12);
            }
            if (side == 1) {
                EXPECT_TRUE(kind >= 11 && kind <= 13);
            }
            if (side >= 2) {
                EXPECT_NE(kind, 12);
                side2.insert(kind);
            }
            const std::uint16_t hull = side == 0 ? 300 : side == 1 ? 1500 : 1750;
            EXPECT_EQ(word(g, 1, 16), hull);
        }
    }
    EXPECT_EQ(side2.size(), 12u);  // every kind but 12
    // A count below 1 only rolls the kind.
    clear_records(g);
    // Zeroing the counter isolates the single draw of the empty spawn. Record 0 must still have
    // class 0 afterwards.
    g.random_draws = 0;
    spawn_ship_group(g, 0, 0, 0, 0);
    EXPECT_EQ(g.random_draws, 1u);
    EXPECT_EQ(word(g, 0, 0), 0);
}

// When the system has a single object there is nothing to choose between, so arrival must not
// spend a draw on it. The test counts draws, because an extra one would shift every later roll
// even if the positions looked right.
TEST(Encounters, OneObjectSystemDrawsNoChoice) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, 0x36D0, 1);
    // Element 1 of the two arrays holds the object's position, x 100 and y 200. The group
    // positions and targets below are measured from it.
    space_set_word_element(g, 0x3B79, 1, 100);
    space_set_word_element(g, 0x3C19, 1, 200);
    space_set_word_element(g, 0x3A04, 1, 7);
    space_poke_word(g, kGroupCount, 2);
    // A nonzero marker flag left from before shows that arrival clears it.
    space_poke_byte(g, kMarkerSaves + 3, 9);
    // The draws of the two rolls alone, measured on a twin.
    auto twin = kit::space_fixture();
    space_poke_dword(g, kSpaceSeed, 77);
    // Both games must start from the same seed, otherwise the twin's draw count says nothing about
    // the first game.
    space_poke_dword(twin->game, kSpaceSeed, 77);
    g.random_draws = 0;
    arrive_in_system(g);
    EXPECT_EQ(space_peek_byte(g, kMarkerSaves + 3), 0);
    std::uint32_t roll_draws = 0;
    // Repeats the generator work of arrival, one group at a time. Group 0 rolls into record 0 and
    // group 1 into record 4.
    for (std::uint16_t grp = 0; grp < 2; ++grp) {
        const std::uint32_t before = twin->game.random_draws;
        roll_encounter(twin->game, static_cast<std::uint16_t>(4 * grp), 0);
        roll_draws += twin->game.random_draws - before;
        // These two draws match the two that place a group, and keep the twin's generator in step
        // for the next roll. They are left out of roll_draws and come back as the 4 in the final
        // sum.
        space_rand_next(twin->game);
        space_rand_next(twin->game);
        const std::uint16_t rec = group_record(grp);
        EXPECT_EQ(space_peek_word(g, rec + 4), 102);
        const auto x = space_peek_word(g, rec);
        const auto y = space_peek_word(g, rec + 2);
        // Each coordinate is the object's plus 0 to 9.
        EXPECT_TRUE(x >= 100 && x <= 109) << x;
        EXPECT_TRUE(y >= 200 && y <= 209) << y;
        // The target lies a fixed 3 beyond the object on both axes: 100 + 3 and 200 + 3.
        EXPECT_EQ(space_peek_word(g, rec + 6), 103);
        EXPECT_EQ(space_peek_word(g, rec + 8), 203);
    }
    // Two groups at two position draws each make 4. A draw for choosing the object would make the
    // total larger.
    EXPECT_EQ(g.random_draws, roll_draws + 4);
}

// The grid is indexed as 15 * x + y, so 100 bytes cover columns 0 to 5 and rows 0 to 9 of column
// 6. Whatever lies beyond keeps its old value and counts as occupied when ships are placed.
TEST(Encounters, GridResetClearsOnlyTheFirstHundredBytes) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    clear_records(g);
    // The filler is nonzero, so cleared cells can be told from untouched ones.
    for (std::uint16_t i = 0; i < 225; ++i) space_poke_byte(g, kTacticalGrid + i, 0x55);
    // The current group is counted from 1, with 0 for no encounter, so this value goes with
    // group_record(0).
    space_poke_word(g, kCurrentGroup, 1);
    const std::uint16_t w = group_record(0);
    space_poke_word(g, w, 300);  // right of the ship: columns 5..9
    space_poke_word(g, w + 2, 10);
    space_poke_word(g, w + 4, 103);
    space_poke_word(g, w + 6, 50);
    space_poke_word(g, w + 8, 60);
    space_poke_word(g, 0x37D6, 100);
    space_poke_word(g, 0x387C, 100);
    // Records 0 and 2 are filled and 1 is left empty, so the test also covers a gap in the group.
    set_word(g, 0, 0, 170);
    set_word(g, 2, 0, 170);
    reset_space_encounter(g);
    for (std::uint16_t i = 100; i < 225; ++i)
        EXPECT_EQ(space_peek_byte(g, kTacticalGrid + i), 0x55);
    // Offset 64 is 15 * 4 + 4, the party's own cell, marked 0xFF so that no other ship is placed
    // on it.
    EXPECT_EQ(space_peek_byte(g, kTacticalGrid + 64), 0xFF);
    EXPECT_EQ(space_peek_word(g, kOwnGridX), 4);
    for (std::uint16_t n : {0, 2}) {
        const auto x = word(g, n, 20);
        const auto y = word(g, n, 22);
        EXPECT_TRUE(x == 5 || x == 6) << x;  // the cells of rows 7..9 kept their values
        EXPECT_LE(y, 4);
        // A cell stores the record number plus one, which leaves 0 free to mean an empty cell.
        // Record 2 is therefore stored as 3.
        EXPECT_EQ(space_peek_byte(g, static_cast<std::uint16_t>(kTacticalGrid + 15 * x + y)),
                  n + 1);
        EXPECT_EQ(word(g, n, 18), 3);
        EXPECT_LE(word(g, n, 26), 9);
        EXPECT_EQ(space_peek_word(g, kSlotColumn + 2 * n), 0);
    }
    // 0xFFFF marks a slot without a ship, while the two filled slots start at 0.
    EXPECT_EQ(space_peek_word(g, kSlotColumn + 2), 0xFFFF);
    EXPECT_EQ(word(g, 1, 18), 3);  // an empty record still takes the heading

    // A group heading for the ship's position steers for the ship.
    space_poke_word(g, w + 6, 100);
    space_poke_word(g, w + 8, 100);
    reset_space_encounter(g);
    // 0xFFFF in both course words replaces fixed coordinates when the group's target equals the
    // party's position.
    EXPECT_EQ(word(g, 0, 26), 0xFFFF);
    EXPECT_EQ(word(g, 0, 28), 0xFFFF);
}

// One group next to the ship, ready to move on this step.
void contact_setup(SpaceGame& g, std::uint16_t target_x, std::uint16_t kind) {
    // Group at (101, 101) and party at (100, 100) are one cell apart diagonally. Callers vary only
    // the target and the kind, then change single values after this call.
    clear_records(g);
    space_poke_word(g, 0x36D0, 0);
    space_poke_word(g, kGroupCount, 1);
    space_poke_word(g, 0x034B, 0xFFFF);
    space_poke_word(g, 0x37D6, 100);
    space_poke_word(g, 0x387C, 100);
    // At 30 the step moves the groups and then leaves the timer at 1. At 1 a step does not move
    // them.
    space_poke_word(g, kStepTimer, 30);
    space_poke_word(g, kCurrentGroup, 0);
    space_poke_byte(g, kStanding, 0);
    const std::uint16_t w = group_record(0);
    space_poke_word(g, w, 101);
    space_poke_word(g, w + 2, 101);
    space_poke_word(g, w + 4, 104);
    space_poke_word(g, w + 6, target_x);
    // A target of 0xFFFF needs both coordinates set that way to mean steering for the party.
    // Otherwise y is 50, on the same side as the x of 50 used by the tests.
    space_poke_word(g, w + 8, target_x == 0xFFFF ? 0xFFFF : 50);
    set_word(g, 0, 0, 170);
    set_word(g, 0, 14, kind);
    set_word(g, 4, 16, 600);  // the next group's hull decides whether contact counts
    // The first draw modulo 10 is 8, which lies in the moving range of 7 to 9.
    space_poke_dword(g, kSpaceSeed, seed_for(10, 8));
}

TEST(Encounters, ContactWithStandingZero) {
    struct Case {
        std::uint16_t target_x;
        std::uint16_t kind;
        bool starts;
    };
    // At standing 0, kind 3 on its way elsewhere passes by, kind 11 starts an encounter although
    // its target is elsewhere, and kind 3 steering for the party starts one too.
    const Case cases[] = {{50, 3, false}, {50, 11, true}, {0xFFFF, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        contact_setup(g, c.target_x, c.kind);
        encounter_step(g);
        // Group 0 is recorded as 1 when the encounter starts, because 0 stands for none.
        EXPECT_EQ(space_peek_word(g, kCurrentGroup), c.starts ? 1 : 0);
        const std::uint16_t w = group_record(0);
        EXPECT_EQ(space_peek_word(g, w), 100);  // stepped towards the target or the ship
        EXPECT_EQ(space_peek_word(g, w + 4), 103);
        EXPECT_EQ(space_peek_word(g, kStepTimer), 1);
    }
    // All hulls of the next group's records at 500 or less: no encounter.
    auto f = kit::space_fixture();
    contact_setup(f->game, 0xFFFF, 11);
    // Exactly 500 is not enough, so the limit is exclusive. The setup's 600 would have let kind 11
    // start the encounter.
    set_word(f->game, 4, 16, 500);
    encounter_step(f->game);
    EXPECT_EQ(space_peek_word(f->game, kCurrentGroup), 0);
}

TEST(Encounters, AGroupMovesOnThreeDrawsInTen) {
    // The step's first draw modulo 10: 7, 8 and 9 move the group a cell towards its target.
    for (std::uint16_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        // A step changes position and timer, so each remainder needs its own fixture.
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        contact_setup(g, 50, 3);
        space_poke_dword(g, kSpaceSeed, seed_for(10, r));
        encounter_step(g);
        // The group starts at x 101 with its target at 50, so a move shows as 100 and a skipped
        // one as 101.
        EXPECT_EQ(space_peek_word(g, group_record(0)), r >= 7 ? 100 : 101);
    }
}

TEST(Encounters, StepEventsInOrder) {
    // Declared before the fixture so that it is destroyed after the game whose observer writes to
    // it.
    std::vector<int> codes;
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    contact_setup(g, 50, 3);
    g.observer = std::make_shared<Recorder>(&codes);
    // A zero flag means that no marker is on screen, so the first step has nothing to put back and
    // only saves.
    space_poke_byte(g, kMarkerSaves, 0);
    encounter_step(g);  // the move's draw, the ship cell's copy, the marker's save
    EXPECT_EQ(codes, (std::vector<int>{2, 1, 6, 6, 3}));
    // The second step runs on the state left by the first, including the saved marker and the
    // timer at 1, so the two cannot be swapped or split.
    codes.clear();
    encounter_step(g);  // timer 1: the marker comes off and back, the group only shows its dot
    EXPECT_EQ(codes, (std::vector<int>{2, 6, 6, 6, 3}));
    EXPECT_EQ(g.scroll_steps, 2u);
    EXPECT_EQ(g.view_moves, 2u);
}

// Draws the markers, removes them and compares the whole frame buffer, so any pixel not restored
// fails the test, even one outside the marker area.
TEST(Encounters, MarkersArePutBackPixelExact) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, kGroupCount, 2);
    space_poke_word(g, 0x37D6, 100);
    space_poke_word(g, 0x387C, 100);
    for (std::uint16_t grp = 0; grp < 2; ++grp) {
        const std::uint16_t rec = group_record(grp);
        space_poke_word(g, rec, static_cast<std::uint16_t>(101 + grp));
        space_poke_word(g, rec + 2, 99);
        space_poke_word(g, rec + 4, static_cast<std::uint16_t>(3 + grp));  // drawings 3 and 4
    }
    for (std::uint16_t i = 0; i < 2; ++i) space_poke_byte(g, kMarkerSaves + i, 0);
    // Markers that fit the saved block of 5 rows by 8 pixels.
    auto& items = g.assets.drawings.find("STATIONS.LY")->second;
    items[3] = {{0, 0, 3, 6, 1, 9}, {0, 0, 0, 0, 0, 0}};
    items[4] = {{0, 0, 3, 6, 1, 12}, {0, 0, 0, 0, 0, 0}};
    // Drawing goes to the page not being shown: toggle bit 0 gives page 1, and bit 1 gives page 0.
    const unsigned page = 1 - (space_peek_byte(g, kPageToggleByte) & 1);
    // This byte must name the same page as the toggle: 0xA0 for page 0 and 0xA2 for page 1.
    space_poke_byte(g, 0x2A16, static_cast<std::uint8_t>(0xA0 + 2 * page));
    // A full copy by value, so later drawing cannot change the reference.
    const auto before = g.assets.fb.planes;
    draw_group_markers(g, true);
    // Guards against an empty success: if nothing had been drawn, the comparison after removal
    // would pass for no reason.
    EXPECT_NE(g.assets.fb.planes, before);
    EXPECT_EQ(space_peek_byte(g, kMarkerSaves), 1);
    EXPECT_EQ(space_peek_byte(g, kMarkerSaves + 1), 1);
    draw_group_markers(g, false);
    // Page 2's save row keeps the copies; every other byte is as before.
    auto after = g.assets.fb.planes;
    for (unsigned plane = 0; plane < 4; ++plane)
        for (int b = 0; b < 40 * 5; ++b) {
            // Planes are 65536 bytes apart, pages 8192 and rows 40. The masked area is rows 171 to
            // 175 of page 2, starting in plane 0 at 16384 + 6840 = 23224.
            const std::size_t i = plane * 65536 + 2 * 8192 + 171 * 40 + b;
            after[i] = before[i];
        }
    EXPECT_EQ(after, before);
    EXPECT_EQ(space_peek_byte(g, kMarkerSaves), 0);
    // No groups: nothing happens.
    space_poke_word(g, kGroupCount, 0);
    const std::uint32_t copies = g.page_copies;
    draw_group_markers(g, true);
    EXPECT_EQ(g.page_copies, copies);
}

// A hostile group 1 of one ship at (x, y) with course (cx, cy), the party's ship at (ox, oy).
void hostile_setup(SpaceGame& g, int x, int y, int cx, int cy, int ox, int oy) {
    clear_records(g);
    for (std::uint16_t i = 0; i < 225; ++i) space_poke_byte(g, kTacticalGrid + i, 0);
    space_poke_word(g, kCurrentGroup, 1);
    space_poke_word(g, kOwnGridX, static_cast<std::uint16_t>(ox));
    space_poke_word(g, kOwnGridY, static_cast<std::uint16_t>(oy));
    // All four slots are emptied first and then only slot 0 is opened, so just one ship takes a
    // turn unless a test opens another.
    for (std::uint16_t s = 0; s < 4; ++s) space_poke_word(g, kSlotColumn + 2 * s, 0xFFFF);
    space_poke_word(g, kSlotColumn, 0);
    set_word(g, 0, 0, 170);
    set_word(g, 0, 16, 1200);
    set_word(g, 0, 20, static_cast<std::uint16_t>(x));
    set_word(g, 0, 22, static_cast<std::uint16_t>(y));
    set_word(g, 0, 26, static_cast<std::uint16_t>(cx));
    set_word(g, 0, 28, static_cast<std::uint16_t>(cy));
    // 0xFFFF leaves the hostile fire task idle. A turn that fires sets it to 1, and while it is
    // set the next turn moves without shooting.
    space_poke_word(g, 0x34C6, 0xFFFF);
}

std::uint16_t cell(int offset) {
    return static_cast<std::uint16_t>(kTacticalGrid + offset);
}

TEST(HostileTurn, NoEncounterDoesNothing) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    hostile_setup(g, 5, 5, 9, 9, 2, 2);
    // Group 0 makes the turn return false before it draws or moves, even though a ship with a
    // course is in place.
    space_poke_word(g, kCurrentGroup, 0);
    g.random_draws = 0;
    EXPECT_FALSE(hostile_turn(g));
    EXPECT_EQ(g.random_draws, 0u);
    EXPECT_EQ(word(g, 0, 20), 5);
}

TEST(HostileTurn, FiresThenHoldsFire) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    hostile_setup(g, 5, 5, 8, 8, 4, 4);
    // Words 4 and 6 hold the ship's two weapons, 3 and 8. Their damage entries are at 0x0EA2 plus
    // twice the weapon number, and are zeroed so that hits do no harm.
    set_word(g, 0, 4, 3);
    set_word(g, 0, 6, 8);
    space_poke_word(g, 0x0EA2 + 6, 0);
    space_poke_word(g, 0x0EA2 + 16, 0);
    f->clock->set(40);
    g.random_draws = 0;
    EXPECT_TRUE(hostile_turn(g));
    EXPECT_GE(g.random_draws, 2u);  // one roll a shot at least
    EXPECT_EQ(space_peek_word(g, 0x34C6), 1);
    // The clock stands at 40, so the fire task's due time must be at least 5 ticks ahead.
    EXPECT_GE(space_peek_dword(g, 0x3476), 45u);
    EXPECT_EQ(word(g, 0, 20), 6);
    EXPECT_EQ(word(g, 0, 22), 6);
    // Task 6 busy: the ship moves without firing.
    set_word(g, 0, 20, 5);
    set_word(g, 0, 22, 5);
    g.random_draws = 0;
    EXPECT_TRUE(hostile_turn(g));
    // No draw at all proves that nothing was fired, since every shot starts with a roll.
    EXPECT_EQ(g.random_draws, 0u);
}

TEST(HostileTurn, GridStep) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // The cells are taken with the party's ship added: old 15(5+1)+(5+1), new 15(6+1)+(6+1).
    hostile_setup(g, 5, 5, 9, 9, 1, 1);
    space_poke_byte(g, cell(96), 1);
    // The target cell 15 * 7 + 7 = 112 holds 100, which is an obstacle that can be entered and not
    // a ship.
    space_poke_byte(g, cell(112), 100);
    EXPECT_TRUE(hostile_turn(g));
    // Entering the obstacle costs 200 hull, from 1200 to 1000. The ship's mark then replaces the
    // 100, so the obstacle is used up.
    EXPECT_EQ(word(g, 0, 16), 1000);
    EXPECT_EQ(space_peek_byte(g, cell(112)), 1);
    EXPECT_EQ(space_peek_byte(g, cell(96)), 0);
    EXPECT_EQ(word(g, 0, 20), 6);
    EXPECT_EQ(word(g, 0, 18), 1);  // course (9, 9) from (6, 6): dx 3, dy 3

    // A ship in the new cell blocks; the heading still changes.
    hostile_setup(g, 5, 5, 9, 5, 1, 1);
    space_poke_byte(g, cell(96), 1);
    // Offset 111 is 15 * 7 + 6. The 3 stands for the ship in record 2, which must not be
    // overwritten.
    space_poke_byte(g, cell(111), 3);
    // Starts from a heading other than the expected 0, so that the change is visible although the
    // move is blocked.
    set_word(g, 0, 18, 6);
    EXPECT_TRUE(hostile_turn(g));
    EXPECT_EQ(word(g, 0, 20), 5);
    EXPECT_EQ(word(g, 0, 18), 0);  // dx 4, dy 0
    EXPECT_EQ(space_peek_byte(g, cell(96)), 1);
    EXPECT_EQ(space_peek_byte(g, cell(111)), 3);

    // An offset beyond the 225 grid bytes: nothing changes, the ship goes back.
    hostile_setup(g, 8, 8, 9, 9, 7, 7);
    // The shifted cells are 15 * 15 + 15 = 240 before the step and 15 * 16 + 16 = 256 after it,
    // both past the grid. This byte just behind the grid shows whether something was written
    // there.
    space_poke_byte(g, 0x3882 + 225, 0x42);
    EXPECT_TRUE(hostile_turn(g));
    EXPECT_EQ(word(g, 0, 20), 8);
    EXPECT_EQ(word(g, 0, 22), 8);
    EXPECT_EQ(space_peek_byte(g, 0x3882 + 225), 0x42);
}

TEST(HostileTurn, ABreakOffReturnsAtOnce) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // Ship 0 comes within a cell of its course (0, 4) with a weak hull, and the roll of 50 is 0:
    // the station is broken off. Ship 1 is not moved, ship 0 keeps its step without the grid.
    hostile_setup(g, 2, 4, 0, 4, 9, 9);
    set_word(g, 0, 16, 499);
    set_word(g, 0, 18, 3);
    // Opens slot 1 as well, so ship 1 would take its turn if the function did not return early.
    space_poke_word(g, kSlotColumn + 2, 0);
    set_word(g, 1, 20, 7);
    set_word(g, 1, 22, 7);
    set_word(g, 1, 26, 3);
    set_word(g, 1, 28, 3);
    // The old cell is 15 * 11 + 13 = 178. It still holds the mark after the break-off, because the
    // function returns before updating the grid.
    space_poke_byte(g, cell(15 * (2 + 9) + (4 + 9)), 1);
    space_poke_word(g, kActiveStation, 12);
    space_poke_dword(g, kSpaceSeed, seed_for(50, 0));
    g.random_draws = 0;
    EXPECT_TRUE(hostile_turn(g));
    // Exactly one draw, the roll of 50, so nothing after the break-off used the generator.
    EXPECT_EQ(g.random_draws, 1u);
    // The station's number moves to 0x039B and the active station becomes 0xFFFF, so the caller
    // can still tell which one was interrupted.
    EXPECT_EQ(space_peek_word(g, 0x039B), 12);
    EXPECT_EQ(space_peek_word(g, kActiveStation), 0xFFFF);
    EXPECT_EQ(word(g, 0, 20), 1);
    EXPECT_EQ(word(g, 0, 18), 3);  // no heading step
    EXPECT_EQ(space_peek_byte(g, cell(15 * (2 + 9) + (4 + 9))), 1);
    EXPECT_EQ(word(g, 1, 20), 7);
    EXPECT_EQ(word(g, 1, 22), 7);

    // Any other roll goes on through the grid and the heading, and to ship 1.
    hostile_setup(g, 2, 4, 0, 4, 9, 9);
    set_word(g, 0, 16, 499);
    space_poke_word(g, kActiveStation, 12);
    space_poke_dword(g, kSpaceSeed, seed_for(50, 1));
    EXPECT_TRUE(hostile_turn(g));
    EXPECT_EQ(space_peek_word(g, kActiveStation), 12);
}

TEST(HostileShot, WeaponTwelveAtRangeTwo) {
    // The two rolls sit on either side of the hit limit at this range: 50 misses and 51 hits.
    for (const std::uint16_t r : {50, 51}) {
        SCOPED_TRACE(r);
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        for (std::size_t i = 160; i < 200; ++i) set_party_byte(g, i, 0);
        // Zero damage ends the hit early, so the draw count shows only the hit roll and the choice
        // of system.
        space_poke_word(g, 0x0EA2 + 24, 0);
        space_poke_dword(g, kSpaceSeed, seed_for(100, r));
        g.random_draws = 0;
        hostile_shot(g, 12, 2, 2);
        // A miss rolls once; a hit with damage 0 also picks the system.
        EXPECT_EQ(g.random_draws, r == 50 ? 1u : 2u);
        EXPECT_EQ(space_peek_byte(g, 0x0168), 0);
    }
}

TEST(HostileShot, DamageIsCappedAndKills) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    for (std::size_t i = 160; i < 200; ++i) set_party_byte(g, i, 0);
    // 0x21 is type 1 with bit 5 set, the form of a running program. Nonzero bytes make it visible
    // when a hit clears one.
    for (std::size_t i = 172; i < 192; ++i) set_party_byte(g, i, 0x21);
    set_party_byte(g, 7, 0);
    // All four systems start at 99, one below the cap, so almost any damage reaches it.
    for (std::size_t i = 194; i < 198; ++i) set_party_byte(g, i, 99);
    set_party_byte(g, 198, 100);
    space_poke_word(g, 0x0EA2 + 2, 50);
    // A first draw of 99 modulo 100 guarantees the hit.
    const std::uint32_t seed = seed_for(100, 99);
    space_poke_dword(g, kSpaceSeed, seed);
    // A set-aside Enter answers the death screen's key wait, should the shot kill.
    space_poke_byte(g, 0x463C, 28);
    hostile_shot(g, 1, 2, 2);
    // Replays the shot in order: hit roll, hazard, system, damage. The remainders must be taken in
    // this order or the predicted values belong to the wrong fields.
    Rng m{seed};
    m.next();
    const std::uint16_t r1 = m.next();
    const std::uint16_t k = m.next() & 3;
    const std::uint16_t u = m.next() % 50;
    // Byte 198 starts at 100 and gains 0 to 49. A remainder of 0 leaves 100 and the party lives,
    // while 1 gives 101 and kills.
    const auto hazard = static_cast<std::uint8_t>(100 + r1 % 50);
    EXPECT_EQ(party_byte(g, 198), hazard);
    // Only the chosen system is checked. Damage 0 leaves 99, and damage 49 would give 148, which
    // is cut to 100.
    EXPECT_EQ(party_byte(g, 194 + k), std::min<int>(static_cast<std::uint8_t>(99 + u), 100));
    // A hit on system 0 spends one more draw to clear one of the nine program bytes 172 to 180.
    // For the other systems the model must not draw again.
    if (k == 0) {
        EXPECT_EQ(party_byte(g, 172 + m.next() % 9), 0);
    }
    EXPECT_EQ(g.party_dead, hazard >= 101);
    EXPECT_EQ(party_byte(g, 7), hazard >= 101 ? 1 : 0);
}

TEST(StationChecks, GridCellProgramsAndSlots) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_byte(g, cell(15 * 3 + 2), 7);
    // Compared with the 7 beside it, 101 reads back as 0: the lookup filters large markers out.
    // Coordinates outside the field, such as 0xFFFF, also give 0 and not a stray byte.
    space_poke_byte(g, cell(15 * 3 + 3), 101);
    EXPECT_EQ(grid_cell(g, 3, 2), 7);
    EXPECT_EQ(grid_cell(g, 3, 3), 0);
    EXPECT_EQ(grid_cell(g, 10, 2), 0);
    EXPECT_EQ(grid_cell(g, 0xFFFF, 2), 0);
    for (std::size_t i = 172; i < 192; ++i) set_party_byte(g, i, 0);
    // 0x2B is 0x20 + 11, so type 11 with bit 5 set counts as running.
    set_party_byte(g, 180, 0x2B);
    set_party_byte(g, 181, 0x0C);  // type 12 without bit 5
    EXPECT_TRUE(program_running(g, 11));
    EXPECT_FALSE(program_running(g, 12));
    // Member 1, slot 3 is the byte pair at 256 + 6 + 462 = 724. Only its second byte is nonzero,
    // so the emptiness test must look at both.
    set_party_byte(g, 256 + 2 * 3 + 462, 0);
    set_party_byte(g, 256 + 2 * 3 + 463, 1);
    EXPECT_FALSE(inventory_slot_empty(g, 1, 3));
    EXPECT_TRUE(inventory_slot_empty(g, 4, 2000));  // beyond the party block
}

// The due time is compared strictly and then set to the current clock plus 144: a turn at 10 gives
// 154, nothing happens at 154 itself, and the turn at 155 gives 299.
TEST(Tactical, HostileTurnEvery144Ticks) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    hostile_setup(g, 5, 5, 9, 9, 1, 1);
    space_poke_byte(g, cell(96), 1);
    space_poke_dword(g, kHostileTick, 0);
    f->clock->set(10);
    // Mode 99 redraws without the page copy and flip, and the return value tells whether the
    // hostile turn ran.
    EXPECT_EQ(redraw_tactical(g, 99), 1);
    EXPECT_EQ(space_peek_dword(g, kHostileTick), 154u);
    EXPECT_EQ(space_peek_word(g, 0x0397), 1);
    f->clock->set(154);
    EXPECT_EQ(redraw_tactical(g, 99), 0);
    // Still 6, so the redraw at the due tick itself moved nothing.
    EXPECT_EQ(word(g, 0, 20), 6);
    f->clock->set(155);
    EXPECT_EQ(redraw_tactical(g, 99), 1);
    EXPECT_EQ(word(g, 0, 20), 7);
    EXPECT_EQ(space_peek_dword(g, kHostileTick), 299u);
}

TEST(Tactical, ModesCopyAndFlipBelow99) {
    // 98 and 99 lie on either side of the limit for copying and flipping.
    for (const std::uint16_t mode : {0, 98, 99, 105}) {
        SCOPED_TRACE(mode);
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        space_poke_word(g, kCurrentGroup, 0);
        const std::uint8_t toggle = space_peek_byte(g, kPageToggleByte);
        const std::uint32_t copies = g.page_copies;
        redraw_tactical(g, mode);
        const bool below = mode < 99;
        EXPECT_EQ(g.page_copies - copies, below ? 1u : 0u);
        EXPECT_EQ(space_peek_byte(g, kPageToggleByte), below ? toggle ^ 1 : toggle);
        // The draw page is always the opposite of the toggle bit, whether or not the mode flipped
        // it.
        EXPECT_EQ(space_draw_page(g), 1u - (space_peek_byte(g, kPageToggleByte) & 1u));
    }
}

TEST(Tactical, JumpValuesInOrder) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // The addresses are not in ascending order, so the list fixes which cell supplies which jump
    // value. Distinct values reveal any swapped pair.
    const std::uint16_t cells[8] = {0x2796, 0x345A, 0x3454, 0x0345, 0x0347, 0x0351, 0x34B8, 0x0343};
    for (std::uint16_t i = 0; i < 8; ++i)
        space_poke_word(g, cells[i], static_cast<std::uint16_t>(0x100 + i));
    const auto v = space_jump_values(g);
    for (std::uint16_t i = 0; i < 8; ++i) EXPECT_EQ(v[i], 0x100 + i);
}

}  // namespace

namespace {

using namespace ks1;
using namespace ks1::state;

TEST(StationKeys, ScanCodesTranslate) {
    struct Case {
        std::uint8_t scan;
        std::uint16_t code;
    };
    // Fixed translations come first. The last two codes come from the key table: scan 30 reads the
    // byte at 0x27A5 + 30, set to 0x41 below.
    const Case cases[] = {{1, 27}, {23, 27}, {14, 14}, {28, 13},   {71, 7},   {72, 1},
                          {73, 5}, {74, 45}, {75, 3},  {76, 9},    {77, 4},   {78, 43},
                          {79, 8}, {80, 2},  {81, 6},  {30, 0x41}, {61, 0x33}};
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_byte(g, 0x27A5 + 30, 0x41);
    space_poke_byte(g, 0x27A5 + 61, 0x33);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scan);
        space_poke_byte(g, kSpaceKeyByte, c.scan);
        EXPECT_EQ(translate_station_key(g), c.code);
        // The key must be consumed, or the next call would deliver it a second time.
        EXPECT_EQ(space_peek_byte(g, kSpaceKeyByte), 0);
    }
    // A set-aside key is delivered without a new key event.
    space_poke_byte(g, 0x463C, 28);
    EXPECT_EQ(translate_station_key(g), 13);
    EXPECT_EQ(space_peek_byte(g, 0x463C), 0);
}

TEST(StationKeys, PseudoKeysPickAStationOnlyWhileTheStationsRunInUiMode) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    for (std::uint8_t s = 96; s <= 103; ++s) {
        SCOPED_TRACE(int{s});
        // Fills the table for the pseudo keys, so the ordinary path gives a code of its own. Scan
        // 98 gives 68 from the table, but 86 and pending key 2 when a station is picked.
        space_poke_byte(g, static_cast<std::uint16_t>(0x27A5 + s),
                        static_cast<std::uint8_t>(s - 30));
        for (const bool ui : {false, true})
            for (const bool run : {false, true}) {
                g.ui_mode = ui;
                space_poke_word(g, kStationsRun, run ? 1 : 0);
                // Cleared for each combination, so that a choice left by an earlier one cannot
                // pass for a new one.
                g.pending_key.reset();
                g.pending_key_value = 0;
                space_poke_byte(g, kSpaceKeyByte, s);
                if (ui && run) {
                    EXPECT_EQ(translate_station_key(g), 86);
                    EXPECT_EQ(g.pending_key, s - 96u);
                    EXPECT_EQ(g.pending_key_value, s - 96u);
                } else {
                    EXPECT_EQ(translate_station_key(g), s - 30u);  // the key table's byte
                    EXPECT_FALSE(g.pending_key);
                }
            }
    }
}

TEST(StationKeys, AgentDropsAKeyWithoutCode) {
    auto host = std::make_unique<kit::FakeHost>();
    // Set before the host is moved into the fixture, which owns it from then on.
    host->agent = true;
    auto f = kit::space_fixture(kit::default_game_folder(), std::move(host));
    SpaceGame& g = f->game;
    // A table byte of 0 means that the key has no code. In agent mode the call must then go on
    // waiting and not return 0.
    space_poke_byte(g, 0x27A5 + 30, 0);
    // Scan code 30 has no code; the agent's next key is the set-aside Enter.
    space_poke_byte(g, kSpaceKeyByte, 30);
    struct Feed final : SpaceObserver {
        std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return 0; }
        void event(SpaceGame& game, std::uint8_t code) override {
            // Supplies Enter only on a mouse tick with the key byte already emptied, that is, once
            // the codeless key has been taken. The counter then shows that one wait was enough.
            if (code == kEventMouseTick && space_peek_byte(game, kSpaceKeyByte) == 0) {
                space_poke_byte(game, kSpaceKeyByte, 28);
                ++ticks;
            }
        }
        std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
        void finished(SpaceGame&, std::string_view) override {}
        int ticks = 0;
    };
    auto feed = std::make_shared<Feed>();
    g.observer = feed;
    EXPECT_EQ(translate_station_key(g), 13);
    EXPECT_EQ(feed->ticks, 1);
}

TEST(StationKeys, CrewRecordLeavesImageAndScreen) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    g.ui_mode = true;
    space_poke_word(g, kStationsRun, 1);
    space_poke_byte(g, kSpaceKeyByte, 61);  // F3
    // A full copy by value, taken after the key is poked. That is why the key byte has to be
    // cleared separately in the expected image.
    const Bytes image = g.image;
    const auto planes = g.assets.fb.planes;
    int member = -1;
    // The handler is replaced only while the scope lives and answers crew_record alone, so any
    // other routine name is reported as not handled.
    StationTableScope scope(
        [&](host::SpaceServices&, std::string_view name, host::Args words, std::uint32_t) {
            if (name != "crew_record") return host::RoutineResult::not_handled();
            member = host::arg(words, 0);
            // Writes to the image, the frame buffer and the party, then reports an error. The
            // first two must be rolled back, while the party change must stay, even though the
            // routine failed.
            g.image[0x1000] ^= 0xFF;
            g.assets.fb.planes[5] ^= 0xFF;
            set_party_byte(g, 300, 0x5A);
            return host::RoutineResult::err("scribbled");
        });
    EXPECT_EQ(translate_station_key(g), 256);
    // F3 asks for member 2, because members are counted from 0.
    EXPECT_EQ(member, 2);
    // The routine's image writes are undone but for the key bytes it clears.
    Bytes want = image;
    want[kSpaceKeyByte] = 0;
    EXPECT_EQ(g.image, want);
    EXPECT_EQ(g.assets.fb.planes, planes);
    EXPECT_EQ(party_byte(g, 300), 0x5A);

    // With an observer F3 goes to the table.
    std::vector<int> codes;
    g.observer = std::make_shared<Recorder>(&codes);
    space_poke_byte(g, 0x27A5 + 61, 0x33);
    space_poke_byte(g, kSpaceKeyByte, 61);
    // Reset so that a value still at -1 proves the routine was not called.
    member = -1;
    EXPECT_EQ(translate_station_key(g), 0x33);
    EXPECT_EQ(member, -1);
}

}  // namespace

namespace {

using namespace ks1;
using namespace ks1::state;

using tactical_test::feed;
using tactical_test::KeyFeed;
using tactical_test::map_setup;

TEST(TacticalMap, NoEncounterDrawsNothing) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, kCurrentGroup, 0);
    const auto planes = g.assets.fb.planes;
    g.random_draws = 0;
    g.page_copies = 0;
    const auto r = show_tactical_map(g);
    ASSERT_TRUE(r.has_value());
    // -1 is a valid answer meaning no ship, so it arrives as a value and not as an error.
    EXPECT_EQ(*r, -1);
    EXPECT_EQ(g.assets.fb.planes, planes);
    EXPECT_EQ(g.random_draws, 0u);
    EXPECT_EQ(g.page_copies, 0u);
}

TEST(TacticalMap, SingleTargetIgnoresDirections) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    map_setup(g, true);
    // Offset 137 is column 9, row 2. The 3 stored there means ship record 2, which is the number
    // the map returns.
    space_poke_byte(g, kTacticalGrid + 15 * 9 + 2, 3);
    space_poke_word(g, ship_record(2), 0x8000);  // bit 15: a target without a symbol
    const std::uint8_t toggle = space_peek_byte(g, kPageToggleByte);
    // The two direction keys come before Enter and must leave the only target selected.
    feed(g, {72, 75, 28});
    g.random_draws = 0;
    const auto r = show_tactical_map(g);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 2);
    EXPECT_EQ(g.random_draws, 260u);
    EXPECT_EQ(space_peek_byte(g, kPageToggleByte), toggle);  // flipped there and back
}

TEST(TacticalMap, DirectionKeysWrapOverTargets) {
    struct Case {
        std::vector<std::uint8_t> keys;
        std::int16_t ship;
    };
    // Enter alone takes the first target, ship 0. One step either way reaches ship 4, because
    // going back from the first wraps to the last, and two steps back return to ship 0. Esc gives
    // -1.
    const Case cases[] = {{{28}, 0}, {{80, 28}, 4}, {{72, 28}, 4}, {{72, 72, 28}, 0}, {{1}, -1}};
    for (const Case& c : cases) {
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        map_setup(g, true);
        space_poke_byte(g, kTacticalGrid + 15 * 1 + 1, 1);
        // Cell 48 holds 5, which stands for ship record 4, the second of the two targets.
        space_poke_byte(g, kTacticalGrid + 15 * 3 + 3, 5);
        feed(g, c.keys);
        const auto r = show_tactical_map(g);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, c.ship);
    }
}

TEST(TacticalMap, EmptySelectionAndView) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    map_setup(g, true);
    const auto r = show_tactical_map(g);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "S:6743 empty scan depends on caller stack residue");
    // In UI mode the same empty selection answers -1 instead of an error.
    g.ui_mode = true;
    g.observer = std::make_shared<KeyFeed>();
    const auto ui = show_tactical_map(g);
    ASSERT_TRUE(ui.has_value());
    EXPECT_EQ(*ui, -1);

    // The view alone waits for X or Esc and flips back.
    map_setup(g, false);
    g.ui_mode = false;
    // Gives scan code 45 the character code 88, an X, so that the second fed key can close the
    // view.
    space_poke_byte(g, 0x27A5 + 45, 88);
    const std::uint8_t toggle = space_peek_byte(g, kPageToggleByte);
    auto keys = feed(g, {28, 45});
    const auto view = show_tactical_map(g);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(*view, -1);
    // Both keys were consumed, so Enter did not close the view and only the X did.
    EXPECT_EQ(keys->next, 2u);
    EXPECT_EQ(space_peek_byte(g, kPageToggleByte), toggle);
}

}  // namespace

namespace {

using namespace ks1;
using namespace ks1::state;

TEST(StationFrame, DrawsOnlyWhileStationsRunAndCopiesThePanel) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // With the stations stopped the call must leave every plane byte unchanged.
    space_poke_word(g, kStationsRun, 0);
    const auto planes = g.assets.fb.planes;
    draw_station_frame(g);
    EXPECT_EQ(g.assets.fb.planes, planes);

    init_space_screen(g);
    space_poke_word(g, kStationsRun, 1);
    space_poke_byte(g, 0x0DB6 + 8, 0xFF);  // no labels
    for (std::size_t i = 160; i < 173; ++i) set_party_byte(g, i, 0);
    // Seats the one member present at station 0, which the seat colour check near the end depends
    // on.
    set_party_byte(g, 160, 1);
    // Member 0 present with a full first bar; member 1 absent.
    set_party_byte(g, 258 + 35, 10);
    set_party_byte(g, 258 + 36, 0);
    set_party_byte(g, 258 + 37, 10);
    set_party_byte(g, 258 + 38, 20);
    // Member blocks are 256 bytes apart, so this is offset 37 of member 1. The 0 makes that member
    // absent.
    set_party_byte(g, 258 + 256 + 37, 0);
    const std::uint32_t copies = g.page_copies;
    draw_station_frame(g);
    EXPECT_EQ(g.page_copies, copies + 1);
    const unsigned shown = space_peek_byte(g, kPageToggleByte) & 1;
    const unsigned hidden = 1 - shown;
    // Compares the top 53 rows of both pages in all four planes, 53 * 40 = 2120 bytes each. The
    // assertion stops at the first difference to avoid thousands of repeated failures.
    for (unsigned plane = 0; plane < 4; ++plane)
        for (int b = 0; b < 53 * 40; ++b) {
            const std::size_t base = plane * 65536 + b;
            ASSERT_EQ(g.assets.fb.planes[base + shown * 8192],
                      g.assets.fb.planes[base + hidden * 8192]);
        }
    // The first bar of member 0 (column 39) is full in colour 1, its mark at row 48 is below.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, hidden, 3, 39), 1);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, hidden, 47, 42), 1);
    // The second bar (column 34) is 20 rows of the dither over 25 rows of colour 0.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, hidden, 10, 34), 0);
    // The seat of station 0 is filled in the member's colour.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, hidden, 82, 74), 1);
    // Member 1's portrait box is cleared.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, hidden, 30, 47), 0);
}

}  // namespace

namespace {

using namespace ks1;
using namespace ks1::state;

TEST(Tactical, PanelAroundTheShipAtTheCorner) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    for (std::uint16_t i = 0; i < 225; ++i) space_poke_byte(g, kTacticalGrid + i, 0);
    space_poke_word(g, kCurrentGroup, 1);
    // The highest possible due time keeps the hostile turn from running, so the ship stays in its
    // cell and the redraw returns 0.
    space_poke_dword(g, kHostileTick, 0xFFFFFFFF);
    space_poke_word(g, kOwnGridX, 0);
    space_poke_word(g, kOwnGridY, 0);
    space_poke_word(g, 0x2796, 0);
    for (std::size_t i = 160; i < 163; ++i) set_party_byte(g, i, 0);
    auto& items = g.assets.drawings.find("STATIONS.LY")->second;
    items[5] = {{0, 0, 3, 6, 1, 9}, {0, 0, 0, 0, 0, 0}};
    space_poke_word(g, ship_record(1), 5);  // side 5, heading 0: drawing 5
    space_poke_word(g, ship_record(1) + 18, 0);
    // The same ship is marked in two cells, one inside the visible range around the party at (0,
    // 0) and one just outside it.
    space_poke_byte(g, kTacticalGrid + 15 * 2 + 2, 2);
    space_poke_byte(g, kTacticalGrid + 15 * 3 + 3, 2);
    EXPECT_EQ(redraw_tactical(g, 99), 0);
    const unsigned page = space_draw_page(g);
    // The panel adds 3 to the distance from the party, so cell (2, 2) lands in panel cell 5, at
    // row 85 + 75 = 160 and column 5 + 80 = 85. The 9 is the colour of the drawing set above.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 85 + 15 * 5, 5 + 16 * 5), 9);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 85 + 15 * 6, 5 + 16 * 6), 0);  // x = 3 is outside
}

TEST(StationKeys, ClickBesideEveryBoxWaitsOn) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, kStationsRun, 0);
    space_poke_byte(g, 0x4626, 0);
    // This key byte gives no code here, so the call keeps waiting and returns only after the feed
    // delivers Enter.
    space_poke_byte(g, kSpaceKeyByte, 110);
    auto keys = std::make_shared<KeyFeed>();
    keys->keys = {28};
    g.observer = keys;
    EXPECT_EQ(translate_station_key(g), 13);
    EXPECT_EQ(keys->next, 1u);
}

}  // namespace
