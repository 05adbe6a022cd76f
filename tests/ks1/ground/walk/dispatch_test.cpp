/*
 * Feeds scan codes to the key dispatcher in a fully booted game and checks which commands run, in
 * what order, and what is left in the walker records and the data segment. The commands are
 * replaced by logging stubs, so the effects checked in memory come from the dispatcher and not
 * from the commands it calls. KeyWorld boots the game and presses keys, and Cycle adds a map view
 * for the target search. State is prepared by poking memory after the boot, since entering the
 * area comes first and would work on its own values. The last test goes through the main loop to
 * see that a handled key does not block the next decision.
 */
#include "ks1/ground/walk/dispatch.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/clock.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/party_alive.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_map.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/walk/walk_spy.h"

namespace walk_dispatch_test {

namespace {

using namespace ks1;
using state::peek_ds;
using state::poke_ds_byte;
using state::poke_ds_word;
using walk_test::Spy;
using Log = std::vector<std::string>;

// Scan codes.
constexpr std::uint8_t kEsc = 1, k1 = 2, k2 = 3, kEquals = 13, kTab = 15, kQ = 16, kW = 17, kR = 19,
                       kT = 20, kI = 23, kO = 24, kP = 25, kEnter = 28, kA = 30, kF = 33, kG = 34,
                       kL = 38, kC = 46, kV = 47, kF1 = 59, kF5 = 63, kF9 = 67, kF10 = 68,
                       kPadPlus = 78;

// In decimal this is 12386, the second number of the far pointers in the logs below; the first is
// the offset.
constexpr std::uint16_t kDs = 0x3062;
constexpr std::uint16_t kScreenMode = 7;  // the ground, as a screen game shows it
// Entering aim mode stores this time plus 9, so the tests look for 509 at 0x6D19.
constexpr std::uint32_t kNow = 500;

std::uint16_t walker_rec(unsigned w) {
    return static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * w);
}
// Adding two 16-bit values gives an int, so the sum is cut back to an offset within the segment.
std::uint16_t at(std::uint16_t base, std::uint16_t field) {
    return static_cast<std::uint16_t>(base + field);
}

// Every routine and command a key can run, watched; they do nothing but log, except the
// menus, which answer from a queue (Esc when it is empty), and try_reload, which answers
// `reloaded`.
const std::initializer_list<const char*> kWatched = {
    "cursor_hide",  "cursor_show",  "present_menu",    "redraw",       "sync_leader_pos",
    "party_order",  "set_leader",   "walker_set_pose", "try_reload",   "party_fire",
    "walker_panel", "select_panel", "world_event",     "show_message", "vehicle_menu",
    "world_uwp",    "boost_member", "jump_to_world",   "break_party",  "inventory_command",
    "converse",     "light_command"};

// The kit's booted world on level 0 of world 0, its five members up and named, the party at
// cell (22, 6), with the key commands watched.
struct KeyWorld {
    // The game must stay declared before the spy: members are built in this order, and the spy
    // takes a reference to the finished game.
    GroundGame game;
    Spy spy;
    // Menu choices, taken from the front, one for each menu shown. When none is left the menu
    // answers 0xFFFF, which the dispatcher treats as Esc.
    std::deque<std::uint16_t> answers;
    std::uint32_t reloaded = 0;

    explicit KeyWorld(kit::BootWorld world = boot()) : game(start(world)), spy(game, kWatched) {
        // The do-nothing stubs go in first for every watched name, and the two special ones then
        // replace theirs. The other way round the loop would wipe them out. Both special stubs
        // capture this object, so a KeyWorld must not be copied or moved once built.
        for (const char* name : kWatched)
            spy.effects[name] = [](walk::WalkCall&, Spy::Args) { return 0u; };
        spy.effects["present_menu"] = [this](walk::WalkCall&, Spy::Args) -> std::uint32_t {
            if (answers.empty()) return 0xFFFF;
            const std::uint16_t a = answers.front();
            answers.pop_front();
            return a;
        };
        spy.effects["try_reload"] = [this](walk::WalkCall&, Spy::Args) { return reloaded; };
    }

