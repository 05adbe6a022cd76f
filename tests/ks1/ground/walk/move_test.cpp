/*
 * Exercises the movement code on a small map: single steps of the party and of NPCs, whole moves
 * with turning, and the handling of events met on the way. MoveGame supplies the image, the party
 * and the map, and its routine table swaps the nested services for loggers, so a test can compare
 * the exact order of calls as well as the memory left behind. Party and NPC positions are stored
 * in half cells while the map and try_move count whole cells, so position (8, 10) is cell (4, 5).
 * The game points into MoveGame's routine table, so the MoveGame has to outlive it.
 */
#include "ks1/ground/walk/move.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_map.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using state::peek_ds;

// The core routines with the nested services the movement code calls replaced by loggers:
// each logs "name(a,b,...)" and answers from `answers` (0 when absent).
struct LoggedRoutines {
    // Starts as a copy of the core routines; those not replaced below run for real, which is how
    // foot_terrain and npc_can_step are tested.
    walk::RoutineTable table = walk::core_routines();
    std::vector<std::string> log;
    // Looked up at the time of the call, so a test may still fill it in after its game has been
    // built.
    std::map<std::string, std::uint32_t> answers;

    // The loggers capture this object's address, so it must stay where it was built; a copy would
    // go on writing to the log of the first one.
    LoggedRoutines() {
        for (const char* name : {"invalidate_rect", "mark_time",     "redraw",
                                 "wait_ticks",      "beep",          "damage",
                                 "tick_party",      "sound",         "release_cell",
                                 "door_key",        "strcpy",        "strcat",
                                 "show_message",    "self_destruct", "npc_dies",
                                 "hit_npc",         "police_check",  "police_encounter",
                                 "random",          "status_panel",  "walker_panel",
                                 "event_at",        "world_event",   "set_cell_flags"}) {
            auto logger = [this, n = std::string(name)](walk::WalkCall&,
                                                        std::span<const std::uint16_t> a) {
                std::string line = n + "(";
                // Arguments are printed as signed words: 0xFFFF appears in the log as -1.
                for (std::size_t i = 0; i < a.size(); ++i)
                    line += (i ? "," : "") + std::to_string(static_cast<std::int16_t>(a[i]));
                log.push_back(line + ")");
                const auto it = answers.find(n);
                return it == answers.end() ? 0u : it->second;
            };
            // Entered as a service in every case, but in by_name only where the core already has a
            // routine of that name, so the set of core names doesn't grow.
            table.services[name] = logger;
            if (table.by_name.contains(name)) table.by_name[name] = logger;
        }
        // This one is logged under another name, update_position, and with its first argument
        // alone. Expected logs have to use that name.
        table.by_name["scroll_view_to_player"] = [this](walk::WalkCall&,
                                                        std::span<const std::uint16_t> a) {
            log.push_back("update_position(" + std::to_string(walk::arg(a, 0)) + ")");
            return 0u;
        };
    }
};

// A 1-sector map of 20 columns; the party at cell (4, 5) facing 2, view at the origin.
struct MoveGame {
    kit::DsImage ds;
    kit::PartyBlockBuilder party;
    kit::MapBuilder map{1, 20};
    LoggedRoutines routines;

    MoveGame() {
        // Half cells again: 8 / 2 = 4 and 10 / 2 = 5. Facing 2 looks towards higher columns, so
        // (4, 6) is the cell straight ahead.
        ds.word(walk::kRow, 8).word(walk::kCol, 10).word(walk::kFacing, 2);
        // 0xFF in the event cell stands for no event, and the tests read it as -1.
        ds.byte(walk::kEvent, 0xFF).byte(walk::kCondition, 100);
        ds.bytes(walk::kFootDelays, kit::Bytes{6, 5, 4, 3, 2});
    }
    GroundGame game() {
        GroundGame g = ground_test::make_game(ds.image(), party.block());
        map.install(g);
        // The game borrows the table, so changes to it after this point still take effect.
        g.routines = &routines.table;
        return g;
    }
};

