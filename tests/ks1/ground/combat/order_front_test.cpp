/*
 * Checks what the keyboard, the host's commands and the pointer do to a ground fight, by comparing
 * state before and after. Keys go straight into round::combat_key, whose return value says whether
 * the key was taken. Commands are queued on the fake host and reach the same state through
 * round::tick. Hover tests call the order functions directly or send hover commands, then read the
 * preview text and the graded path. The results are read from the open menu, the log, the turn
 * records and raw walker bytes, so a change to one of those layouts shows up here.
 */
#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/ground_command.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/dispatch.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace {

using namespace ks1;
using round::Cell;
using round::Unit;
using squad::GroundCommand;
using namespace order_test;

// combat_key gets the scan code as an argument, while the character word is left in last_key, so
// it has to be stored before the call. Tab and Shift+Tab, for instance, share scan 15 and differ
// by the word 0x10F alone.
bool key(GroundGame& game, std::uint8_t scan, std::uint16_t word = 0) {
    game.last_key = word;
    return round::combat_key(game, scan);
}

// The commands go through the host's queue and the combat tick, as a loop pass hands them on.
void send(GroundGame& game, std::vector<std::any> commands) {
    // The downcast is unchecked, so the game must have been built with the kit's FakeHost.
    auto& host = static_cast<kit::FakeHost&>(*game.host);
    // The vector was taken by value, so its elements can be moved out. They are queued in list
    // order, and a later command sees what an earlier one did.
    for (std::any& c : commands) host.commands.push_back(std::move(c));
    // The squad is synced after the queue is filled and handed to a single tick. An empty list
    // therefore runs one plain tick, which the stored-key test relies on.
    round::tick(game, squad::sync_squad(game));
}

// Four things are pending at once, and a press must undo one of them and leave the rest: the menu,
// then rapid fire, then the readied grenade, then the walker's own order. Changing that order
// would make a press cancel something the player did not expect.
TEST(CombatKeys, EscapeClosesOneThingAPress) {
    kit::FightBuilder f = fight(true);
    f.walker(0, 10, 5, {2, 2}, 1);
    GroundGame game = f.game();
    game.combat->orders.menu = orders::execute(game, Cell{10, 8});
    // An engaged optional holding an empty list already counts as rapid fire in progress; what
    // matters is that it has a value, not how many entries it has.
    game.combat->fire.rapid = std::vector<std::uint8_t>{};
    EXPECT_TRUE(key(game, 1));
    EXPECT_FALSE(game.combat->orders.menu);
    // The press that closed the menu must not have reached the rapid fire underneath it.
    EXPECT_TRUE(game.combat->fire.rapid);
    EXPECT_TRUE(key(game, 1));
    EXPECT_FALSE(game.combat->fire.rapid);
    EXPECT_EQ(last_log(game), "rapid fire cancelled");
    EXPECT_TRUE(key(game, 1));
    EXPECT_EQ(ds(game, kWalkers + 3), 0u);
    EXPECT_EQ(last_log(game), "grenade put away");
    EXPECT_TRUE(key(game, 1));
    EXPECT_EQ(ds(game, kWalkers + 22), 0u);
    EXPECT_EQ(last_log(game), "Ada holds here");
    // With nothing left to undo the key is refused, so the caller may use Escape for something
    // else.
    EXPECT_FALSE(key(game, 1));
    // Four presses were taken but three lines logged: closing the menu is silent.
    EXPECT_EQ(game.combat->p1.log.size(), 3u);

    // A party that is together has nothing of this kind to cancel, and combat_key must also cope
    // with a game whose combat state has been reset.
    GroundGame together = fight(false).game();
    EXPECT_FALSE(key(together, 1));
    together.combat.reset();
    EXPECT_FALSE(key(together, 1));
}