    static kit::BootWorld boot() {
        kit::BootWorld w = kit::boot_world();
        // 0x1F sets bits 0 to 4, one for each of the five members.
        w.party.byte(0, 0x1F);
        const char* names[] = {"Ann", "Bob", "Cy", "Dee", "Eve"};
        for (unsigned m = 0; m < 5; ++m) {
            for (std::size_t i = 0; names[m][i] != 0; ++i)
                w.party.member_byte(m, i, static_cast<std::uint8_t>(names[m][i]));
            w.party.member_byte(m, walk::kHits, 20);
        }
        return w;
    }
    static GroundGame start(const kit::BootWorld& world) {
        GroundGame game = kit::boot_game(world);
        EXPECT_TRUE(boot::game_init(game));
        EXPECT_TRUE(state::init_world(game, 0, 0));
        // The level is set to a value other than 0 before the area is entered, so the party
        // arrives on level 0 as from elsewhere.
        poke_ds_byte(game, walk::kLevel, 0xFF);
        walk::WalkCall call = walk::top_level(game);
        EXPECT_TRUE(walk::enter_area(call, 0, 0, 0));
        // The screen mode is set only after the boot steps, so they run in the mode the kit gave
        // the game. A test that needs another mode must set it after this.
        game.mode = kScreenMode;
        return game;
    }