std::uint32_t run(GroundGame& game, std::string_view name, std::vector<std::uint16_t> args) {
    return walk::run_routine(game, name, args);
}

TEST(FootTerrain, KindAndFlag) {
    MoveGame m;
    // The two cells differ only in the first byte, whose value 1 is the flag that the kinds below
    // are tested with.
    m.map.cell(0, 0, 1, 0).cell(0, 1, 0, 0);
    GroundGame game = m.game();
    const auto on = walk::cell_at(game, 0, 0), off = walk::cell_at(game, 0, 1);
    // Kinds below 2 pass with or without the flag, 2 and 4 need it, and 5 is refused on both
    // cells. The kind -3 travels as the word 0xFFFD and must still count as a low one.
    for (const auto& [kind, with_flag, without] :
         std::vector<std::tuple<std::int16_t, bool, bool>>{{-3, true, true},
                                                           {1, true, true},
                                                           {2, true, false},
                                                           {4, true, false},
                                                           {5, false, false}}) {
        EXPECT_EQ(
            walk::run_foot_terrain(game, on.offset, on.segment, static_cast<std::uint16_t>(kind)),
            with_flag ? 1u : 0u)
            << kind;
        EXPECT_EQ(
            walk::run_foot_terrain(game, off.offset, off.segment, static_cast<std::uint16_t>(kind)),
            without ? 1u : 0u)
            << kind;
    }
}

TEST(TryMove, CellsOnFoot) {
    // b0, tile and b2 are the three bytes given to the target cell; event is what the event cell
    // must hold afterwards, -1 meaning it was left alone.
    struct Case {
        const char* what;
        std::uint8_t b0, tile, b2;
        std::uint32_t result;
        std::int8_t event;
        std::int16_t delay;  // -1: not checked
        std::vector<std::string> calls;
        std::uint8_t tile_after;
    };
    // A low tile is an event: flagged tile 3 gives event 3, while unflagged tile 2 gives 2 + 5 =
    // 7. A sprung trap has its tile raised by 20, from 15 to 35, but tile 17 stays. The police
    // loggers both answer 0, which refuses the step at the post and doesn't stop it at the
    // encounter. In the third byte 3 is an NPC's number and 0x40 marks the parked vehicle.
    const Case cases[] = {
        {"open ground", 0, 21, 0, 1, -1, 3, {}, 21},
        {"flagged cells of level 0 take the foot table", 1, 3, 0, 1, 3, 6, {}, 3},
        {"a clear low tile is an event + 5", 0, 2, 0, 1, 7, 3, {}, 2},
        {"a trap springs", 0, 15, 0, 1, -1, 3, {}, 35},
        {"the bomb is not armed", 0, 17, 0, 1, -1, 3, {}, 17},
        {"the police post refuses", 0, 38, 0, 0, -1, -1, {"police_check()"}, 38},
        {"the police encounter", 0, 39, 0, 1, -1, 3, {"police_encounter()"}, 39},
        {"foot cannot pass kind 5", 0, 100, 0, 0, -1, -1, {}, 100},
        {"an NPC blocks on foot", 0, 21, 3, 0, -1, -1, {}, 21},
        {"the parked vehicle boards", 0, 21, 0x40, 1, -1, -1, {}, 21},
    };
    for (const Case& c : cases) {
        MoveGame m;
        m.map.cell(4, 6, c.b0, c.tile, c.b2);
        GroundGame game = m.game();
        EXPECT_EQ(run(game, "try_move", {4, 6}), c.result) << c.what;
        EXPECT_EQ(static_cast<std::int8_t>(peek_ds(game, walk::kEvent, 1)), c.event) << c.what;
        // Where the table has -1 the delay isn't compared: these are the refused steps and the
        // boarding.
        if (c.delay >= 0) {
            EXPECT_EQ(peek_ds(game, walk::kMoveDelay, 2), static_cast<std::uint16_t>(c.delay))
                << c.what;
        }
        std::vector<std::string> calls;
        for (const std::string& l : m.routines.log)
            if (!l.starts_with("foot_terrain")) calls.push_back(l);
        EXPECT_EQ(calls, c.calls) << c.what;
        // The tile is the second byte of a cell, hence the offset + 1 when it is read back.
        const auto cell = walk::cell_at(game, 4, 6);
        EXPECT_EQ(state::peek(game, cell.segment, static_cast<std::uint16_t>(cell.offset + 1), 1),
                  c.tile_after)
            << c.what;
    }
}

