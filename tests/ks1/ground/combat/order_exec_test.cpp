/*
 * Checks how orders given to party members are carried out, from single operations to the standing
 * orders that keep a target or a walk going. Each test builds a small party with one hostile NPC,
 * opens an encounter if the case needs a fight, gives the order and reads the result from the log,
 * the data segment and the turn state. Whether the party is together or apart matters as much as
 * the fight: several orders are refused or do nothing in one of the two. Changes to the encounter
 * or its turns can be made only after it has been opened.
 */
#include "ks1/ground/combat/order_exec.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/standing_orders.h"
#include "ks1/ground/scene_needs.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace {

using namespace ks1;
using orders::Op;
using orders::OpKind;
using round::Cell;
using round::Unit;
using namespace order_test;

// The shared party with hostile NPC 1 at (10, 10), in view.
kit::FightBuilder scene(bool apart, std::uint8_t weapon = kRifle, std::uint8_t magazines = 3,
                        std::uint8_t rounds = 20) {
    kit::FightBuilder f = order_test::fight(apart, weapon, magazines, rounds);
    // Stored doubled, column 10 is the word 20 at offset 0x22 of the record, and the row is at
    // 0x20. The tests below move the NPC by writing these words: 10 puts it in column 5 and 12 in
    // column 6.
    f.npc({.n = 1, .row = 10, .col = 10});
    return f;
}