    // The key as the main loop hands it over: waiting in the key byte.
    bool press(std::uint8_t key) {
        poke_ds_byte(game, state::kKeyByte, key);
        // Clearing here makes the log show one key press at a time. The result is true only when
        // the key asked to quit.
        spy.log.clear();
        return walk::dispatch_key(game, key, kNow, 0);
    }
    // The width is in bytes: 1, 2 or 4.
    std::uint32_t ds(std::uint16_t offset, unsigned width) const {
        return peek_ds(game, offset, width);
    }
};

// Setups of the cases.
void broken(GroundGame& g) {
    poke_ds_word(g, walk::kBrokenUp, 1);
}
void broken_aiming(GroundGame& g) {
    broken(g);
    poke_ds_byte(g, walk::kAimHeld, 1);
}
void orders(GroundGame& g) {
    broken(g);
    // Orders mode is set on top of a broken-up party, so these cases have both flags.
    poke_ds_byte(g, walk::kOrdersMode, 1);
}
void debug_on(GroundGame& g) {
    poke_ds_byte(g, 0x6C29, 1);
}
void headless(GroundGame& g) {
    g.mode = kModeHeadless;
}
void member0_down(GroundGame& g) {
    broken(g);
    // The split is raised to 20, equal to the hits each member starts with. Hits that do not
    // exceed the split count as down.
    state::party_poke_byte(g, walk::kMemberRecords + walk::kHitsSplit, 20);
}

TEST(DispatchKey, EachKeyRunsItsCommandUnderItsCondition) {
    struct Case {
        // setup runs on the booted game before the key and may be null, which leaves the party
        // grouped. answers feeds the menus, and log must match in full, so a command too many
        // fails as surely as one too few.
        const char* what;
        std::uint8_t key;
        void (*setup)(GroundGame&);
        std::vector<std::uint16_t> answers;
        Log log;
        bool quit = false;
    };
    // The last number is the entry the menu starts on, as the grenade test below shows with a 2.
    const std::string quit_menu = "present_menu 17843,12386,0,0";
    const std::string game_menu = "present_menu 17918,12386,0,0";
    // Several keys have a case in each mode, because the same key may act, do something else or be
    // ignored. T opens a grenade menu when broken up, throws while aiming and does nothing while
    // grouped. When quitting is chosen, no cursor_show follows the hidden pointer.
    const Case cases[] = {
        {"Esc asks whether to quit", kEsc, nullptr, {}, {"cursor_hide", quit_menu, "cursor_show"}},
        {"Esc, quit chosen", kEsc, nullptr, {0}, {"cursor_hide", quit_menu}, true},
        {"Esc while aiming leaves the aim",
         kEsc,
         broken_aiming,
         {},
         {"cursor_hide", "sync_leader_pos", "cursor_show"}},
        {"Esc in orders mode without a destination",
         kEsc,
         orders,
         {},
         {"cursor_hide", "party_order 0", "cursor_show"}},
        {"1 selects an up member",
         k1,
         broken,
         {},
         {"cursor_hide", "set_leader 0", "select_panel 10,193", "walker_panel 0,1", "redraw"}},
        {"2 selects member 1",
         k2,
         broken,
         {},
         {"cursor_hide", "set_leader 1", "select_panel 10,194", "walker_panel 0,1", "redraw"}},
        {"1 for a member who is down only redraws",
         k1,
         member0_down,
         {},
         {"cursor_hide", "redraw"}},
        {"1 while grouped", k1, nullptr, {}, {}},
        {"= swaps the hand", kEquals, broken, {}, {"cursor_hide", "walker_panel 0,1"}},
        {"keypad + swaps the hand", kPadPlus, broken, {}, {"cursor_hide", "walker_panel 0,1"}},
        {"= while grouped", kEquals, nullptr, {}, {}},
        {"Tab while grouped", kTab, nullptr, {}, {}},
        {"W with debug keys", kW, debug_on, {}, {"world_uwp"}},
        {"W without", kW, nullptr, {}, {}},
        {"R reloads", kR, nullptr, {}, {"cursor_hide", "try_reload 0"}},
        {"T chooses a grenade and aims",
         kT,
         broken,
         {1},
         {"present_menu 477,12386,0,0", "walker_set_pose 23636,12386", "redraw"}},
        {"T, the grenade menu left", kT, broken, {}, {"present_menu 477,12386,0,0"}},
        {"T while aiming throws", kT, broken_aiming, {}, {"sync_leader_pos", "party_fire 0"}},
        {"T while grouped", kT, nullptr, {}, {}},
        {"I shows the item menu",
         kI,
         nullptr,
         {},
         {"cursor_hide", "present_menu 17768,12386,0,0", "redraw"}},
        {"I in orders mode", kI, orders, {}, {}},
        {"O orders the party", kO, nullptr, {}, {"cursor_hide", "party_order 1"}},
        {"P breaks the party", kP, nullptr, {}, {"cursor_hide", "break_party", "redraw"}},
        {"P in orders mode", kP, orders, {}, {}},
        {"Enter aims",
         kEnter,
         broken,
         {},
         {"cursor_hide", "walker_set_pose 23636,12386", "redraw"}},
        {"F while aiming fires",
         kF,
         broken_aiming,
         {},
         {"cursor_hide", "sync_leader_pos", "party_fire 0"}},
        {"Enter while grouped", kEnter, nullptr, {}, {}},
        {"G, restore",
         kG,
         nullptr,
         {0},
         {"cursor_hide", game_menu, "world_event", "redraw", "cursor_show"}},
        {"G, quit", kG, nullptr, {1}, {"cursor_hide", game_menu}, true},
        {"G, left", kG, nullptr, {}, {"cursor_hide", game_menu, "cursor_show"}},
        {"L switches the light", kL, nullptr, {}, {"cursor_hide", "light_command"}},
        {"L without a screen", kL, headless, {}, {}},
        {"C converses", kC, nullptr, {}, {"cursor_hide", "converse", "redraw"}},
        {"C while broken up only hides the pointer", kC, broken, {}, {"cursor_hide"}},
        {"V, the vehicle", kV, nullptr, {}, {"cursor_hide", "vehicle_menu", "redraw"}},
        {"V in orders mode", kV, orders, {}, {}},
        {"F1", kF1, nullptr, {}, {"cursor_hide", "inventory_command 0", "cursor_show"}},
        {"F5", kF5, nullptr, {}, {"cursor_hide", "inventory_command 4", "cursor_show"}},
        {"F9 with debug keys", kF9, debug_on, {}, {"boost_member"}},
        {"F9 without", kF9, nullptr, {}, {}},
        {"F10 with debug keys", kF10, debug_on, {}, {"jump_to_world"}},
        {"F10 without", kF10, nullptr, {}, {}},
        {"Q with debug keys", kQ, debug_on, {}, {}},
        {"Q without", kQ, nullptr, {}, {}},
        {"a key without a command", kA, nullptr, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case keeps flags and records from one key out of the next.
        KeyWorld w;
        if (c.setup) c.setup(w.game);
        w.answers.assign(c.answers.begin(), c.answers.end());
        // Set to 1 so that a clearing shows. The inventory keys F1 and F5 put it to 0, and the
        // other keys must leave it as it is.
        poke_ds_byte(w.game, 0x0292, 1);
        // The debug status key has no effect but a line on the error stream. Capturing it for
        // every case also proves that the other keys print nothing.
        testing::internal::CaptureStderr();
        EXPECT_EQ(w.press(c.key), c.quit);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w.spy.log, c.log);
        // Only a quit leaves the key waiting; every other key is taken, so that the main loop
        // does not run it again on its next pass.
        EXPECT_EQ(w.ds(state::kKeyByte, 1), c.quit ? c.key : 0u);
        EXPECT_EQ(w.ds(0x0292, 1), c.key == kF1 || c.key == kF5 ? 0u : 1u);
        // setup is compared as a function pointer, so only the Q case that really switched the
        // debug keys on expects the line.
        const bool status = c.key == kQ && c.setup == debug_on;
        EXPECT_EQ(err, status ? "ground: the debug status screen is not shown\n" : "");
    }
}

TEST(DispatchKey, EscInOrdersModeCancelsTheDestinationFirst) {
    KeyWorld w;
    orders(w.game);
    // The word at 0x6B6A is the number of the selected walker, here 2, so the record changed below
    // must be that walker's.
    poke_ds_word(w.game, 0x6B6A, 2);
    const std::uint16_t rec = walker_rec(2);
    for (const std::uint16_t field : {walk::kWalkerDestX, walk::kWalkerDestY, walk::kWalkerPhase})
        poke_ds_word(w.game, at(rec, field), 7);
    w.press(kEsc);
    // The first Esc has a destination to cancel, so party_order is not called and orders mode goes
    // on. Only the second, with nothing left to cancel, leaves the mode.
    EXPECT_EQ(w.spy.log, (Log{"cursor_hide", "cursor_show"}));
    for (const std::uint16_t field : {walk::kWalkerDestX, walk::kWalkerDestY, walk::kWalkerPhase})
        EXPECT_EQ(w.ds(at(rec, field), 2), 0u);
    w.press(kEsc);
    EXPECT_EQ(w.spy.log, (Log{"cursor_hide", "party_order 0", "cursor_show"}));
}

TEST(DispatchKey, TheHandKeyFlipsOnlyTheSelectedWalkersHand) {
    KeyWorld w;
    broken(w.game);
    poke_ds_word(w.game, 0x6B6A, 3);
    // The hand is a 0 or 1 that each press turns over: 1 to 0 and back to 1. Walker 0 is checked
    // as well, because a dispatcher that ignored the selection would change that record.
    poke_ds_byte(w.game, at(walker_rec(3), walk::kWalkerHand), 1);
    w.press(kEquals);
    EXPECT_EQ(w.ds(at(walker_rec(3), walk::kWalkerHand), 1), 0u);
    w.press(kPadPlus);
    EXPECT_EQ(w.ds(at(walker_rec(3), walk::kWalkerHand), 1), 1u);
    EXPECT_EQ(w.ds(at(walker_rec(0), walk::kWalkerHand), 1), 0u);
}

// Enter aims at the walker's target when it stands on this level; F always fires the weapon in
// hand, Enter a built-in kind while the member has one left.
TEST(DispatchKey, FireKeysChooseTheWeaponAndEnterAimMode) {
    // builtin is the grenade kind readied in the walker's record, with 0 for the weapon in hand,
    // and count is how many of that kind the member has. Enter with kind 2 and a count of 1 keeps
    // the 2, while a count of 0 puts it back to 0; F puts it to 0 even with one left.
    struct Case {
        const char* what;
        std::uint8_t key;
        std::uint8_t builtin, count;
        bool orders;
        std::uint8_t target_level;  // the target NPC's level; the party is on level 0
        std::uint8_t builtin_after;
    };
    const Case cases[] = {
        {"Enter keeps a grenade that is left", kEnter, 2, 1, false, 0, 2},
        {"Enter drops a kind with none left", kEnter, 2, 0, false, 0, 0},
        {"F fires the hand weapon", kF, 2, 1, false, 0, 0},
        {"a target elsewhere is not aimed at", kEnter, 0, 0, false, 3, 0},
        {"orders mode sets the destination", kEnter, 0, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWorld w;
        c.orders ? orders(w.game) : broken(w.game);
        poke_ds_word(w.game, 0x6B6A, 1);
        const std::uint16_t rec = walker_rec(1);
        poke_ds_byte(w.game, at(rec, walk::kWalkerBuiltin), c.builtin);
        // The counts lie in the member's record from 0xC8, one byte for each kind, so kind 2 of
        // member 1 is at 0xCA of the second record.
        state::party_poke_byte(
            w.game, walk::kMemberRecords + walk::kMemberRecordBytes + 0xC8 + c.builtin, c.count);
        poke_ds_byte(w.game, at(rec, walk::kWalkerTarget), 4);
        // NPC records are 46 bytes long, and the target number 4 poked above picks this one, 184
        // bytes past the first.
        const std::uint16_t npc = 0x63F4 + 46 * 4;
        poke_ds_byte(w.game, at(npc, walk::kNpcLevel), c.target_level);
        poke_ds_word(w.game, at(npc, walk::kNpcX), 31);
        poke_ds_word(w.game, at(npc, walk::kNpcY), 17);
        // This is the walker's stored aim, used when the target is on another level. It differs
        // from the NPC's position so that the check on the cursor can tell the two sources apart.
        poke_ds_word(w.game, at(rec, walk::kWalkerAimX), 60);
        poke_ds_word(w.game, at(rec, walk::kWalkerAimY), 62);
        poke_ds_byte(w.game, walk::kLevel, 0);
        // A value other than 0, so that a facing that was saved differs from one that was not.
        poke_ds_word(w.game, walk::kFacing, 5);
        // Read before the press, because the press moves row and column to the aim and the old
        // position is what must be saved.
        const std::uint32_t row = w.ds(walk::kRow, 2);
        const std::uint32_t col = w.ds(walk::kCol, 2);

        w.press(c.key);
        EXPECT_EQ(w.spy.log, (Log{"cursor_hide", "walker_set_pose 23722,12386", "redraw"}));
        EXPECT_EQ(w.ds(at(rec, walk::kWalkerBuiltin), 1), c.builtin_after);
        EXPECT_EQ(w.ds(walk::kAimHeld, 1), 1u);
        EXPECT_EQ(w.ds(0x6D19, 4), kNow + 9);
        const bool on_level = c.target_level == 0;
        // The target at (31, 17) puts the cursor at (30, 16). When the target is on level 3, the
        // cursor takes the stored aim (60, 62) unchanged.
        EXPECT_EQ(w.ds(walk::kRow, 2), on_level ? 30u : 60u);
        EXPECT_EQ(w.ds(walk::kCol, 2), on_level ? 16u : 62u);
        // Row and column serve as both party position and aiming cursor, so the old position has
        // to be kept in the walker's record. Outside orders mode it goes to the walker's own
        // position along with the facing; in orders mode it becomes the destination and the facing
        // is left alone. The second value lies one word after the first in both pairs, hence kept
        // + 2.
        const std::uint16_t kept = c.orders ? walk::kWalkerDestX : walk::kWalkerX;
        EXPECT_EQ(w.ds(at(rec, kept), 2), row);
        EXPECT_EQ(w.ds(at(rec, static_cast<std::uint16_t>(kept + 2)), 2), col);
        EXPECT_EQ(w.ds(at(rec, walk::kWalkerFacing), 1), c.orders ? 0u : 5u);
    }
}

TEST(DispatchKey, TheGrenadeMenuStartsOnTheLastChoiceAndReadiesTheKind) {
    KeyWorld w;
    broken(w.game);
    // Byte 4 of the record remembers the menu entry chosen last, and the 2 comes back as the
    // menu's last argument.
    poke_ds_byte(w.game, at(walker_rec(0), 4), 2);
    w.answers = {0};
    w.press(kT);
    EXPECT_EQ(w.spy.log.front(), "present_menu 477,12386,0,2");
    EXPECT_EQ(w.ds(at(walker_rec(0), 4), 1), 0u);
    // The readied kind is the menu entry plus one, since 0 stands for the hand weapon: entry 0
    // readies kind 1.
    EXPECT_EQ(w.ds(at(walker_rec(0), walk::kWalkerBuiltin), 1), 1u);
    EXPECT_EQ(w.ds(walk::kAimHeld, 1), 1u);
    // Fired outside orders mode, the kind is used up.
    w.press(kT);
    EXPECT_EQ(w.spy.log, (Log{"sync_leader_pos", "party_fire 0"}));
    EXPECT_EQ(w.ds(at(walker_rec(0), walk::kWalkerBuiltin), 1), 0u);
}

TEST(DispatchKey, TheSoundSwitchFlipsAndShowsItsLabelAndMessage) {
    KeyWorld w;
    // Two tables of two far pointers each, four bytes apart and indexed by the new switch state:
    // labels at 0x00EA and 0x00EE, messages at 0x00F2 and 0x00F6. Distinct offsets show which
    // entry was used.
    for (std::uint16_t s = 0; s < 2; ++s) {
        state::poke_far_ptr(w.game, static_cast<std::uint16_t>(0x00EA + 4 * s),
                            {static_cast<std::uint16_t>(0x1100 + s), kDs});
        state::poke_far_ptr(w.game, static_cast<std::uint16_t>(0x00F2 + 4 * s),
                            {static_cast<std::uint16_t>(0x1200 + s), kDs});
    }
    poke_ds_byte(w.game, 0x6D0B, 0);
    // Starting from 0, the first press must give 1 and the second 0.
    for (const std::uint32_t s : {1u, 0u}) {
        w.answers = {2};
        w.press(kG);
        EXPECT_EQ(w.ds(0x6D0B, 1), s);
        // A far pointer read as four bytes has the segment in the upper half, so state 1 gives
        // 0x30621101. The message below has offset 0x1201, logged in decimal as 4609.
        EXPECT_EQ(w.ds(0x4606, 4), (std::uint32_t{kDs} << 16) | (0x1100 + s));
        EXPECT_EQ(w.spy.log,
                  (Log{"cursor_hide", "present_menu 17918,12386,0,0",
                       "show_message " + std::to_string(0x1200 + s) + ",12386", "cursor_show"}));
    }
}

TEST(DispatchKey, RestoreRunsTheWorldEventAndLeavesNoneBehind) {
    KeyWorld w;
    std::vector<std::uint32_t> events;
    // The event byte holds 20 only while world_event runs and is 0xFF again after the press, so it
    // has to be recorded from inside the stub. The log alone would not show it.
    w.spy.effects["world_event"] = [&](walk::WalkCall& call, Spy::Args) {
        events.push_back(peek_ds(call.game, walk::kEvent, 1));
        return 0u;
    };
    w.answers = {0};
    w.press(kG);
    EXPECT_EQ(events, (std::vector<std::uint32_t>{20}));
    EXPECT_EQ(w.ds(walk::kEvent, 1), 0xFFu);
}

// The reload line names the member by the 20-byte name field; without a screen it is not
// written, and the message flag is set in every case.
TEST(DispatchKey, TheReloadLineTellsWhatHappened) {
    kit::BootWorld world = KeyWorld::boot();
    const std::string long_name = "Bartholomew Longname-Smythe";  // 27 bytes
    // All 27 bytes are written, running past the 20-byte field. No zero ends the name within the
    // field, so the dispatcher has to stop by length, and the expected text is the first 20
    // characters.
    for (std::size_t i = 0; i < long_name.size(); ++i)
        world.party.member_byte(1, i, static_cast<std::uint8_t>(long_name[i]));
    // The answer of try_reload is looked at first: the reloaded case has an empty hand and still
    // reports a reload. When it answers 0, the item in hand decides which reason is given.
    struct Case {
        const char* what;
        std::uint32_t reloaded;
        std::uint8_t magazines;  // of the pistol in hand; 0xFF: nothing in hand
        std::uint8_t mode;
        const char* line;  // nullptr: none
    };
    const std::string name = long_name.substr(0, 20);
    const Case cases[] = {
        {"reloaded", 1, 0xFF, kScreenMode, " reloads"},
        {"loaded already", 0, 2, kScreenMode, ": nothing to reload, the chamber is loaded"},
        {"no magazine left", 0, 0, kScreenMode, ": no magazine"},
        {"empty hand", 0, 0xFF, kScreenMode, ": nothing to reload"},
        {"without a screen", 1, 0xFF, kModeHeadless, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWorld w(world);
        // The line goes to the log of the combat state, which is created here so that there is
        // somewhere to write. The headless case has it too, so an empty log there is due to the
        // mode alone.
        w.game.combat.emplace();
        w.game.mode = c.mode;
        w.reloaded = c.reloaded;
        poke_ds_word(w.game, 0x6B6A, 1);
        poke_ds_byte(w.game, at(walker_rec(1), walk::kWalkerHand), 1);
        // 0xFF skips the item, which leaves the hand empty. Any other count puts a pistol there:
        // item instance 9, whose first byte names definition 0 and whose second byte is the
        // magazine count. Cell 22 is the one that goes with hand 1, selected just above.
        if (c.magazines != 0xFF) {
            kit::ItemTable()
                .def(0, kit::ItemDef().name("Pistol").type(2).b39(0x20))
                .install(w.game);
            const std::uint16_t n = 9;
            state::party_poke_byte(w.game, commands_items::instance_place(n), 0);
            state::party_poke_byte(w.game, commands_items::instance_place(n) + 1, c.magazines);
            commands_items::set_cell_word(w.game, 1, 22, n);
        }
        // Cleared first, so that a 1 afterwards can only come from this key press.
        poke_ds_byte(w.game, 0x6D17, 0);
        w.press(kR);
        EXPECT_EQ(w.spy.log, (Log{"cursor_hide", "try_reload 1"}));
        const Log want = c.line ? Log{name + c.line} : Log{};
        EXPECT_EQ(w.game.combat->p1.log, want);
        EXPECT_EQ(w.ds(0x6D17, 1), 1u);
    }
}

TEST(DispatchKey, TheLightLineGoesToTheCombatLog) {
    KeyWorld w;
    // As in the reload test, the combat state must exist before the key is pressed. No member of
    // the booted party has a light, so the real command gives its refusal.
    w.game.combat.emplace();
    w.spy.effects.erase("light_command");  // the command itself
    poke_ds_byte(w.game, 0x6D17, 0);
    w.press(kL);
    EXPECT_EQ(w.game.combat->p1.log, (Log{"Nobody carries a light"}));
    EXPECT_EQ(w.ds(0x6D17, 1), 1u);
}

// The target cycle over a view whose corner is (10, 20) in half cells.
struct Cycle {
    // The world is built in place as the first member, so the stubs that point back to it stay
    // valid and the constructor below can poke its memory.
    KeyWorld w;
    state::FarPtr map;
    std::uint16_t cols = 0;

    Cycle() {
        broken(w.game);
        poke_ds_word(w.game, walk::kViewRow, 10);
        poke_ds_word(w.game, walk::kViewCol, 20);
        map = state::peek_far_ptr(w.game, walk::kMapPointer);
        cols = static_cast<std::uint16_t>(peek_ds(w.game, walk::kMapColumns, 2));
        // No NPC anywhere near the view.
        for (int r = -2; r < 10; ++r)
            for (int c = -2; c < 15; ++c) put(r, c, 0);
        aim_at(2, 3);
    }
    // Byte 2 of the cell at view row r, column c.
    void put(int r, int c, std::uint8_t v) {
        // The corner is in half cells, so halving 10 * cols + 20 gives the index of its cell, 5
        // rows down and 10 columns in. Rows and columns may be negative to reach cells just
        // outside the view. A cell takes three bytes, and the NPC is in the last.
        const int k = (10 * cols + 20) / 2 + r * cols + c;
        state::poke(w.game, map.segment, static_cast<std::uint16_t>(map.offset + 3 * k + 2), v, 1);
    }
    void aim_at(int r, int c) {
        poke_ds_byte(w.game, walk::kAimHeld, 1);
        // One cell is two half cells, so view cell (2, 3) puts the cursor at (14, 26).
        poke_ds_word(w.game, walk::kRow, static_cast<std::uint16_t>(10 + 2 * r));
        poke_ds_word(w.game, walk::kCol, static_cast<std::uint16_t>(20 + 2 * c));
    }
    std::pair<std::uint32_t, std::uint32_t> cursor() const {
        return {peek_ds(w.game, walk::kRow, 2), peek_ds(w.game, walk::kCol, 2)};
    }
    std::uint32_t target() const { return peek_ds(w.game, at(walker_rec(0), 5), 1); }
};

TEST(CycleTarget, FindsTheNextNpcOfTheViewAfterTheCursor) {
    // The byte holds the NPC number in its low six bits; the top two are flags. 0xC0 is therefore
    // an empty cell, and 0xC7 is NPC 7.
    struct Npc {
        int r, c;
        std::uint8_t byte;
    };
    struct Case {
        const char* what;
        std::vector<Npc> npcs;
        std::pair<std::uint32_t, std::uint32_t> cursor;  // half cells; (14, 26) is the start
        std::uint32_t target;
    };
    // The search goes right from the cell after the cursor, then row by row, and wraps from the
    // last row to the first. An NPC in view cell (2, 9) is found at row 10 + 4 and column 20 + 18,
    // which is (14, 38). The cursor's own cell comes last, so a lone NPC there is still taken as
    // the target. When nothing is found, the cursor stays where it was.
    const Case cases[] = {
        {"later in the row", {{2, 9, 5}, {2, 11, 6}}, {14, 38}, 5},
        {"the flag bits are not an NPC", {{2, 5, 0xC0}, {4, 0, 0xC7}}, {18, 20}, 7},
        {"after the last column the next row", {{3, 0, 8}}, {16, 20}, 8},
        {"after the last row back to the top", {{0, 1, 9}, {1, 4, 3}}, {10, 22}, 9},
        {"before the cursor, found after the wrap", {{2, 1, 4}}, {14, 22}, 4},
        {"the cursor's own cell is tested last", {{2, 3, 12}}, {14, 26}, 12},
        {"outside the 7 x 12 view nothing is found",
         {{2, 12, 1}, {7, 0, 2}, {-1, 3, 3}},
         {14, 26},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cycle t;
        for (const Npc& n : c.npcs) t.put(n.r, n.c, n.byte);
        // Called directly and not through a key, so the log has just what the search itself runs.
        // A search without a find must not redraw, and in both outcomes aim mode stays on.
        walk::cycle_target(t.w.game, kNow);
        EXPECT_EQ(t.cursor(), c.cursor);
        EXPECT_EQ(t.target(), c.target);
        EXPECT_EQ(t.w.spy.log, c.target != 0 ? Log{"redraw"} : Log{});
        EXPECT_EQ(peek_ds(t.w.game, walk::kAimHeld, 1), 1u);
    }
}

// Outside aim mode the cursor starts on the walker's aim; a walker that stands away from the
// party position takes that position as its destination.
TEST(CycleTarget, EntersAimModeFromTheWalkersAim) {
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away);
        Cycle t;
        // Undoes the aim mode that the Cycle constructor switched on.
        poke_ds_byte(t.w.game, walk::kAimHeld, 0);
        const std::uint16_t rec = walker_rec(0);
        poke_ds_word(t.w.game, walk::kRow, 50);
        poke_ds_word(t.w.game, walk::kCol, 30);
        // The party position is (50, 30). With 52 the walker stands elsewhere and must get that
        // position as destination; with 50 it is already there and the destination stays 0.
        poke_ds_word(t.w.game, at(rec, walk::kWalkerX), away ? 52 : 50);
        poke_ds_word(t.w.game, at(rec, walk::kWalkerY), 30);
        poke_ds_word(t.w.game, at(rec, walk::kWalkerAimX), 12);  // view cell (1, 0)
        poke_ds_word(t.w.game, at(rec, walk::kWalkerAimY), 20);
        // The search starts from the stored aim in view cell (1, 0), so this NPC two columns on is
        // found at (12, 24). A search from the party position would not begin in that row.
        t.put(1, 2, 6);
        t.w.press(kTab);
        EXPECT_EQ(t.w.spy.log, (Log{"walker_set_pose 23636,12386", "redraw"}));
        EXPECT_EQ(t.cursor(), (std::pair<std::uint32_t, std::uint32_t>{12, 24}));
        EXPECT_EQ(t.target(), 6u);
        EXPECT_EQ(peek_ds(t.w.game, 0x6D19, 4), kNow + 9);
        EXPECT_EQ(peek_ds(t.w.game, at(rec, walk::kWalkerDestX), 2), away ? 50u : 0u);
        EXPECT_EQ(peek_ds(t.w.game, at(rec, walk::kWalkerDestY), 2), away ? 30u : 0u);
        EXPECT_EQ(peek_ds(t.w.game, state::kKeyByte, 1), 0u);
    }
}

// An agent host that wants decisions and asks to stop at the second loop top.
class DecidingHost : public kit::FakeHost {
public:
    DecidingHost() { decisions = true; }
    // The first question is answered no and later ones yes, so the loop gets one full pass and
    // then ends instead of running for ever.
    bool stop_requested() override { return ++asked > 1; }
    int asked = 0;
};

// A Tab while the party walks together is taken, so the next pass offers the ground commands
// again instead of running Tab once more.
TEST(DispatchKey, DecisionsResumeAfterAGroupedTab) {
    kit::BootWorld world = KeyWorld::boot();
    // 0xFF is the value for no event, the same one the restore test finds afterwards, so no world
    // event comes between the key and the decision.
    world.ds.byte(walk::kEvent, 0xFF);
    GroundGame game = KeyWorld::start(world);
    // KeyWorld::start leaves the game in screen mode, so the headless mode has to be set after it.
    game.mode = kModeHeadless;
    auto host = std::make_unique<DecidingHost>();
    host->events.push_back(engine::input::Key{0x100 + kA});
    // Taken before the pointer is moved into the game. The object itself does not move, so the
    // reference stays good while the game owns the host.
    DecidingHost& h = *host;
    game.host = std::move(host);
    // The party has not been broken up, so Tab has no command to run. It must still be cleared
    // from the key byte: left there, it would be handled again on the next pass and no decision
    // would be offered.
    poke_ds_byte(game, state::kKeyByte, kTab);
    game.loop.initialized = true;
    game.resume_phase = 3;
    state::run_main_loop(game, true);
    // Something was presented to the host, so the loop got past the Tab before the stop request
    // ended it.
    EXPECT_FALSE(h.presented.empty());
    EXPECT_EQ(peek_ds(game, state::kKeyByte, 1), 0u);
}

}  // namespace

}  // namespace walk_dispatch_test