// A broken-up party steps only within the 7 x 12 view: its edge rows and columns included.
TEST(TryMove, ABrokenUpPartyStaysInsideTheView) {
    // The targets needn't be next to the party: (1, 12) is accepted though the party stands at (4,
    // 5), so the view is the limit being tested here.
    struct Case {
        std::int16_t row, col;
        std::uint32_t result;
    };
    const Case cases[] = {
        {1, 1, 1},  {7, 1, 1},  {8, 1, 0}, {0, 1, 0},   // rows 1..7 of a view from row 1
        {1, 12, 1}, {1, 13, 0}, {1, 0, 0}, {7, 12, 1},  // columns 1..12 from column 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        MoveGame m;
        // The view origin is in half cells too: 2 means row 1 and column 1, so the last row is 1 +
        // 7 - 1 = 7 and the last column 1 + 12 - 1 = 12.
        m.ds.word(walk::kBrokenUp, 1).word(walk::kViewRow, 2).word(walk::kViewCol, 2);
        m.map.cell(c.row, c.col, 0, 21, 0);
        GroundGame game = m.game();
        EXPECT_EQ(run(game, "try_move",
                      {static_cast<std::uint16_t>(c.row), static_cast<std::uint16_t>(c.col)}),
                  c.result);
    }
}

TEST(TryMove, TrapsSetTheHitAndBoardingMarks) {
    MoveGame m;
    // Tile 16 is a trap like tile 15, but it also leaves a hit to be dealt later; the cell behind
    // it has the vehicle's mark.
    m.map.cell(4, 6, 0, 16).cell(4, 7, 0, 21, 0x40);
    GroundGame game = m.game();
    EXPECT_EQ(run(game, "try_move", {4, 6}), 1u);
    EXPECT_EQ(peek_ds(game, walk::kPendingHit, 1), 1u);
    // The sprung trap changes the map, and the rebuild word is set to 0xFFFF along with it.
    EXPECT_EQ(peek_ds(game, walk::kViewRebuild, 2), 0xFFFFu);
    EXPECT_EQ(run(game, "try_move", {4, 7}), 1u);
    EXPECT_EQ(peek_ds(game, walk::kBoarding, 1), 1u);
    // The last cell is the one entered by the first call, although the second call went on to (4,
    // 7).
    EXPECT_EQ(state::peek_far_ptr(game, walk::kLastCell), walk::cell_at(game, 4, 6));
}

// The division drops the remainder: condition 59 gives p = 41 / 20 = 2, and with skill 1 the delay
// is 5 + 2 - 1 + 2 = 8. At condition 100 p is 0 and the base is left, 5 on the ground and 6 for
// the flying craft.
TEST(TryMove, VehicleDelaysFromConditionAndSkill) {
    struct Case {
        std::uint8_t vehicle, tile, b0, condition, skill5;
        std::uint32_t result;
        std::int16_t delay;
    };
    // p = (100 - condition) / 20 goes in twice; skill 5 of the leader comes off.
    const Case cases[] = {
        {1, 21, 0, 100, 0, 1, 5},  // foot ground: base 5
        {1, 21, 0, 59, 1, 1, 5 + 2 - 1 + 2},
        {1, 41, 0, 100, 9, 0, 0},   // kind 2 is not vehicle ground
        {3, 225, 1, 100, 0, 1, 6},  // flying craft over its own tiles
        {3, 21, 0, 100, 0, 0, 0},
        {2, 45, 0, 100, 0, 0, 0},  // tiles 40..59 stop vehicle 2
    };
    for (const Case& c : cases) {
        MoveGame m;
        m.ds.byte(walk::kVehicle, c.vehicle).byte(walk::kCondition, c.condition);
        // Skill bytes start at 0x29 in the member's record, and member 0 is the leader here.
        m.party.member_byte(0, 0x29 + 5, c.skill5);
        m.map.cell(4, 6, c.b0, c.tile);
        GroundGame game = m.game();
        // Fixes the terrain answer to kinds below 2, so the cases depend on how try_move uses the
        // answer and not on the vehicle tables. It works after game() because the game holds a
        // pointer to this table.
        m.routines.table.by_name["vehicle_terrain"] = [](walk::WalkCall&,
                                                         std::span<const std::uint16_t> a) {
            return walk::arg(a, 2) < 2 ? 1u : 0u;
        };
        EXPECT_EQ(run(game, "try_move", {4, 6}), c.result) << int{c.vehicle} << " " << int{c.tile};
        // A refused step has no delay to compare; the 0 in those rows is only a filler.
        if (c.result) {
            EXPECT_EQ(peek_ds(game, walk::kMoveDelay, 2), static_cast<std::uint16_t>(c.delay));
        }
    }
}

