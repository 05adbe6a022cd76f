/*
 * Checks the questions combat asks about the map and its units: who may be targeted, where a
 * queued walk ends, where an object lies, which cells can be entered. Tests start from the same
 * two-member party, add cells, NPCs or walkers to the builder, and take a finished game from it.
 * Many then poke the game's memory directly, so the expected results also pin down record offsets
 * and byte layouts. Queries are judged by their return value; logging and target setting are
 * judged by the state and calls they leave behind.
 */
#include "ks1/ground/combat/cell_search.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"

namespace combat_cell_search_test {

namespace {

using namespace ks1;
using round::Cell;
using round::Side;
using round::Unit;

// Data-segment offset of walker 0's record. Records lie 86 bytes apart, so walker 1 starts at this
// offset plus 86.
constexpr std::uint16_t kWalker0 = 0x5C54;

// Returned by value, so a test can extend its own copy. The party is grouped on cell (10, 10) with
// no walker in use; tests that need separate walkers add them, and the approach distances below
// are counted from this cell.
kit::FightBuilder scene() {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10).step_tables();
    return f;
}

TEST(CombatLog, LogTextKeepsSixtyFourLinesAndAlwaysSetsTheFlag) {
    GroundGame game = scene().game();
    // The counter is compared with its starting value because it counts lines logged, not lines
    // kept: after 65 calls it has risen by 65 while the log holds 64.
    const std::uint32_t logged = game.combat->p1.logged;
    for (int i = 1; i <= 65; ++i) round::log_text(game, fmt::format("line {}", i));
    ASSERT_EQ(game.combat->p1.log.size(), 64u);
    EXPECT_EQ(game.combat->p1.log.front(), "line 2");
    EXPECT_EQ(game.combat->p1.log.back(), "line 65");
    EXPECT_EQ(game.combat->p1.logged, logged + 65);
    EXPECT_EQ(game.combat->orders.hover, "line 65");
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
    GroundGame classic = scene().game();
    // Without combat state there is no log to append to, yet the flag byte at 0x6D17 must still be
    // set.
    classic.combat.reset();
    round::log_text(classic, "dropped");
    EXPECT_EQ(state::peek_ds(classic, 0x6D17, 1), 1u);
}

TEST(CellSearch, HostileTargetsAndGoneNpcs) {
    // `hostile` is the answer expected of npc_on_map and `gone` that of npc_gone_filter. They are
    // not opposites: a neutral NPC is neither, and the level 20 case is both.
    struct Case {
        const char* what;
        kit::FightNpc npc;
        std::uint8_t willing_counts, offences;
        bool hostile, gone;
    };
    const std::vector<Case> cases = {
        {"hostile", {.n = 1, .row = 3, .col = 3}, 0, 0, true, false},
        {"neutral", {.n = 1, .row = 3, .col = 3, .attitude = 2}, 0, 0, false, false},
        {"police", {.n = 1, .row = 3, .col = 3, .attitude = 1}, 0, 0, false, false},
        {"police after offences", {.n = 1, .row = 3, .col = 3, .attitude = 1}, 0, 1, true, false},
        {"willing, counted",
         {.n = 1, .row = 3, .col = 3, .attitude = 2, .willing = 1},
         1,
         0,
         true,
         false},
        {"willing, not counted",
         {.n = 1, .row = 3, .col = 3, .attitude = 2, .willing = 1},
         0,
         0,
         false,
         false},
        {"half a cell from the corner", {.n = 1, .row = 0, .col = 0}, 0, 0, false, true},
        {"another level", {.n = 1, .row = 3, .col = 3, .level = 1}, 0, 0, false, true},
        {"level 20", {.n = 1, .row = 3, .col = 3, .level = 20}, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        f.npc(c.npc).ds_byte(0x6D18, c.willing_counts).ds_byte(0x6B76, c.offences);
        GroundGame game = f.game();
        // Moves the game to level 20 as well, so the NPC shares its level and npc_on_map accepts
        // it. The filter still reports it gone, which shows that level 20 counts as gone by itself
        // and not merely as another level.
        if (c.npc.level == 20) state::poke_ds_byte(game, 0xE8, 20);
        EXPECT_EQ(orders::npc_on_map(game, 1), c.hostile) << c.what;
        EXPECT_EQ(round::npc_gone_filter(game, 1), c.gone) << c.what;
    }
    // Positions (1, 0) and (2, 0) in half cells; numbers 0 and past the count.
    kit::FightBuilder f = scene();
    f.npc({.n = 2, .row = 3, .col = 3});
    GroundGame game = f.game();
    // NPC records are 46 bytes long and indexed by NPC number, with the row word at 0x20 and the
    // column word at 0x22, both in half cells.
    state::poke_ds_word(game, 0x63F4 + 46 * 2 + 0x20, 1);
    state::poke_ds_word(game, 0x63F4 + 46 * 2 + 0x22, 0);
    EXPECT_TRUE(round::npc_gone_filter(game, 2));
    state::poke_ds_word(game, 0x63F4 + 46 * 2 + 0x20, 2);
    EXPECT_FALSE(round::npc_gone_filter(game, 2));
    // A number without an NPC is answered in opposite senses, gone here and not on the map below,
    // so either query rules it out.
    EXPECT_TRUE(round::npc_gone_filter(game, 0));
    EXPECT_TRUE(round::npc_gone_filter(game, 3));
    EXPECT_FALSE(orders::npc_on_map(game, 0));
    EXPECT_FALSE(orders::npc_on_map(game, 3));
}

TEST(CellSearch, UnitPresentFiltersTheOpposingSide) {
    kit::FightBuilder f = scene();
    f.member({.slot = 2, .name = "Cy", .hits = 0});
    f.npc({.n = 1, .row = 3, .col = 3}).npc({.n = 2, .row = 4, .col = 4, .attitude = 2});
    const GroundGame game = f.game();
    const Unit ada{Unit::Kind::Skyfarer, 0};
    const Unit cy{Unit::Kind::Skyfarer, 2};
    const Unit npc1{Unit::Kind::Npc, 1};
    const Unit npc2{Unit::Kind::Npc, 2};
    // The cell passed is (0, 0), where none of these units stands, so the answers rest on the
    // unit, the side and the exclusions alone. `side` is the side looking for an opponent: Ada is
    // present for the NPCs but not for her own party.
    const auto present = [&](Unit u, Side side, std::vector<Unit> excluded = {}) {
        return round::unit_present(game, {Cell{0, 0}, u}, side, excluded);
    };
    EXPECT_TRUE(present(ada, Side::Npcs));
    EXPECT_FALSE(present(cy, Side::Npcs));
    EXPECT_FALSE(present(npc1, Side::Npcs));
    EXPECT_TRUE(present(npc1, Side::Party));
    EXPECT_FALSE(present(npc2, Side::Party));
    EXPECT_FALSE(present(ada, Side::Party));
    // An excluded unit is dropped even though it passed above; the next line shows that excluding
    // others has no effect on Ada.
    EXPECT_FALSE(present(npc1, Side::Party, {ada, npc1}));
    EXPECT_TRUE(present(ada, Side::Npcs, {npc1, Unit{Unit::Kind::Skyfarer, 1}}));
}

TEST(CellSearch, MemberNamesAreAppendedAsUtf8) {
    kit::FightBuilder f = scene();
    // Fills member 1's 32 name bytes with letters and no terminator, so the name has to end at the
    // limit: a to z, then a to f.
    for (unsigned i = 0; i < 32; ++i) f.party_block().byte(0x102 + 0x100 + i, 'a' + i % 26);
    // Puts the single byte 0xE9 after "Ada", then a terminator. It must come out as the two bytes
    // C3 A9, behind the prefix already in the string.
    f.party_block().byte(0x102 + 3, 0xE9).byte(0x102 + 4, 0);
    const GroundGame game = f.game();
    std::string text = "> ";
    round::push_member_name(text, game, 0, 0, 32);
    EXPECT_EQ(text, "> Ada\xC3\xA9");
    std::string whole;
    round::push_member_name(whole, game, 1, 0, 32);
    EXPECT_EQ(whole, "abcdefghijklmnopqrstuvwxyzabcdef");
}

TEST(CellSearch, SetTargetWritesTheWalkerAndPoses) {
    kit::FightBuilder f = scene();
    // The byte at 0x6B6A selects walker 1 as the acting one, so the target has to land in its
    // record and not in walker 0's.
    f.npc({.n = 3, .row = 4, .col = 6}).walker(1, 10, 10).ds_byte(0x6B6A, 1);
    GroundGame game = f.game();
    // Row 9 is the second half of cell 4. The walker must receive 8, the cell's first half, and 12
    // for column 6.
    state::poke_ds_word(game, 0x63F4 + 46 * 3 + 0x20, 9);  // a half-cell position
    walk::RoutineTable table;
    std::vector<std::string> calls;
    // Stands in for the real pose routine and records its first two arguments, so the test can
    // prove it ran once, for walker 1's record.
    table.by_name["walker_set_pose"] = [&](walk::WalkCall&, std::span<const std::uint16_t> a) {
        calls.push_back(fmt::format("{:X}:{:X}", walk::arg(a, 0), walk::arg(a, 1)));
        return 0u;
    };
    // The table is handed over by address and its lambda refers to `calls`, so both must outlive
    // the set_target call.
    game.routines = &table;
    orders::set_target(game, 3);
    const auto w = static_cast<std::uint16_t>(kWalker0 + 86);
    EXPECT_EQ(state::peek_ds(game, w + 5, 1), 3u);
    EXPECT_EQ(state::peek_ds(game, w + 12, 2), 8u);
    EXPECT_EQ(state::peek_ds(game, w + 14, 2), 12u);
    EXPECT_EQ(calls, (std::vector<std::string>{fmt::format("{:X}:3062", w)}));
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
}

TEST(CellSearch, WalkDestinationFollowsTheQueuedRoute) {
    // North, east and a code past the table, which counts as 8 (no move).
    std::vector<std::uint8_t> route = {0, 2, 2, 9};
    kit::FightBuilder f = scene();
    f.walker(0, 10, 10, route);
    // From (10, 10) north gives (9, 10), two steps east give (9, 12), and the last code adds
    // nothing.
    EXPECT_EQ(orders::walk_destination(f.game(), 0), (Cell{9, 12}));
    EXPECT_EQ(orders::walk_destination(f.game(), 1), std::nullopt);  // not in use
    // Only 62 of 70 steps count.
    route.assign(70, 2);
    f = scene();
    f.walker(0, 5, 0, route);
    GroundGame game = f.game();
    EXPECT_EQ(orders::walk_destination(game, 0), (Cell{5, 62}));
    // Clearing byte 22 of the walker's record is enough to leave it without a destination, though
    // the rest of the record is unchanged.
    state::poke_ds_byte(game, kWalker0 + 22, 0);
    EXPECT_EQ(orders::walk_destination(game, 0), std::nullopt);
    EXPECT_EQ(orders::walk_destination(scene().game(), 0), std::nullopt);  // together
}

// The one-pass table gives object_cell of every number: the first cell row by row of each, none
// for numbers on no cell; and a table read again after the map changes follows the change.
TEST(CellSearch, ObjectCellsTableIsObjectCellOfEveryNumber) {
    kit::FightBuilder f = scene();
    // A cell's first byte holds the object number shifted left by one, with a separate flag in bit
    // 0. Object 5 lies on two cells, and the one added last, (2, 9), comes first row by row; its
    // set flag must not disturb the number. Object 127 with the flag fills the byte.
    f.cell(0, 0, 9 << 1, 20).cell(4, 7, 5 << 1, 20).cell(2, 9, 5 << 1 | 1, 20);
    f.cell(6, 2, 127 << 1 | 1, 20);
    GroundGame game = f.game();
    // Compares the table with the single search for each number it holds, so an absent object must
    // give no cell in both.
    const auto agree = [&](const GroundGame& g) {
        const orders::ObjectCells table = orders::object_cells(g);
        for (std::size_t n = 0; n < table.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(table[n],
                      orders::object_cell(g, orders::target::Object{static_cast<std::uint8_t>(n)}));
        }
        return table;
    };
    EXPECT_EQ(agree(game)[5], (Cell{2, 9}));
    EXPECT_EQ(agree(game)[127], (Cell{6, 2}));
    // Object 5 taken off its first cell, object 9 put on a later one: the next table moves.
    const state::FarPtr map = state::peek_far_ptr(game, dseg::kMapPointer);
    const auto cols = state::peek_ds(game, dseg::kMapColumns, 2);
    // Map cells take 3 bytes each in row order, so (2, 9) starts at 3 * (2 * cols + 9). Clearing
    // it leaves (4, 7) as object 5's first cell.
    state::poke_far(game, map, 3 * (2 * cols + 9), 0, 1);
    // Object 9 must leave (0, 0) first, or that earlier cell would still win over its new one at
    // (5, 1).
    state::poke_far(game, map, 3 * (0 * cols + 0), 0, 1);
    state::poke_far(game, map, 3 * (5 * cols + 1), 9 << 1, 1);
    const orders::ObjectCells after = agree(game);
    EXPECT_EQ(after[5], (Cell{4, 7}));
    EXPECT_EQ(after[9], (Cell{5, 1}));
}

TEST(CellSearch, ObjectCellsAndTheGroupedPartysGoalTest) {
    kit::FightBuilder f = scene();
    f.cell(4, 7, 5 << 1, 20).cell(6, 2, 5 << 1 | 1, 20).cell(7, 3, 1, 4).cell(7, 4, 1, 5);
    f.cell(8, 3, 0, 14).cell(8, 4, 0, 15).cell(9, 3, 0, 10).occupant(9, 3, 2);
    const GroundGame game = f.game();
    EXPECT_EQ(orders::object_cell(game, orders::target::Object{5}), (Cell{4, 7}));
    EXPECT_EQ(orders::object_cell(game, orders::target::Object{6}), std::nullopt);
    // Only an object target is looked up: a plain cell gives nothing, even the one where object 5
    // lies.
    EXPECT_EQ(orders::object_cell(game, Cell{4, 7}), std::nullopt);
    // The tile limit depends on bit 0 of the cell's first byte: with it set, tile 4 passes and 5
    // does not; with it clear, 14 passes and 15 does not.
    EXPECT_TRUE(orders::party_can_enter(game, 7, 3));
    EXPECT_FALSE(orders::party_can_enter(game, 7, 4));
    EXPECT_TRUE(orders::party_can_enter(game, 8, 3));
    EXPECT_FALSE(orders::party_can_enter(game, 8, 4));
    EXPECT_FALSE(orders::party_can_enter(game, 9, 3));  // an NPC stands there
    EXPECT_FALSE(orders::party_can_enter(game, -1, 3));
    EXPECT_FALSE(orders::party_can_enter(game, 36, 3));
    // Once a walker is in use the party is no longer grouped, and the cell that passed above is
    // refused.
    f.walker(0, 10, 10);
    EXPECT_FALSE(orders::party_can_enter(f.game(), 7, 3));
}

TEST(CellSearch, ApproachCellIsTheNearestFreeNeighbour) {
    // NPC 1 at (10, 14), Ada at (10, 10): (9, 13), (10, 13) and (11, 13) are three steps away
    // and the smallest row wins; the cells beyond the NPC cost more.
    kit::FightBuilder f = scene();
    f.npc({.n = 1, .row = 10, .col = 14}).occupant(10, 14, 1);
    EXPECT_EQ(orders::approach_cell(f.game(), 0, 1), (Cell{9, 13}));
    f.cell(9, 13, 0, 5);
    EXPECT_EQ(orders::approach_cell(f.game(), 0, 1), (Cell{10, 13}));
    f.cell(10, 13, 0, 5).cell(11, 13, 0, 5);
    // With column 13 closed, (9, 14) and (11, 14) mirror each other about Ada's row, and the
    // smaller row wins again.
    EXPECT_EQ(orders::approach_cell(f.game(), 0, 1), (Cell{9, 14}));
    // Closes the eight neighbours but skips the NPC's own cell, so the target itself stays as it
    // was and only the lack of a free neighbour can cause the empty result.
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (dr != 0 || dc != 0)
                f.cell(static_cast<std::int16_t>(10 + dr), static_cast<std::int16_t>(14 + dc), 0,
                       5);
    EXPECT_EQ(orders::approach_cell(f.game(), 0, 1), std::nullopt);
}

}  // namespace

}  // namespace combat_cell_search_test
