/*
 * Runs the leader's ground routines on hand-made memory images and checks which key a door
 * accepts, where the leader's position is taken from and how queued sounds are played. The
 * builders hold the starting bytes, and a GroundGame is made from them once a case has finished
 * its changes, so setup has to come before the game is built. Results are read from the routine's
 * return value, from data segment cells or from the call trace.
 */
#include "ks1/ground/walk/leader.h"

#include <gtest/gtest.h>

#include <string>

#include "ks1/ground/walk/objects.h"
#include "tests/kit/ground_map.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

constexpr std::uint16_t kMasterText = 0x4200;
constexpr std::uint16_t kXText = 0x4210;

// Level 2 of world 3, area 4, whose doors need keys; member m holds instance m + 1 in its right
// hand (cell 21), of definition 10 + m.
struct DoorGame {
    // The three builders are the parts a case may change; nothing reaches a game until game() puts
    // them together.
    kit::PartyBlockBuilder party;
    kit::DsImage ds;
    kit::ItemTable items;

    DoorGame() {
        party.byte(6, 3).byte(7, 4);
        for (unsigned m = 0; m < 5; ++m) {
            party.member_byte(m, 37, 10);
            // The hand cell holds an instance number one above the object's index: for member 2
            // the word at 462 + 512 + 42 = 1016 is 3, and object 2 has definition 12.
            party.word(462 + 256 * m + 2 * 21, static_cast<std::uint16_t>(m + 1));
            party.object(m, {static_cast<std::uint8_t>(10 + m), 1, 0, 0, 0});
        }
        // The keyed levels are a bit mask. 0x04 is bit 2, for level 2; the case with 0xFB sets the
        // other seven bits and so leaves just this level without keys.
        ds.byte(walk::kLevel, 2).byte(walk::kKeyedLevels, 0x04);
        ds.bytes(kMasterText, kit::Bytes{'M', 'a', 's', 't', 'e', 'r', ' ', 'k', 'e', 'y', 0});
        ds.bytes(kXText, kit::Bytes{'X', 0});
    }
    // Builds a fresh game from the builders as they stand, so a change made to them has to come
    // before this call.
    GroundGame game() const {
        GroundGame g = ground_test::make_game(ds.image(), party.block());
        items.install(g);
        return g;
    }
};

// The answer is a far pointer in 32 bits, segment in the high word and offset in the low one,
// hence the wide call. Zero means no key was found.
std::uint32_t door_key(GroundGame& game, std::uint16_t d) {
    walk::WalkCall call = walk::top_level(game);
    return walk::call_routine_wide(call, "door_key", {d});
}

// Far pointer to an item definition. The records are 46 bytes apart, so definition 12 lies at
// offset 552.
std::uint32_t def_of(unsigned id) {
    return std::uint32_t{kit::ItemTable::kSegment} << 16 | 46 * id;
}

TEST(DoorKey, WhoHoldsWhichKey) {
    struct Case {
        const char* what;
        void (*setup)(DoorGame&);
        std::uint16_t d;
        std::uint32_t want;
    };
    // The column picks one of a few door numbers: 5 gives door 1, and 0x107 has the low byte 7 and
    // gives door 3, as the low two bits would.
    const Case cases[] = {
        {"master key", [](DoorGame& g) { g.ds.byte(walk::kMasterKey, 1); }, 0,
         0x30620000u | kMasterText},
        {"no keys on this level", [](DoorGame& g) { g.ds.byte(walk::kKeyedLevels, 0xFB); }, 0,
         0x30620000u | kXText},
        {"member 2's key to door 1 by column 5",
         [](DoorGame& g) { g.items.def(12, kit::ItemDef().key(3, 4, 2, 1)); }, 5, def_of(12)},
        {"door 5 is door 1, not 5",
         [](DoorGame& g) { g.items.def(12, kit::ItemDef().key(3, 4, 2, 5)); }, 5, 0},
        {"a key held by a member without hits",
         [](DoorGame& g) {
             // The key itself fits door 1, so the zero answer can come only from the holder's byte
             // 37 being cleared.
             g.items.def(12, kit::ItemDef().key(3, 4, 2, 1));
             g.party.member_byte(2, 37, 0);
         },
         1, 0},
        {"another level's key",
         [](DoorGame& g) { g.items.def(12, kit::ItemDef().key(3, 4, 1, 1)); }, 1, 0},
        {"the left hand",
         [](DoorGame& g) {
             // Instance 9 in cell 22 is object 8, following the same one-above numbering as the
             // right hands.
             g.party.word(462 + 256 * 4 + 2 * 22, 9).object(8, {20, 1, 0, 0, 0});
             g.items.def(20, kit::ItemDef().key(3, 4, 2, 3));
         },
         0x107, def_of(20)},
        {"broken up: only the walker being moved",
         [](DoorGame& g) {
             g.items.def(12, kit::ItemDef().key(3, 4, 2, 1));
             // The key is with member 2 while walker 1 moves, so a broken-up party doesn't share
             // it.
             g.ds.word(walk::kBrokenUp, 1).word(walk::kWalker, 1);
         },
         1, 0},
        {"broken up: the walker's own key",
         [](DoorGame& g) {
             g.items.def(12, kit::ItemDef().key(3, 4, 2, 1));
             g.ds.word(walk::kBrokenUp, 1).word(walk::kWalker, 2);
         },
         1, def_of(12)},
    };
    for (const Case& c : cases) {
        // A new DoorGame for each case keeps one case's keys and flags out of the next.
        DoorGame setup;
        c.setup(setup);
        GroundGame game = setup.game();
        EXPECT_EQ(door_key(game, c.d), c.want) << c.what;
    }
    // Only the low byte of the argument counts.
    DoorGame setup;
    setup.items.def(12, kit::ItemDef().key(3, 4, 2, 1));
    GroundGame game = setup.game();
    EXPECT_EQ(door_key(game, 0x1301), def_of(12));
}