TEST(CombatKeys, TabCyclesTargetsInViewThenMembers) {
    // Ada acts from (10, 5). NPC 3 is five cells away and NPC 4 fifteen, so the candidates in
    // order are 1, 2, 3: nearest first, and by number at equal distance.
    kit::FightBuilder f = fight(true);
    f.npc({.n = 1, .row = 7, .col = 5})      // 3 cells
        .npc({.n = 2, .row = 10, .col = 8})  // 3 cells, behind NPC 1 by number
        .npc({.n = 3, .row = 10, .col = 10})
        .npc({.n = 4, .row = 10, .col = 20});  // out of view
    GroundGame game = f.game();
    const auto target = [&] { return ds(game, kWalkers + 5); };
    // The fourth press wraps from the last candidate to the first.
    for (const std::uint32_t want : {1u, 2u, 3u, 1u}) {
        EXPECT_TRUE(key(game, 15));
        EXPECT_EQ(target(), want);
    }
    EXPECT_EQ(last_log(game), "Ada targets NPC 1");
    // Going back from NPC 1 wraps to NPC 3, the other end of the list.
    EXPECT_TRUE(key(game, 15, 0x10F));
    EXPECT_EQ(target(), 3u);
    EXPECT_TRUE(key(game, 15, 0x10F));
    EXPECT_EQ(target(), 2u);
    // The target dies (its level byte set off every level, as the death routine leaves it):
    // its walker still names it (nothing clears the byte), and Tab, finding it no candidate any
    // more, takes the first one.
    state::poke_ds_byte(game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + 46 * 2 + 2), 20);
    // Records lie 46 bytes apart, so the offset 46 * 2 + 2 hits the level byte of NPC 2. This
    // assertion proves the poke took effect before the test relies on it.
    ASSERT_FALSE(orders::npc_on_map(game, 2));
    EXPECT_EQ(target(), 2u);
    EXPECT_TRUE(key(game, 15));
    // Candidates 1 and 3 remain. Going on from the old place would give 3, so 1 shows that the
    // cycle started afresh.
    EXPECT_EQ(target(), 1u);

    // With the party together there is no walker to aim, and the same keys change the acting
    // member instead.
    GroundGame together = fight(false).game();
    EXPECT_TRUE(key(together, 15));
    EXPECT_EQ(round::acting_slot(together), 1);
    EXPECT_TRUE(key(together, 15, 0x10F));
    EXPECT_EQ(round::acting_slot(together), 0);
}

TEST(CombatKeys, EnterRunsTheDefaultOfTheHoveredTarget) {
    {
        SCOPED_TRACE("a grey default logs its label and reason");
        // No magazines and no rounds: the empty weapon makes Reload the default, and the lack of a
        // magazine makes that entry grey. Enter still counts as taken, since it has answered with
        // a reason.
        kit::FightBuilder f = fight(false, kRifle, 0, 0);
        f.npc({.n = 1, .row = 10, .col = 10});
        GroundGame game = f.game();
        game.combat->orders.hovered = npc(1);
        EXPECT_TRUE(key(game, 28));
        EXPECT_EQ(last_log(game), "Reload: no magazine");
    }
    {
        SCOPED_TRACE("an open default is carried out");
        kit::FightBuilder f = fight(false);
        f.npc({.n = 1, .row = 10, .col = 10});
        GroundGame game = f.game();
        // The fight is opened first, so that the default attack is carried out within an encounter
        // and marks the NPC as engaged.
        open(game);
        game.combat->orders.hovered = npc(1);
        EXPECT_TRUE(key(game, 28));
        EXPECT_TRUE(game.combat->p1.npcs.at(1).engaged);
    }
    {
        SCOPED_TRACE("nothing hovered: as F");
        GroundGame game = fight(true).game();
        EXPECT_TRUE(key(game, 28));
        EXPECT_EQ(last_log(game), "no target: press Tab");
        // The sequence number goes up even though the shot was refused, and the F key below raises
        // it again.
        EXPECT_EQ(game.combat->p1.fx.seq, 1u);
        EXPECT_TRUE(key(game, 33));
        EXPECT_EQ(game.combat->p1.fx.seq, 2u);
        GroundGame together = fight(false).game();
        // Together, outside a fight and with nothing hovered, neither key has a use here, so both
        // are handed back.
        EXPECT_FALSE(key(together, 28));
        EXPECT_FALSE(key(together, 33));
    }
}