// The three attitudes take the same path through the ramming; they differ only in whether the wait
// signal is raised, which happens for attitude 2.
TEST(TryMove, RammingAnNpcKillsItAndNotesTheBump) {
    // The wait signal follows round::npc_blocks: only an NPC that lets members pass (neutral,
    // not willing, on the level with a position) is announced.
    for (auto [attitude, announced] :
         std::vector<std::pair<std::uint8_t, bool>>{{0, false}, {1, false}, {2, true}}) {
        MoveGame m;
        m.ds.byte(walk::kVehicle, 1).byte(walk::kMonsterCount, 3).byte(walk::kLevel, 0);
        // The cell's third byte numbers NPCs from 1, so NPC 2 has the second record, one record
        // length past the table's start.
        const auto npc2 = static_cast<std::uint16_t>(walk::kMonsters + walk::kMonsterBytes);
        // The NPC's position 8, 12 is cell (4, 6), the same one that carries its number on the
        // map. The two must agree for the NPC to be found where it is hit.
        m.ds.byte(npc2 + 0x0D, attitude).word(npc2 + 0x20, 8).word(npc2 + 0x22, 12);
        m.map.cell(4, 6, 0, 21, 2);
        GroundGame game = m.game();
        game.mode = 3;
        // An answer of 1 from hit_npc is what leads on to npc_dies; with the default 0 the death
        // calls wouldn't be expected.
        m.routines.answers["hit_npc"] = 1;
        EXPECT_EQ(run(game, "try_move", {4, 6}), 1u);
        // The first two calls take whole cells and set_cell_flags takes half cells, so (4, 6)
        // turns into 8, 12. The order is checked too: hit, death, mark on the cell, then the
        // sound.
        EXPECT_EQ(m.routines.log,
                  (std::vector<std::string>{"hit_npc(4,6,1,5)", "npc_dies(4,6)",
                                            "set_cell_flags(8,12,128)", "sound(4)"}));
        EXPECT_EQ(state::party_peek_byte(game, 0x81), 1u);
        EXPECT_EQ(peek_ds(game, walk::kCollision, 1), 1u);
        EXPECT_EQ(game.announce_pending, announced) << int{attitude};
        // The unit announced is the NPC's number from the map, 2, and stays 0 when nothing is
        // announced.
        EXPECT_EQ(game.announce_unit, announced ? 2 : 0);
    }
}