TEST(LeaderPosition, TakesTheWalkersPositionOrItsOrdersPosition) {
    // Walker records are 86 bytes long; the record of walker 2 starts 172 bytes into the table.
    const std::uint16_t w = walk::kWalkers + 86 * 2;
    kit::DsImage ds;
    // The held aim starts at 1 so that the check for 0 proves the sync clears it.
    ds.word(walk::kWalker, 2).byte(walk::kOrdersMode, 1).byte(walk::kAimHeld, 1);
    // Words 8 and 10 are the ordinary row and column, 16 and 18 those of the orders. An orders row
    // of 0 means there is none, even though its column is already 44.
    ds.word(w + 8, 20).word(w + 10, 30).word(w + 16, 0).word(w + 18, 44);
    // Byte 5 selects a 46-byte record, here number 3, whose two words are copied to words 12 and
    // 14 of the walker.
    ds.byte(w + 5, 3).word(0x6414 + 46 * 3, 66).word(0x6416 + 46 * 3, 77);
    {
        // Orders mode with no orders position: the ordinary one.
        GroundGame game = ground_test::make_game(ds.image());
        EXPECT_EQ(walk::run_sync_leader_pos(game), 0u);
        EXPECT_EQ(state::peek_ds(game, walk::kRow, 2), 20u);
        EXPECT_EQ(state::peek_ds(game, walk::kCol, 2), 30u);
        EXPECT_EQ(state::peek_ds(game, w + 12, 2), 66u);
        EXPECT_EQ(state::peek_ds(game, w + 14, 2), 77u);
        EXPECT_EQ(state::peek_ds(game, walk::kAimHeld, 1), 0u);
    }
    // With a row that isn't zero the orders position wins, giving 40 and 44 in place of 20 and 30.
    ds.word(w + 16, 40);
    GroundGame game = ground_test::make_game(ds.image());
    walk::run_sync_leader_pos(game);
    EXPECT_EQ(state::peek_ds(game, walk::kRow, 2), 40u);
    EXPECT_EQ(state::peek_ds(game, walk::kCol, 2), 44u);
}

TEST(PendingSounds, PlaysTheStepsSoundsThenClearsThem) {
    {
        // Only the further sound: nothing happens.
        GroundGame game =
            ground_test::make_game(kit::DsImage().byte(walk::kFurtherSound, 3).image());
        // Tracing has to be on before the routine runs, or there is no closed call to look at.
        game.trace.on = true;
        EXPECT_EQ(walk::run_routine(game, "play_pending_sounds"), 0u);
        EXPECT_EQ(state::peek_ds(game, walk::kFurtherSound, 1), 3u);
        EXPECT_TRUE(game.trace.closed.back().calls.empty());
    }
    kit::DsImage ds;
    // The step and further sounds are stored one above the number played, which leaves 0 for none:
    // 2 plays sound 1 and 6 plays sound 5. The middle cell is a plain flag that adds sound 4.
    ds.byte(walk::kStepSound, 2).byte(walk::kAlsoSound4, 1).byte(walk::kFurtherSound, 6);
    ds.dword(0x4BDE, 100);
    GroundGame game = ground_test::make_game(ds.image(), kit::PartyBlockBuilder().block(), 100);
    game.trace.on = true;
    walk::run_routine(game, "play_pending_sounds");
    std::vector<std::string> names;
    std::vector<std::uint16_t> firsts;
    for (const TraceCall& c : game.trace.closed.back().calls) {
        names.push_back(c.name);
        // A call without arguments is noted as 0, which is where the last 0 for redraw comes from.
        firsts.push_back(c.args.empty() ? 0 : c.args[0]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sound", "wait_ticks", "sound", "sound", "redraw"}));
    EXPECT_EQ(firsts, (std::vector<std::uint16_t>{1, 3, 4, 5, 0}));
    // The clock started at 100 and the one wait between the sounds lasts 3 ticks.
    EXPECT_EQ(game.clock->now(), 103u);
    for (const std::uint16_t cell : {walk::kStepSound, walk::kAlsoSound4, walk::kFurtherSound})
        EXPECT_EQ(state::peek_ds(game, cell, 1), 0u);
}

}  // namespace
