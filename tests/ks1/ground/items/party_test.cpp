/*
 * Checks how a grouped party splits into separate walkers, how it regroups, and how a member's
 * pack becomes a list of selectable cells. The tests work on raw game memory: they poke the map,
 * the view and the flags, call the command, and read the walker records or list words back. Walker
 * positions are twice the cell numbers, so the party's cell (22, 6) is the leader's (44, 12).
 * Setup order matters: open_ground boots first and overwrites map bytes afterwards, and keys must
 * be queued before break_party asks for one.
 */
#include "ks1/ground/items/party.h"

#include <gtest/gtest.h>

#include "ks1/ground/walk/leader.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace items_party_test {

namespace {

using namespace items_test;
namespace cp = ks1::commands_party;
namespace state = ks1::state;

constexpr std::uint8_t kF1 = 0x3B;

// The booted world with the view at (38, 2), walls everywhere but the open cells given (cells).
GroundGame open_ground(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> open) {
    GroundGame g = booted();
    for (std::uint16_t r = 15; r < 24; ++r)
        for (std::uint16_t c = 0; c < 14; ++c) {
            const auto cell = ks1::walk::cell_at(g, r, c);
            state::poke(g, cell.segment, cell.offset, 0, 1);
            // Byte 1 of a cell decides whether a walker fits: 3 closes it, 20 below opens it. The
            // party's own cell gets 3 too unless listed, yet the leader still stands there after a
            // split.
            state::poke(g, cell.segment, cell.offset + 1, 3, 1);
            state::poke(g, cell.segment, cell.offset + 2, 0, 1);
        }
    for (const auto& [r, c] : open) {
        const auto cell = ks1::walk::cell_at(g, r, c);
        state::poke(g, cell.segment, cell.offset + 1, 20, 1);
    }
    state::poke_ds_word(g, cp::kViewRow, 38);
    state::poke_ds_word(g, cp::kViewColumn, 2);
    for (std::uint16_t k = 1; k <= 5; ++k) state::party_poke_byte(g, k, k - 1);
    state::poke_ds_byte(g, cp::kLeader, 0);
    state::poke_ds_byte(g, cp::kBreakMenu + 32, 3);  // Break, Regroup, leave
    return g;
}

// Records lie 86 bytes apart. Row and column are read as signed words, so a walker without a place
// shows as (-1, -1) and not as 65535.
std::pair<std::int16_t, std::int16_t> walker(const GroundGame& g, std::uint16_t i) {
    return {static_cast<std::int16_t>(state::peek_ds(g, 0x5C5C + 86 * i, 2)),
            static_cast<std::int16_t>(state::peek_ds(g, 0x5C5E + 86 * i, 2))};
}

using Spot = std::pair<std::int16_t, std::int16_t>;

TEST(BreakUp, PlacesTheOthersAroundTheLeaderInTheFillOrder) {
    struct Case {
        const char* what;
        std::uint16_t dead;  // 5: none
        std::vector<Spot> want;
    };
    // A dead member uses up no place: with member 2 dead, walker 2 stays at (-1, -1) while walkers
    // 3 and 4 move up to (44, 14) and (46, 10). Seen from (44, 12) the order is left, right, below
    // left, below right; the open cell (21, 5) is not needed.
    const Case cases[] = {
        {"all alive", 5, {{44, 12}, {44, 10}, {44, 14}, {46, 10}, {46, 14}}},
        {"member 2 dead", 2, {{44, 12}, {44, 10}, {-1, -1}, {44, 14}, {46, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = open_ground({{22, 5}, {22, 7}, {23, 5}, {23, 7}, {21, 5}});
        if (c.dead < 5) ci::set_member_byte(g, c.dead, ci::kHits, 0);
        EXPECT_TRUE(cp::split_party(g));
        for (std::uint16_t i = 0; i < 5; ++i) EXPECT_EQ(walker(g, i), c.want[i]) << i;
        // Success means the party is marked broken up, the count of members still to place has run
        // down to 0, and walker 0 is current.
        EXPECT_EQ(state::peek_ds(g, ks1::walk::kBrokenUp, 2), 1u);
        EXPECT_EQ(state::peek_ds(g, cp::kToPlace, 2), 0u);
        EXPECT_EQ(state::peek_ds(g, ks1::walk::kWalker, 2), 0u);
    }
}

TEST(BreakUp, SpreadsDepthFirstFromThePlacedWalkers) {
    struct Case {
        const char* what;
        std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> open;
        std::vector<Spot> want;  // walkers 1 to 4
        std::uint16_t filled;    // a walker whose surroundings were filled
    };
    // In the first case (44, 8) beside walker 1 is open as well, but the search continues from the
    // walker placed last, so member 4 lands at (42, 8), left of walker 3.
    const Case cases[] = {
        // The last member goes next to walker 3 at (42, 10).
        {"open cells only left of the party",
         {{21, 3}, {21, 4}, {21, 5}, {22, 5}, {23, 5}, {22, 4}},
         {{44, 10}, {46, 10}, {42, 10}, {42, 8}},
         3},
        // Each walker is reached through the neighbour (0, +2) of the one before it.
        {"a row of open cells right of the party",
         {{22, 7}, {22, 8}, {22, 9}, {22, 10}},
         {{44, 14}, {44, 16}, {44, 18}, {44, 20}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = open_ground(c.open);
        EXPECT_TRUE(cp::split_party(g));
        for (std::uint16_t i = 1; i < 5; ++i) EXPECT_EQ(walker(g, i), c.want[i - 1]) << i;
        // The first byte of a walker's record becomes 2 once its surroundings have been filled;
        // only the one walker named by the case is checked.
        EXPECT_EQ(state::peek_ds(g, 0x5C54 + 86 * c.filled, 1), 2u);
    }
}

// No cell is open here, so success shows that dead members are not counted as needing a place.
TEST(BreakUp, OneLivingMemberNeedsNoRoom) {
    GroundGame g = open_ground({});
    for (std::uint16_t m = 1; m < 5; ++m) ci::set_member_byte(g, m, ci::kHits, 0);
    EXPECT_TRUE(cp::split_party(g));
    EXPECT_EQ(walker(g, 0), (Spot{44, 12}));
}

TEST(BreakUp, TooLittleRoomKeepsThePartyGroupedAndTheView) {
    GroundGame g = open_ground({{22, 5}, {22, 7}});
    // The view differs from the (38, 2) of open_ground, so the checks below show that a failed
    // split leaves the caller's own view in place.
    state::poke_ds_word(g, cp::kViewRow, 39);
    state::poke_ds_word(g, cp::kViewColumn, 3);
    keys(g, {kF1});
    cp::break_party(g);
    EXPECT_EQ(message_text(g), "Not enough room in this area to break up your party.");
    EXPECT_EQ(state::peek_ds(g, ks1::walk::kBrokenUp, 2), 0u);
    EXPECT_EQ(state::peek_ds(g, cp::kViewRow, 2), 39u);
    EXPECT_EQ(state::peek_ds(g, cp::kViewColumn, 2), 3u);
    EXPECT_EQ(walker(g, 1), (Spot{44, 10}));  // placed walkers keep their records
}

TEST(BreakUp, TheMenuRefusesWhereNoBreakIsPossible) {
    struct Case {
        std::uint8_t key;
        std::uint8_t starport_flag, vehicle;
        std::uint16_t broken;
        const char* text;
    };
    // The flag at 6D20h works inversely: 0 means inside the Starport area, so the later cases need
    // 1 to get past that refusal. F2 picks Regroup, which is refused while the party is still
    // grouped.
    const Case cases[] = {
        {kF1, 0, 0, 0, "You can't break your party in the Starport area."},
        {kF1, 1, 2, 0, "You can't break your party while in a vehicle."},
        {kF1, 1, 0, 1, "You are already broken."},
        {kF1 + 1, 1, 0, 0, "Your party is already grouped."},
    };
    for (const Case& c : cases) {
        GroundGame g = open_ground({});
        state::poke_ds_byte(g, 0x6D20, c.starport_flag);
        state::poke_ds_byte(g, ks1::walk::kVehicle, c.vehicle);
        state::poke_ds_word(g, ks1::walk::kBrokenUp, c.broken);
        keys(g, {c.key});
        cp::break_party(g);
        EXPECT_EQ(message_text(g), c.text);
    }
}

TEST(Regroup, MovesTheViewAtItsEdgesAndRefusesInAFight) {
    GroundGame g = open_ground({});
    state::poke_ds_word(g, ks1::walk::kBrokenUp, 1);
    // Distances are in cells from the party at (44, 12): d is (44 - 44) / 2 = 0 and e is (12 + 10)
    // / 2 = 11, because FFF6h is -10 as a signed word. The view moves one unit, half a cell, on
    // each axis.
    state::poke_ds_word(g, cp::kViewRow, 44);         // d = 0: up by one
    state::poke_ds_word(g, cp::kViewColumn, 0xFFF6);  // e = 11: right by one
    state::poke_ds_byte(g, 0x5C54 + 5, 7);
    // The combat state is optional and has to exist before its encounter flag can be set. Clearing
    // the flag is enough to allow regrouping; the state itself may stay.
    g.combat.emplace();
    g.combat->encounter = true;
    cp::regroup(g);
    EXPECT_EQ(message_text(g), "You can't regroup in a fight.");
    g.combat->encounter = false;
    cp::regroup(g);
    EXPECT_EQ(state::peek_ds(g, ks1::walk::kBrokenUp, 2), 0u);
    EXPECT_EQ(state::peek_ds(g, cp::kViewRow, 2), 43u);
    EXPECT_EQ(state::peek_ds(g, cp::kViewColumn, 2), 0xFFF7u);
    EXPECT_EQ(state::peek_ds(g, 0x5C54 + 5, 1), 0u);
}

TEST(PackCellList, ListsOccupiedCellsOrTheTargetsOfThePick) {
    struct Case {
        const char* what;
        std::uint16_t picked;  // cell + 1
        bool target;
        std::vector<std::uint16_t> cells;
        std::uint16_t picked_entry;
    };
    // Cells: 0 pistol, 1-2 rifle, 3 empty, 4 pistol, 5 empty, 6-7 rifle, 8.. empty (mask: all).
    std::vector<std::uint16_t> empties{3, 5};
    for (std::uint16_t s = 8; s < 19; ++s) empties.push_back(s);
    // A one-cell object may go to an empty cell, to its own cell 4, or to the other pistol's cell
    // 0. Cells of the rifles are left out.
    std::vector<std::uint16_t> one_cell{0, 3, 4, 5};
    for (std::uint16_t s = 8; s < 19; ++s) one_cell.push_back(s);
    // A two-cell object needs a free pair or another rifle's first cell. Cell 3 drops out because
    // 4 is taken, 5 because 6 is taken, and 18 because the pack ends there.
    std::vector<std::uint16_t> two_cell{1, 6};
    for (std::uint16_t s = 8; s < 18; ++s) two_cell.push_back(s);
    const Case cases[] = {
        {"no pick", 0, false, {0, 1, 4, 6}, 0},
        {"pick of the pistol at 4", 5, false, {0, 1, 4, 6}, 2},
        {"one-cell targets", 5, true, one_cell, 2},
        {"two-cell targets", 2, true, two_cell, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = booted(item_world(0xFFFFFFFF));
        for (std::uint16_t s = 0; s < 19; ++s) {
            state::poke_ds_word(g, cp::kCellPlaces + 4 * s, 100 + s);
            state::poke_ds_word(g, cp::kCellPlaces + 4 * s + 2, 50 + 2 * s);
        }
        give(g, 0, 0, kPistol);
        // The rifle's bulk of 120 makes give() mark cell 2 with FFFFh, which is why cell 2 never
        // appears as an entry.
        give(g, 0, 1, kRifle);
        give(g, 0, 4, kPistol);
        give(g, 0, 6, kRifle);
        state::poke_ds_word(g, cp::kPicked, c.picked);
        // The result is the index of the picked cell within the list, not the cell: cell 4 is
        // entry 2 in {0, 1, 4, 6}. It is also 0 without a pick.
        EXPECT_EQ(cp::list_pack_cells(g, 0, c.target), c.picked_entry);
        ASSERT_EQ(state::peek_ds(g, cp::kListCount, 2), c.cells.size());
        for (std::size_t e = 0; e < c.cells.size(); ++e) {
            const std::uint16_t s = c.cells[e];
            const auto rect = static_cast<std::uint16_t>(cp::kListRects + 8 * e);
            EXPECT_EQ(state::peek_ds(g, cp::kListCells + 2 * e, 2), s) << e;
            // Cell 4 has its place at (104, 58), which gives the rectangle 103, 58, 17, 24: the
            // first word is one less than the stored place.
            EXPECT_EQ(state::peek_ds(g, rect, 2), 99u + s) << e;
            EXPECT_EQ(state::peek_ds(g, rect + 2, 2), 50u + 2 * s) << e;
            EXPECT_EQ(state::peek_ds(g, rect + 4, 2), 17u) << e;
            // The height follows what lies in the cell, not what was picked: empty cells offered
            // to a rifle still get 24, and only the rifles' first cells get 48.
            EXPECT_EQ(state::peek_ds(g, rect + 6, 2), (s == 1 || s == 6) ? 48u : 24u) << e;
        }
    }
}

}  // namespace

}  // namespace items_party_test