TEST(TryMove, DoorWithAKeyOpensAndClosesBehind) {
    MoveGame m;
    m.ds.bytes(walk::kDoorLetter, kit::Bytes{'I', '1', 0});
    m.map.cell(4, 6, 1, 240);
    GroundGame game = m.game();
    // Any far pointer other than zero counts as a key found, so the value needs no real definition
    // behind it.
    m.routines.answers["door_key"] = 0x30620100;
    EXPECT_EQ(run(game, "try_move", {4, 6}), 1u);
    // The door is asked for by its column, 6, and before anything else is called.
    EXPECT_EQ(m.routines.log[0], "door_key(6)");
    EXPECT_EQ(m.routines.log.back(), "sound(17)");
    const auto cell = walk::cell_at(game, 4, 6);
    // The open door shows as tile 34. Its own tile, 240, is no longer on the map, so it is kept
    // with the cell's address to be put back later.
    EXPECT_EQ(state::peek(game, cell.segment, static_cast<std::uint16_t>(cell.offset + 1), 1), 34u);
    EXPECT_EQ(peek_ds(game, walk::kDoorTile, 1), 240u);
    EXPECT_EQ(state::peek_far_ptr(game, walk::kDoorCell), cell);
    // The next step sets the door to close again.
    m.map.cell(4, 7, 0, 21);
    EXPECT_EQ(run(game, "try_move", {4, 7}), 1u);
    // This step only sets the mark for closing; the test doesn't expect the tile to be back yet.
    EXPECT_EQ(peek_ds(game, walk::kDoorClose, 1), 1u);
}

// A move whose facing differs from the present one only turns the party, with a redraw for each
// eighth of a turn, and leaves its position alone.
TEST(MoveParty, TurnsStepByStepAtMostEightTimes) {
    struct Case {
        std::uint16_t from, to;
        std::size_t turns;
        std::uint16_t facing_after;
    };
    // Turning takes the shorter way round and wraps between 7 and 0: from 2 to 7 it goes 1, 0, 7,
    // and from 6 to 1 it goes 7, 0, 1. Facing 9 is never met, so the limit of eight turns stops it
    // after a full circle, back at 2.
    const Case cases[] = {{2, 0, 2, 0}, {2, 7, 3, 7}, {0, 6, 2, 6}, {6, 1, 3, 1}, {2, 9, 8, 2}};
    for (const Case& c : cases) {
        MoveGame m;
        m.ds.word(walk::kFacing, c.from).word(walk::kWalkPhase, 1);
        GroundGame game = m.game();
        EXPECT_EQ(walk::move_party(game, 2, 0, c.to), 0u);
        std::size_t redraws = 0;
        // The comparison is worked out first, so a matching line adds 1 and any other adds 0.
        for (const std::string& l : m.routines.log) redraws += l == "redraw()";
        EXPECT_EQ(redraws, c.turns) << c.from << "->" << c.to;
        EXPECT_EQ(peek_ds(game, walk::kFacing, 2), c.facing_after);
        // One rectangle is marked before the first turn and a larger one after the last, however
        // many turns lie between.
        EXPECT_EQ(m.routines.log.front(), "invalidate_rect(118,10,16,2)");
        EXPECT_EQ(m.routines.log.back(), "invalidate_rect(54,0,112,24)");
        // The phase moves on once for the whole turn, from 1 to 2, not once for each redraw.
        EXPECT_EQ(peek_ds(game, walk::kWalkPhase, 2), 2u);
        EXPECT_EQ(peek_ds(game, walk::kRow, 2), 8u);  // no step
    }
}

TEST(MoveParty, StepsTwoHalvesOrStopsAtACell) {
    MoveGame m;
    // Open ground lies ahead at (4, 6), and to the north (3, 5) has a tile that can't be crossed
    // on foot.
    m.map.cell(4, 6, 0, 21).cell(3, 5, 0, 100);
    GroundGame game = m.game();
    EXPECT_EQ(walk::move_party(game, 0, 1, 2), 0u);
    // One step is two halves, 10 to 11 to 12, with a position update after each; the previous
    // column still holds the 10 it started from.
    EXPECT_EQ(peek_ds(game, walk::kCol, 2), 12u);
    EXPECT_EQ(peek_ds(game, walk::kPrevCol, 2), 10u);
    EXPECT_EQ(m.routines.log,
              (std::vector<std::string>{"update_position(1)", "update_position(1)"}));
    // North is blocked: the move delay becomes 4 and the party stands.
    m.routines.log.clear();
    // The first move left the party at column 12; it goes back to 10 and faces north so that the
    // next call steps at once instead of turning.
    state::poke_ds_word(game, walk::kCol, 10);
    state::poke_ds_word(game, walk::kFacing, 0);
    // The row change -1 is passed as the word 0xFFFF and has to be taken as signed.
    EXPECT_EQ(walk::move_party(game, static_cast<std::uint16_t>(-1), 0, 0), 0u);
    EXPECT_EQ(peek_ds(game, walk::kRow, 2), 8u);
    EXPECT_EQ(peek_ds(game, walk::kMoveDelay, 2), 4u);
    EXPECT_EQ(peek_ds(game, walk::kWalkPhase, 2), 0u);
    // A blocked step still updates the position once, where the full step did it twice.
    EXPECT_EQ(m.routines.log, (std::vector<std::string>{"update_position(0)"}));
}