TEST(CombatKeys, KeysOfABrokenUpParty) {
    // The field used is the expected return value of combat_key, and log is the last line logged,
    // an empty string standing for no line at all.
    struct Case {
        std::uint8_t scan;
        std::uint16_t word;
        bool apart;
        bool used;
        std::string log;
    };
    // Most scans appear as a pair, apart and together, because breaking up is what turns them into
    // order keys. Scan 16 is taken even with the party together, and answers that this weapon has
    // no autofire.
    const Case cases[] = {
        {3, 0, true, true, ""},  // digit 2 selects Bo
        {3, 0, false, false, ""},
        {32, 0, true, true, "Hide: not yet"},
        {32, 0, false, false, ""},
        {35, 0, true, true, "Ada holds here"},
        {35, 0, false, false, ""},
        {13, 0, false, false, ""},
        {14, 0, false, false, ""},
        {19, 0, false, false, ""},
        {19, 0, true, true, "Ada reloads (20 rounds, 2 magazines left)"},
        {16, 0, false, true, "no autofire"},
        {30, 0, true, false, ""},  // A: not an order key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.scan} << (c.apart ? " apart" : " together"));
        // A new game for each case keeps the log of one key from being mistaken for that of the
        // next.
        GroundGame game = fight(c.apart).game();
        EXPECT_EQ(key(game, c.scan, c.word), c.used);
        EXPECT_EQ(last_log(game), c.log);
        // Selecting a member logs nothing, so its effect has to be read from the acting slot.
        if (c.scan == 3 && c.apart) {
            EXPECT_EQ(round::acting_slot(game), 1);
        }
    }
    GroundGame game = fight(true).game();
    // The scan is the same 35 that logs the plain hold in the table, so the word alone must choose
    // between the two holds.
    EXPECT_TRUE(key(game, 35, 0x48));  // Shift+H: the walking hold, not hold here
    EXPECT_NE(last_log(game), "Ada holds here");
}

TEST(HostCommands, MenuCommands) {
    kit::FightBuilder f = fight(true);
    f.npc({.n = 1, .row = 10, .col = 10, .attitude = 2});
    GroundGame game = f.game();
    // The NPC is neutral, which puts Converse at the top of its menu.
    send(game, {GroundCommand::aimed(squad::kCommandOpenMenu, npc(1))});
    ASSERT_TRUE(game.combat->orders.menu);
    EXPECT_EQ(game.combat->orders.menu->target, npc(1));
    // Opening a menu raises the message flag, as a changed preview does.
    EXPECT_EQ(ds(game, kMessageFlag), 1u);
    // Entry 0 is "Converse", grey while the party is apart.
    send(game, {GroundCommand::choose(0)});
    // Choosing a grey entry closes the menu too, and the refusal goes to the log as label and
    // reason.
    EXPECT_FALSE(game.combat->orders.menu);
    EXPECT_EQ(last_log(game), "Converse: regroup to talk");
    // Both commands run in one tick, the menu opening first. Index 99 lies past the last entry:
    // the menu closes, nothing is carried out and the log keeps its single line.
    send(game, {GroundCommand::aimed(squad::kCommandOpenMenu, npc(1)), GroundCommand::choose(99)});
    EXPECT_FALSE(game.combat->orders.menu);
    EXPECT_EQ(game.combat->p1.log.size(), 1u);
    send(game, {GroundCommand::aimed(squad::kCommandOpenMenu, npc(1)),
                GroundCommand::of(squad::kCommandCloseMenu)});
    EXPECT_FALSE(game.combat->orders.menu);
    send(game, {GroundCommand::select(1)});
    EXPECT_EQ(round::acting_slot(game), 1);
    EXPECT_EQ(game.combat->p1.fx.seq, 2u);  // the two entry commands started new actions
}