TEST(MemberOrder, EachOperation) {
    // log and key are the two visible outcomes of an order: some answer with a line, others leave
    // a key code in the key byte for the game to act on. A key of 0 means that none was left.
    struct Case {
        std::string name;
        bool apart;
        bool fight;
        Op op;
        orders::Target target;
        std::function<void(GroundGame&)> setup;
        std::string log;   // the last log line, "" for none
        std::uint8_t key;  // the key byte afterwards
        std::function<void(const GroundGame&)> check;
    };
    const auto none = [](GroundGame&) {};
    const auto nothing = [](const GroundGame&) {};
    // The F3 and F5 cases expect the keyboard scan codes 61 and 63. Character 7 gives the same key
    // as character 4, so higher numbers end at F5.
    const Case cases[] = {
        {"hold here empties the walk and the advance", true, false, Op::of(OpKind::HoldHere),
         Cell{1, 1},
         [](GroundGame& g) {
             // Walker records are 86 bytes each, and offset 22 counts the queued steps. Slot 0
             // gets a walk and an advance, so that both can be seen to be emptied.
             state::poke_ds_byte(g, kWalkers + 22, 2);
             g.combat->p6.advance[0] = true;
         },
         "Ada holds here", 0,
         [](const GroundGame& g) {
             EXPECT_EQ(ds(g, kWalkers + 22), 0u);
             EXPECT_FALSE(g.combat->p6.advance[0]);
             EXPECT_EQ(g.combat->orders.hover, "Ada holds here");
         }},
        {"fire from a figure without a target", true, false, Op::of(OpKind::Fire),
         Unit{Unit::Kind::Skyfarer, 1}, none, "no target: press Tab", 0, nothing},
        {"fire from a figure at the actor's target, not the figure's", true, false,
         Op::of(OpKind::Fire), Unit{Unit::Kind::Skyfarer, 1},
         [](GroundGame& g) {
             // The figure clicked, slot 1, has no target, while the actor in slot 0 aims at NPC 1.
             // The refusal about the screen can only come from the actor's target, as the figure's
             // would have given the line for no target.
             state::poke_ds_byte(g, kWalkers + 86 + 5, 0);
             state::poke_ds_byte(g, kWalkers + 5, 1);
             state::poke_ds_word(g, 0x63F4 + 46 + 0x22, 40);  // NPC 1 moves out of view
         },
         "target outside the screen: cannot fire", 0,
         [](const GroundGame& g) { EXPECT_EQ(round::acting_slot(g), 0); }},
        {"fire at an NPC in view attacks it", false, true, Op::of(OpKind::Fire), npc(1), none, "",
         0,
         [](const GroundGame& g) {
             EXPECT_TRUE(g.combat->p1.npcs.at(1).engaged);
             EXPECT_TRUE(g.combat->p1.turns[0].attacked);
         }},
        {"character 2 is F3", false, false, Op::character(2), Cell{}, none, "", 61, nothing},
        {"character 4 is F5", false, false, Op::character(4), Cell{}, none, "", 63, nothing},
        {"character 7 is F5", false, false, Op::character(7), Cell{}, none, "", 63, nothing},
        {"party apart in a fight", true, true, Op::of(OpKind::Party), Cell{}, none,
         "not in a fight", 0, nothing},
        {"party together", false, true, Op::of(OpKind::Party), Cell{}, none, "", 25, nothing},
        {"vehicle", false, false, Op::of(OpKind::Vehicle), Cell{}, none, "", 47, nothing},
        {"later", false, false, Op::deferred("P22"), Cell{}, none, "not yet (P22)", 0, nothing},
        {"converse apart", true, false, Op::of(OpKind::Converse), npc(1), none, "regroup to talk",
         0, nothing},
        {"converse on the actor's own cell", false, false, Op::of(OpKind::Converse), npc(1),
         [](GroundGame& g) { state::poke_ds_word(g, 0x63F4 + 46 + 0x22, 10); },
         "NPC 1: not adjacent", 0, nothing},
        {"converse next to the NPC", false, false, Op::of(OpKind::Converse), npc(1),
         [](GroundGame& g) { state::poke_ds_word(g, 0x63F4 + 46 + 0x22, 12); }, "", 46, nothing},
        {"take with nothing there", false, true, Op::of(OpKind::Take), orders::target::Object{3},
         none, "nothing there", 0, nothing},
        {"swap hand for another member", true, false, Op::of(OpKind::SwapHand),
         Unit{Unit::Kind::Skyfarer, 1}, none, "", 0,
         [](const GroundGame& g) {
             // The order first makes the named member the acting one and then swaps the hand at
             // offset 2 of that member's record; slot 0 must keep its own hand.
             EXPECT_EQ(round::acting_slot(g), 1);
             EXPECT_EQ(ds(g, kWalkers + 86 + 2), 1u);
             EXPECT_EQ(ds(g, kWalkers + 2), 0u);
             EXPECT_EQ(g.combat->p1.fx.unit, (Unit{Unit::Kind::Skyfarer, 1}));
         }},
        {"swap hand together does nothing", false, false, Op::of(OpKind::SwapHand),
         Unit{Unit::Kind::Skyfarer, 0}, none, "", 0,
         [](const GroundGame& g) { EXPECT_EQ(ds(g, kWalkers + 2), 0u); }},
        {"swap hand for no such member", true, false, Op::of(OpKind::SwapHand),
         orders::target::Portrait{5}, none, "no such Skyfarer", 0,
         [](const GroundGame& g) { EXPECT_EQ(ds(g, kWalkers + 86 * 5 + 2), 0u); }},
        {"fire mode for a member that is down", true, false, Op::of(OpKind::FireMode),
         orders::target::Portrait{3}, none, "down", 0, nothing},
        {"select does not check the member", true, false, Op::select(1), Cell{}, none, "", 0,
         [](const GroundGame& g) { EXPECT_EQ(round::acting_slot(g), 1); }},
        {"look", false, false, Op::of(OpKind::Look), npc(1), none, "", 0,
         [](const GroundGame& g) {
             EXPECT_EQ(last_log(g), orders::target_label(g, 0, 1));
             EXPECT_TRUE(last_log(g).starts_with("Hostile ("));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroundGame game = scene(c.apart).game();
        // The encounter opens before setup runs, so a case can change the game as it stands in the
        // middle of a fight.
        if (c.fight) open(game);
        c.setup(game);
        const std::size_t before = game.combat->p1.log.size();
        orders::member_order(game, c.op, c.target);
        if (!c.log.empty()) {
            EXPECT_EQ(last_log(game), c.log);
        }
        // An order that only leaves a key must not add a line as well. Where neither is expected,
        // the case's own check decides.
        if (c.log.empty() && c.key != 0) {
            EXPECT_EQ(game.combat->p1.log.size(), before);
        }
        EXPECT_EQ(ds(game, state::kKeyByte), c.key);
        c.check(game);
    }
}

TEST(MemberOrder, FireModeSwitch) {
    // In a fight the switch costs the attack, so the way back to semi-automatic is tried only
    // outside one.
    for (const bool in_fight : {false, true}) {
        SCOPED_TRACE(in_fight);
        GroundGame game = scene(false, kAutoRifle).game();
        if (in_fight) open(game);
        orders::switch_fire_mode(game);
        EXPECT_TRUE(game.combat->orders.full_auto[0]);
        EXPECT_EQ(last_log(game), in_fight ? "Ada switches to full auto - Attack used"
                                           : "Ada switches to full auto");
        EXPECT_EQ(ds(game, 0x6D17), 1u);
        if (!in_fight) {
            orders::switch_fire_mode(game);
            EXPECT_EQ(last_log(game), "Ada switches to semi-automatic");
        } else {
            EXPECT_TRUE(game.combat->p1.turns[0].attacked);
        }
    }
    // A weapon without autofire gets a refusal, and the mode must stay as it was.
    GroundGame rifle = scene(false).game();
    orders::switch_fire_mode(rifle);
    EXPECT_EQ(last_log(rifle), "no autofire");
    EXPECT_FALSE(rifle.combat->orders.full_auto[0]);
}

TEST(MemberOrder, ReloadCountsTheMagazinesLeft) {
    struct Case {
        std::uint8_t magazines;
        bool in_fight;
        std::string line;
    };
    // One magazine goes into the weapon, so the line counts one fewer than the case starts with: 3
    // leaves 2. The singular is used for exactly 1, and 0 takes the plural again.
    const Case cases[] = {
        {3, false, "Ada reloads (20 rounds, 2 magazines left)"},
        {2, false, "Ada reloads (20 rounds, 1 magazine left)"},
        {1, true, "Ada reloads (20 rounds, 0 magazines left) - Attack used"},
        {0, false, "no magazine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        GroundGame game = scene(false, kRifle, c.magazines, 0).game();
        if (c.in_fight) open(game);
        game.combat->orders.hover = "old";
        orders::reload(game);
        EXPECT_EQ(last_log(game), c.line);
        // The weapon starts with no rounds, so the chamber stays empty only when there was no
        // magazine to load.
        EXPECT_EQ(orders::chamber_empty(game, 0), c.magazines == 0);
        if (c.in_fight) {
            EXPECT_TRUE(game.combat->p1.turns[0].attacked);
        }
    }
}

TEST(MemberOrder, SelectingAMember) {
    GroundGame game = scene(true).game();
    // A byte kept for each slot from 0x0111 on; selecting slot 1 has to copy its 0x2B to 0x011A.
    state::poke_ds_byte(game, 0x0111 + 1, 0x2B);
    state::poke_ds_byte(game, kWalkers + 86 + 22, 2);  // Bo's queued walk survives
    state::poke_ds_byte(game, kWalkers + 86 + 23, 2);
    state::poke_ds_byte(game, kWalkers + 86 + 24, 2);
    game.combat->orders.hover = "x";
    orders::select_member(game, 1);
    EXPECT_EQ(round::acting_slot(game), 1);
    EXPECT_EQ(ds(game, 0x011A), 0x2Bu);
    EXPECT_EQ(ds(game, kWalkers + 86 + 22), 2u);
    EXPECT_EQ(game.combat->orders.hover, "");

    GroundGame locked = scene(true).game();
    state::poke_ds_byte(locked, 0x0111 + 1, 0x2B);
    // With this word at 2 the member is still selected, but the slot's byte is not copied.
    state::poke_ds_word(locked, 0x503E, 2);
    orders::select_member(locked, 1);
    EXPECT_EQ(round::acting_slot(locked), 1);
    EXPECT_NE(ds(locked, 0x011A), 0x2Bu);

    GroundGame held = scene(true).game();
    open(held);
    // During an interrupt the turn belongs to Bo in slot 1, so choosing slot 0 is refused with a
    // line naming Bo. The encounter must be open, or there would be nothing to hold the interrupt.
    held.combat->p1.encounter->interrupt = std::pair<std::uint8_t, std::uint8_t>{1, 1};
    orders::select_member(held, 0);
    EXPECT_EQ(last_log(held), "Bo interrupts: finish their turn first");
    held.combat->p1.encounter->interrupt.reset();
    orders::select_member(held, 3);
    EXPECT_EQ(last_log(held), " is down");  // slot 3 is empty: no name
}

TEST(StandingOrders, AdviceAndMarker) {
    // target is an NPC number with 0 for none, and route lists directions for slot 0. An empty
    // advice means there is nothing to suggest, yet the marker is still set.
    struct Case {
        std::string name;
        std::uint8_t target;
        std::uint8_t rounds;
        bool attacked;  // in a fight, the attack used
        std::vector<std::uint8_t> route;
        std::optional<std::string> advice;
        std::string marker;
    };
    const std::string name = "NPC 1";
    // A target always gives the crosshair here, even when firing is refused; without one, a queued
    // walk gives the boot and nothing at all gives the hand. The route of 12 directions is
    // reported as a walk of 10.
    const Case cases[] = {
        {"nothing", 0, 20, false, {}, std::nullopt, "hand"},
        {"a target in reach", 1, 20, false, {}, "fire at " + name, "crosshair"},
        {"an empty chamber", 1, 0, false, {}, "reload or change weapon for " + name, "crosshair"},
        {"refused, walking on",
         1,
         20,
         true,
         {2, 2, 2, 2, 2},
         "move on, then try to fire at " + name + ", walk 5",
         "crosshair"},
        {"refused, no walk", 1, 20, true, {}, std::nullopt, "crosshair"},
        {"a long walk", 0, 20, false, std::vector<std::uint8_t>(12, 2), "walk 10", "boot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FightBuilder f = scene(false, kRifle, 3, c.rounds);
        f.walker(0, 10, 5, c.route).walker(1, 10, 7);
        f.ds_byte(kWalkers + 5, c.target);
        GroundGame game = f.game();
        // Using up the attack is what makes the shot refused, so the advice turns to the walk, if
        // there is one.
        if (c.attacked) {
            open(game);
            game.combat->p1.turns[0].attacked = true;
        }
        EXPECT_EQ(round::unit_name(game, Unit{Unit::Kind::Npc, 1}), name);
        EXPECT_EQ(standing::advice(game, 0), c.advice);
        EXPECT_EQ(tactics::target_marker(game, 0), c.marker);
    }
}

TEST(StandingOrders, PathEndAndHoldFire) {
    kit::FightBuilder f = scene(true);
    f.walker(0, 10, 5, {2, 2, 3});
    f.ds_byte(kWalkers + 5, 1);
    GroundGame game = f.game();
    // Direction 2 is one column east and 3 is diagonally down and east, so (10, 5) goes to (10,
    // 6), (10, 7) and then (11, 8). Slot 1 has no route and therefore no end.
    EXPECT_EQ(standing::path_end(game, 0), (Cell{11, 8}));
    EXPECT_EQ(standing::path_end(game, 1), std::nullopt);
    standing::hold_fire(game);
    EXPECT_EQ(ds(game, kWalkers + 5), 0u);
    EXPECT_EQ(last_log(game), "Ada holds fire");
    EXPECT_EQ(game.combat->orders.hover, "Ada holds fire");

    // With the party together the order does nothing: the target stays and no line is logged.
    GroundGame together = scene(false).game();
    state::poke_ds_byte(together, kWalkers + 5, 1);
    standing::hold_fire(together);
    EXPECT_EQ(ds(together, kWalkers + 5), 1u);
    EXPECT_TRUE(together.combat->p1.log.empty());
}

TEST(StandingOrders, FireAtTheTarget) {
    {
        SCOPED_TRACE("the chamber empty, magazines left: the reload uses the attack");
        GroundGame game = scene(true, kRifle, 2, 0).game();
        open(game);
        // True although no shot was fired: the reload counts as the action taken. The NPC has no
        // entry in the fight's table afterwards, so it was not attacked.
        EXPECT_TRUE(standing::fire_at_target(game, 0, 1));
        EXPECT_EQ(last_log(game), "Ada reloads (20 rounds, 1 magazine left) - Attack used");
        EXPECT_FALSE(game.combat->p1.npcs.contains(1));
    }
    {
        SCOPED_TRACE("nothing to fire in either hand: the target dropped");
        GroundGame game = scene(true, kRifle, 0, 0).game();
        state::poke_ds_byte(game, kWalkers + 5, 1);
        open(game);
        // The other hand is tried before giving up, which is why the hand byte is checked as well:
        // it has to be back at 0 after the failed attempt.
        EXPECT_FALSE(standing::fire_at_target(game, 0, 1));
        EXPECT_EQ(last_log(game), "Ada has nothing to fire: target dropped");
        EXPECT_EQ(ds(game, kWalkers + 5), 0u);
        EXPECT_EQ(ds(game, kWalkers + 2), 0u);  // the hand swapped back
    }
    {
        SCOPED_TRACE("carry on fires at a target in reach");
        GroundGame game = scene(true).game();
        state::poke_ds_byte(game, kWalkers + 5, 1);
        open(game);
        EXPECT_TRUE(standing::carry_on(game));
        // The announcement comes before the shot, so it is the first line of the log and not the
        // last.
        EXPECT_EQ(game.combat->p1.log.front(), "Ada continues");
        EXPECT_TRUE(game.combat->p1.npcs.at(1).engaged);
    }
    {
        SCOPED_TRACE("carry on without orders");
        GroundGame game = scene(true).game();
        open(game);
        // Neither target nor walk is set, so the call reports false and must not announce
        // anything.
        EXPECT_FALSE(standing::carry_on(game));
        EXPECT_TRUE(game.combat->p1.log.empty());
    }
}

TEST(StandingOrders, AdvanceWalksThenFires) {
    GroundGame game = scene(true).game();
    open(game);
    // The straight way along row 10 is blocked by Bo, so the walk has to leave the row and come
    // back to it. (10, 9) is next to NPC 1 at (10, 10).
    standing::advance(game, 10, 9);  // around Bo at (10, 7)
    EXPECT_EQ(round::member_cell(game, 0), (Cell{10, 9}));
    EXPECT_TRUE(game.combat->p1.npcs.at(1).engaged);  // then fired at NPC 1 next to it

    GroundGame alone = scene(true).game();
    open(alone);
    // Row and column 0 take the NPC out of play, so the advance has nobody to fire at and says so.
    state::poke_ds_word(alone, 0x63F4 + 46 + 0x20, 0);  // NPC 1 leaves the map
    state::poke_ds_word(alone, 0x63F4 + 46 + 0x22, 0);
    standing::advance(alone, 10, 9);
    EXPECT_EQ(last_log(alone), "Ada advances: nobody in sight");
}

}  // namespace