TEST(MoveParty, APendingEventEndsTheStepOnTheHalfCell) {
    MoveGame m;
    // Flagged tile 2 gives event 2, which is pending as soon as the first half is done. The party
    // therefore stops at column 11 and the second half isn't walked.
    m.map.cell(4, 6, 1, 2);
    GroundGame game = m.game();
    EXPECT_EQ(walk::move_party(game, 0, 1, 2), 0u);
    EXPECT_EQ(peek_ds(game, walk::kCol, 2), 11u);
    EXPECT_EQ(peek_ds(game, walk::kEvent, 1), 2u);
}

TEST(MoveParty, OrdersModeFillsTheRouteUpToItsEnd) {
    MoveGame m;
    m.ds.byte(walk::kOrdersMode, 1);
    m.map.cell(4, 6, 0, 21);
    GroundGame game = m.game();
    EXPECT_EQ(walk::move_party(game, 0, 1, 2), 0u);
    // In orders mode the step is also recorded in the walker's record: byte 22 counts the route's
    // entries and the facings follow from byte 23.
    EXPECT_EQ(peek_ds(game, walk::kWalkers + 22, 1), 1u);
    EXPECT_EQ(peek_ds(game, walk::kWalkers + 23, 1), 2u);
    // Sets the count to its limit directly, which saves walking the whole route. The next step
    // must then beep and return 1 without raising the count, since another entry would fall past
    // the route's end.
    state::poke_ds_byte(game, walk::kWalkers + 22, walk::kRouteMax);
    state::poke_ds_word(game, walk::kCol, 10);
    m.routines.log.clear();
    EXPECT_EQ(walk::move_party(game, 0, 1, 2), 1u);
    EXPECT_EQ(m.routines.log, (std::vector<std::string>{"beep()"}));
    EXPECT_EQ(peek_ds(game, walk::kWalkers + 22, 1), walk::kRouteMax);
}