// A click carries an action number and a target. The table covers refusals, whose texts tell the
// cases apart, and the part after it covers clicks that do something.
TEST(HostCommands, ClickActions) {
    struct Case {
        std::uint8_t action;
        orders::Target target;
        std::string log;
    };
    // Action 1 declines the neutral NPC 2 (attitude 2) and the police NPC 3 (attitude 1) before
    // any fire check. NPC 4 has no attitude set, so it gets as far as the view check and fails
    // there. Action 3 on a bare cell logs nothing.
    const Case cases[] = {
        {1, npc(2), "Neutral: right-click for the menu"},
        {1, npc(3), "Police: right-click for the menu"},
        {1, npc(4), "target outside the screen: cannot fire"},
        {5, Cell{1, 1}, "Give: not yet"},
        {2, Cell{1, 1}, "nothing there"},
        {3, npc(2), "regroup to talk"},
        {3, Cell{1, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        kit::FightBuilder f = fight(true);
        f.npc({.n = 2, .row = 10, .col = 10, .attitude = 2})
            .npc({.n = 3, .row = 10, .col = 9, .attitude = 1})
            .npc({.n = 4, .row = 10, .col = 20});
        GroundGame game = f.game();
        send(game, {GroundCommand::click(c.action, c.target)});
        EXPECT_EQ(last_log(game), c.log);
    }
    // The weapon is empty and two magazines are carried, so a click to fire reloads first and
    // leaves one.
    kit::FightBuilder f = fight(true, kRifle, 2, 0);
    f.npc({.n = 1, .row = 10, .col = 10});
    GroundGame game = f.game();
    game.combat->p1.npcs[1].skills = {{"Tactics", 0}};
    send(game, {GroundCommand::click(1, npc(1))});
    // The line is searched for instead of being read as the last one, because the tick that
    // reloads also opens the fight and may log more after it.
    const std::vector<std::string>& log = game.combat->p1.log;
    EXPECT_NE(std::ranges::find(log, "Ada reloads (20 rounds, 1 magazine left)"), log.end());
    // The same tick goes on: NPC 1 sees the party and the fight opens; the party goes first.
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_TRUE(round::combat_key(game, 0x39));
    // Action 0 on a free cell moves the acting member. Ada goes from (10, 5) to (10, 6) within
    // this one tick.
    send(game, {GroundCommand::click(0, Cell{10, 6})});
    EXPECT_EQ(round::member_cell(game, 0), (Cell{10, 6}));
}

// The actions of the turn prompt travel through the same queue as the commands above and must give
// the same results: menus open and close, members are selected, turns end.
TEST(HostCommands, TurnActionsAndStoredKeys) {
    namespace a = turns::action;
    kit::FightBuilder f = fight(false);
    f.npc({.n = 1, .row = 10, .col = 6, .attitude = 2});
    GroundGame game = f.game();
    open(game);
    // Talking does not start here: the order leaves key 46 in the key byte for the dispatcher and
    // marks the member's action for this turn as taken.
    send(game, {turns::TurnAction{a::Command{turns::Verb::Converse, npc(1)}}});
    EXPECT_EQ(ds(game, state::kKeyByte), 46u);
    EXPECT_TRUE(game.combat->p1.turns[0].attacked);
    // No dispatcher runs in this test, so the byte is cleared by hand; otherwise the key would
    // still be pending in the steps that follow.
    state::poke_ds_byte(game, state::kKeyByte, 0);

    send(game, {turns::TurnAction{a::OpenMenu{Cell{10, 8}}}});
    EXPECT_TRUE(game.combat->orders.menu);
    send(game, {turns::TurnAction{a::CloseMenu{}}});
    EXPECT_FALSE(game.combat->orders.menu);
    // From here on Bo is the acting member, so Continue and EndTurn apply to turn record 1.
    send(game, {turns::TurnAction{a::SelectMember{1}}});
    EXPECT_EQ(round::acting_slot(game), 1);
    send(game, {turns::TurnAction{a::Continue{}}});
    // The empty check has to come first, because back() on an empty vector is undefined.
    EXPECT_TRUE(game.combat->p1.log.empty() ||
                game.combat->p1.log.back() != "Bo continues");  // Bo has no standing orders
    // Continue without standing orders must leave the turn open, or the player would lose it.
    EXPECT_FALSE(game.combat->p1.turns[1].done);
    // Ending the turn is checked twice: by the flag in the record and by a line found somewhere in
    // the log, not necessarily at its end.
    send(game, {turns::TurnAction{a::EndTurn{}}});
    EXPECT_TRUE(game.combat->p1.turns[1].done);
    // The fight step goes on after the turn: the NPC's own line follows.
    EXPECT_NE(std::ranges::find(game.combat->p1.log, "Bo: turn over"), game.combat->p1.log.end());
}

// The path leaves out the actor's own cell and ends on the hovered one. Its grades are 0 for a
// square within reach, 1 for one that needs a run, 2 for one left to a later round and 3 for a
// cell with no path.
TEST(HoverPreview, CellPaths) {
    using Path = std::vector<std::pair<Cell, std::uint8_t>>;
    struct Case {
        std::string name;
        bool fight;
        round::Turn turn;
        Cell cell;
        std::string text;
        std::vector<std::uint8_t> grades;
    };
    // With mp 4 and evading, the three squares to (10, 8) get grades 0, 0, 2: two fit into this
    // round and the third falls into the next, hence the text "2 rounds".
    round::Turn evading;
    evading.moved = true;
    evading.evade = true;
    evading.mp = 4;
    round::Turn done;
    done.done = true;
    // From (10, 5) to (10, 17) is 12 squares: ten are walked with grade 0 and the last two have
    // grade 1, which turns the whole move into a run with its penalties. A member who has acted
    // still gets a path drawn, but the text gives the refusal.
    const Case cases[] = {
        {"outside a fight", false, {}, {10, 8}, "3 squares", {0, 0, 0}},
        {"a walk", true, {}, {10, 8}, "Walk 3 squares", {0, 0, 0}},
        {"evading after a move", true, evading, {10, 8}, "2 rounds", {0, 0, 2}},
        {"a run",
         true,
         {},
         {10, 17},
         "Run 12 squares: -2 to be hit, -2 to your shots",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"has acted", true, done, {10, 6}, "Ada: has acted", {0}},
        {"its own cell", true, {}, {10, 5}, "", {}},
        {"one square", false, {}, {9, 6}, "1 square", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundGame game = fight(false).game();
        if (c.fight) open(game);
        // The record is written after the fight is opened, so the case's values are the ones the
        // preview reads.
        game.combat->p1.turns[0] = c.turn;
        orders::hover_target(game, c.cell);
        EXPECT_EQ(game.combat->orders.hover, c.text);
        std::vector<std::uint8_t> grades;
        for (const auto& [cell, grade] : game.combat->orders.path) grades.push_back(grade);
        EXPECT_EQ(grades, c.grades);
        // Hovering the actor's own cell gives an empty path, on which back() must not be called.
        if (!c.grades.empty()) {
            EXPECT_EQ(game.combat->orders.path.back().first, c.cell);
        }
        // The target is recorded even where there is no path or text to show.
        EXPECT_EQ(game.combat->orders.target, std::optional<orders::Target>(c.cell));
    }
    {
        SCOPED_TRACE("no path next to the actor, then a building's name");
        kit::FightBuilder f = fight(false);
        f.cell(10, 6, 0, 50).cell(10, 8, 0, 9);  // 50: closed to walkers and the party
        GroundGame game = f.game();
        orders::hover_target(game, Cell{10, 6});
        EXPECT_EQ(game.combat->orders.hover, "no path");
        // An unreachable cell is still drawn, as a path of one entry with grade 3.
        EXPECT_EQ(game.combat->orders.path, (Path{{{10, 6}, 3}}));
        // (10, 6) is closed, yet the distance stays at three squares: a diagonal step counts as
        // one, so (9, 6), (9, 7), (10, 8) goes round it.
        orders::hover_target(game, Cell{10, 8});
        EXPECT_EQ(game.combat->orders.hover, "Skyfarers' Dide Zarezav: 3 squares");
    }
}

TEST(HoverPreview, UnitsAndTheMessageFlag) {
    kit::FightBuilder f = fight(false);
    f.member({.slot = 2, .name = "Cy", .hits = 0}).npc({.n = 1, .row = 10, .col = 10});
    GroundGame game = f.game();
    open(game);
    game.combat->p1.turns[1].done = true;
    struct Case {
        std::optional<orders::Target> target;
        std::string text;
    };
    // The same member reads differently by target: Bo on the map shows that he has acted, while
    // his portrait gives the bare name. The empty target comes last, so it has a text to clear.
    const Case cases[] = {
        {Unit{Unit::Kind::Skyfarer, 0}, "Ada"},
        {Unit{Unit::Kind::Skyfarer, 1}, "Bo: has acted"},
        {Unit{Unit::Kind::Skyfarer, 2}, "Cy: down"},
        {orders::target::Portrait{1}, "Bo"},
        {orders::target::Object{2}, "Take"},
        {npc(1), orders::target_label(game, 0, 1)},
        {std::nullopt, ""},
    };
    for (const Case& c : cases) {
        orders::hover_target(game, c.target);
        EXPECT_EQ(game.combat->orders.hover, c.text);
        // Paths belong to cells; hovering a unit, portrait or object must leave none behind.
        EXPECT_TRUE(game.combat->orders.path.empty());
    }
    orders::hover_target(game, Unit{Unit::Kind::Skyfarer, 0});
    // The flag is cleared by hand to see who raises it again. Hovering the same target leaves it
    // at 0, and a target with a new text sets it to 1, so an idle pointer causes no redraws.
    state::poke_ds_byte(game, kMessageFlag, 0);
    orders::hover_target(game, Unit{Unit::Kind::Skyfarer, 0});
    EXPECT_EQ(ds(game, kMessageFlag), 0u);
    orders::hover_target(game, orders::target::Portrait{1});
    EXPECT_EQ(ds(game, kMessageFlag), 1u);

    // While a menu is open the preview stays; the hovered target follows the pointer.
    game.combat->orders.menu = orders::execute(game, npc(1));
    // The text must stay at the portrait's "Bo" while hovered already names the object, which is
    // what the preview falls back on after the menu closes.
    orders::hover_target(game, orders::target::Object{2});
    EXPECT_EQ(game.combat->orders.hover, "Bo");
    EXPECT_EQ(game.combat->orders.hovered,
              std::optional<orders::Target>(orders::target::Object{2}));
}

// The preview frozen while a menu is open follows the hovered target again once the menu
// closes, however it closes; an entry's refusal then replaces it, as a logged text does.
TEST(HoverPreview, AClosedMenuHandsThePreviewToTheHoveredTarget) {
    kit::FightBuilder f = fight(true);
    f.npc({.n = 1, .row = 10, .col = 10, .attitude = 2});
    struct Case {
        std::optional<orders::Target> hovered;  // while the menu is open
        GroundCommand closing;
        std::string hover;
    };
    // Closing with nothing hovered clears the text, and an index past the end behaves like a plain
    // close. With an object hovered its label appears at once, without another pointer move.
    const Case cases[] = {
        {std::nullopt, GroundCommand::of(squad::kCommandCloseMenu), ""},
        {std::nullopt, GroundCommand::choose(99), ""},
        {orders::target::Object{2}, GroundCommand::of(squad::kCommandCloseMenu), "Take"},
        // Entry 0, "Converse", is grey while the party is apart.
        {std::nullopt, GroundCommand::choose(0), "Converse: regroup to talk"},
    };
    for (const Case& c : cases) {
        GroundGame game = f.game();
        // All three run in one tick, in this order. The last hover arrives with the menu open, so
        // it changes the target but not the text, which the check on the NPC's label confirms.
        send(game, {GroundCommand::aimed(squad::kCommandHover, npc(1)),
                    GroundCommand::aimed(squad::kCommandOpenMenu, npc(1)),
                    GroundCommand::aimed(squad::kCommandHover, c.hovered)});
        ASSERT_TRUE(game.combat->orders.menu);
        EXPECT_EQ(game.combat->orders.hover, orders::target_label(game, 0, 1));
        send(game, {c.closing});
        EXPECT_FALSE(game.combat->orders.menu);
        EXPECT_EQ(game.combat->orders.hover, c.hover) << c.hover;
    }
}

// The outline is the square ring of cells at distance blast / 15 - 1. Blast 30 gives distance 1,
// blast 150 gives 9, and blast 15 gives 0, where there is no ring to draw.
TEST(HoverPreview, BlastOutlines) {
    struct Case {
        std::string name;
        std::uint8_t readied;  // walker byte +3: a grenade kind
        std::uint8_t weapon;
        Cell cell;
        std::size_t cells;
    };
    // At (0, 0) five of the eight neighbours fall off the map and are left out, so three remain.
    const Case cases[] = {
        {"a grenade, blast 30: the eight neighbours", 1, kRifle, {10, 8}, 8},
        {"a grenade at the map's corner", 1, kRifle, {0, 0}, 3},
        {"a gun with blast 15 outlines nothing", 0, 15, {10, 8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FightBuilder f = fight(true, c.weapon);
        f.walker(0, 10, 5, {}, c.readied);
        GroundGame game = f.game();
        const auto outline = orders::blast_outline(game, c.cell);
        EXPECT_EQ(outline.size(), c.cells);
        for (const auto& [cell, grade] : outline) {
            // Grade 4 marks blast cells, apart from the grades 0 to 3 of a walking path.
            EXPECT_EQ(grade, 4);
            EXPECT_EQ(round::distance(cell, c.cell), 1);
        }
        // With a grenade readied, hovering shows the throw: the outline takes the place of the
        // path and the throw preview that of the move text.
        if (c.readied != 0) {
            orders::hover_target(game, c.cell);
            EXPECT_EQ(game.combat->orders.path, outline);
            EXPECT_EQ(game.combat->orders.hover, fire::throw_preview(game, 0, c.cell));
        }
    }
    kit::FightBuilder f = fight(true, 17);  // a launcher, blast 150: ten squares
    GroundGame game = f.game();
    const auto outline = orders::blast_outline(game, Cell{20, 20});
    ASSERT_FALSE(outline.empty());
    // Cells come row by row, so the first is the top left corner, 20 - 9 = 11 both ways. A ring at
    // distance 9 has 8 * 9 = 72 cells, all on the map here.
    EXPECT_EQ(outline.front().first, (Cell{11, 11}));
    EXPECT_EQ(outline.size(), 8u * 9u);
}

}  // namespace

namespace {

// An order that reuses a 1990 command stores its key once; no order or round key takes it, so
// the key dispatcher runs it and clears the byte, and the combat-turn prompt is offered again.
TEST(HostCommands, StoredKeysReachTheDispatcherOnce) {
    struct Case {
        orders::Op op;
        orders::Target target;
        std::uint8_t key;
    };
    const Case cases[] = {
        {orders::Op::of(orders::OpKind::Party), Cell{}, 25},
        {orders::Op::of(orders::OpKind::Vehicle), Cell{}, 47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.key});
        kit::FightBuilder f = fight(false);
        f.npc({.n = 1, .row = 10, .col = 6, .attitude = 2});
        GroundGame game = f.game();
        open(game);
        send(game, {GroundCommand::run_op(c.op, c.target)});
        // The rest of the case depends on the stored key, so the test stops here if it is not
        // there.
        ASSERT_EQ(ds(game, state::kKeyByte), c.key);
        // Refusing the key matters: if combat_key took it, the dispatcher would not get to run the
        // command.
        EXPECT_FALSE(round::combat_key(game, c.key));
        // Called by hand in the place of the game loop. Clearing the byte is part of its work, and
        // the next check depends on that.
        walk::dispatch_key(game, c.key, 0, 0);
        EXPECT_EQ(ds(game, state::kKeyByte), 0u);
        // A tick with no commands must not store the key a second time.
        send(game, {});
        EXPECT_EQ(ds(game, state::kKeyByte), 0u);
        EXPECT_TRUE(turns::offer_combat_turn(game));
    }
    // The other stored keys open screens that wait for input; the order and round keys leave
    // every one of them to the dispatcher, apart or together.
    for (const bool apart : {false, true}) {
        GroundGame game = fight(apart).game();
        open(game);
        // Key 46 is the one Converse stores, and 25 and 47 are those of the cases above. Binding
        // an order to one of these scans would cut the stored command off.
        for (const std::uint8_t k : {46, 23, 59, 60, 61, 62, 63, 25, 47})
            EXPECT_FALSE(round::combat_key(game, k)) << int{k};
    }
}

}  // namespace