TEST(NpcCanStep, ClassesLeashAndTraps) {
    struct Case {
        const char* what;
        // The type packs two values: the low three bits are the class and the bits above them the
        // leash, so 2 | 2 << 3 is class 2 with a leash of 2. From home column 2 the NPC may go to
        // column 3, one away, but not to column 4, two away. A leash of 0 sets no limit, as the
        // plain class 2 case shows.
        std::uint8_t type, b0, tile, b2;
        std::int16_t row, col;
        std::uint32_t result;
    };
    // The NPC's home is cell (2, 2); the party stands at (4, 5).
    const Case cases[] = {
        {"class 4 never moves", 4, 0, 25, 0, 2, 3, 0},
        {"inside the leash", 2 | 2 << 3, 0, 25, 0, 2, 3, 1},
        {"at the leash", 2 | 2 << 3, 0, 25, 0, 2, 4, 0},
        {"another NPC there", 2, 0, 25, 5, 2, 3, 0},
        {"the party's cell", 2, 0, 25, 0, 4, 5, 0},
        {"low bits 0 on flagged ground", 0, 1, 50, 0, 2, 3, 1},
        {"low bits 0 on flagged water", 0, 1, 120, 0, 2, 3, 0},
        {"class 1 over its ground", 1, 1, 70, 0, 2, 3, 1},
        {"class 1 over class 2 ground", 1, 1, 50, 0, 2, 3, 0},
        {"class 2 on plain floor", 2, 0, 25, 0, 2, 3, 1},
        {"class 1 on plain floor", 1, 0, 25, 0, 2, 3, 0},
        {"police posts", 2, 0, 38, 0, 2, 3, 0},
        {"class 0 over a trap", 0, 0, 15, 0, 2, 3, 1},
        {"class 0 off the floor tiles", 0, 0, 45, 0, 2, 3, 0},
    };
    for (const Case& c : cases) {
        MoveGame m;
        m.map.cell(static_cast<std::uint16_t>(c.row), static_cast<std::uint16_t>(c.col), c.b0,
                   c.tile, c.b2);
        const std::uint16_t npc = walk::kMonsters;
        // Words 3 and 5 are the home and words 32 and 34 the present place, in half cells; both
        // are cell (2, 2) here, so the leash is measured from where the NPC stands.
        m.ds.byte(npc + 7, c.type).word(npc + 3, 4).word(npc + 5, 4);
        m.ds.word(npc + 32, 4).word(npc + 34, 4);
        GroundGame game = m.game();
        // The NPC is passed as a far pointer, offset first and segment second.
        EXPECT_EQ(run(game, "npc_can_step",
                      {static_cast<std::uint16_t>(c.row), static_cast<std::uint16_t>(c.col), npc,
                       kDataSegment}),
                  c.result)
            << c.what;
    }
}

// The step still returns 1 although the NPC dies of it, so a caller can't take 1 to mean that it
// is alive.
TEST(NpcCanStep, ASprungTrapKillsTheNpc) {
    MoveGame m;
    m.map.cell(2, 3, 0, 16);
    const std::uint16_t npc = walk::kMonsters;
    m.ds.word(npc + 32, 4).word(npc + 34, 4);
    GroundGame game = m.game();
    m.routines.answers["hit_npc"] = 1;
    EXPECT_EQ(run(game, "npc_can_step", {2, 3, npc, kDataSegment}), 1u);
    // The hit and the death name the cell the NPC came from, (2, 2). The first mark goes to the
    // trap's cell, 4, 6 in half cells, and the NPC's old cell is cleared after npc_dies.
    EXPECT_EQ(m.routines.log,
              (std::vector<std::string>{"hit_npc(2,2,1,25)", "set_cell_flags(4,6,128)",
                                        "npc_dies(2,2)", "set_cell_flags(4,4,0)"}));
    const auto cell = walk::cell_at(game, 2, 3);
    EXPECT_EQ(state::peek(game, cell.segment, static_cast<std::uint16_t>(cell.offset + 1), 1), 36u);
}

TEST(ResolveEvent, EventCodesGoToTheirLevels) {
    struct Case {
        std::uint8_t code;
        std::vector<std::string> calls;
    };
    // Code 2 belongs to the area and is looked up with the party's world 3 and area 1. Code 6 goes
    // to the fixed pair 9, 9 whatever the party's place, and code 9 goes to the world event
    // without touching the walker panel.
    const Case cases[] = {
        {2, {"walker_panel(0,0)", "event_at(3,1,2)"}},
        {6, {"walker_panel(0,0)", "event_at(9,9,6)"}},
        {9, {"world_event()"}},
    };
    for (const Case& c : cases) {
        MoveGame m;
        m.party.byte(6, 3).byte(7, 1);
        m.ds.byte(walk::kEvent, c.code).byte(walk::kBomb, 50);
        GroundGame game = m.game();
        run(game, "resolve_event", {});
        EXPECT_EQ(m.routines.log, c.calls) << int{c.code};
        // The event is cleared on each path; left in place, it would count as pending at the next
        // step.
        EXPECT_EQ(peek_ds(game, walk::kEvent, 1), 0xFFu);
        // The bomb cell starts at 50 to tell the paths apart: codes 2 and 6 set it to 100, and
        // code 9 leaves it.
        EXPECT_EQ(peek_ds(game, walk::kBomb, 1), c.code < 8 ? 100u : 50u);
    }
}

}  // namespace
