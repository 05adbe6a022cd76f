/*
 * Checks which orders a party member may give in a fight, which refusal text comes back otherwise,
 * and what plan an allowed attack yields. Tests start from scene, adjust the FightBuilder it
 * returns, and turn it into a game, either through fight, which opens an encounter, or through
 * f.game() alone, which leaves the turn rules out. Conditions that belong to the map, the members
 * or their weapons go into the builder; those of the running fight, such as spent turns, speeds
 * and roles, are set on game.combat afterwards. The order checks take the game as const and so can
 * be asked repeatedly.
 */
#include "ks1/ground/combat/actor_checks.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"

namespace {

using namespace ks1;
using round::Cell;

// These numbers index the item table of 46-byte records, so the rifle's record starts 46 * 7 = 322
// bytes into it.
constexpr std::uint8_t kRifle = 7;          // 9mm rifle: rapid fire, bands up to 4
constexpr std::uint8_t kAssaultGun = 15;    // light assault gun: high recoil, no rapid fire
constexpr std::uint8_t kShotgun = 10;       // 18mm shotgun: bands up to 2
constexpr std::uint8_t kAutoRifle = 8;      // 7mm auto rifle: bursts
constexpr std::uint8_t kGaussRifle = 9;     // 4mm gauss rifle: bands up to 5
constexpr std::uint8_t kLaserCarbine = 19;  // lasers
constexpr std::uint8_t kPgmp = 25;

// Ada (slot 0, the leader) and Bo (slot 1) at (10, 10), hostile NPC 1 at (10, 15).
kit::FightBuilder scene(std::uint8_t rows12 = 3, std::uint16_t cols = 40) {
    // The builder is returned by value, and later calls on it override what is set here, as when a
    // test moves the party or NPC 1.
    kit::FightBuilder f(rows12, cols);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = 15});
    return f;
}

GroundGame fight(const kit::FightBuilder& f) {
    // The combat state exists only from here on, so changes to game.combat have to follow this
    // call, and opening the encounter may then read everything the builder set up.
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    return game;
}

enum class Check { Turn, Acting, Reload, FullAuto, Actor };

// The refusal of a check of member m (for the attack check: at NPC 1 with `kind`).
std::optional<std::string> refusal(const GroundGame& game, Check check, std::uint8_t m,
                                   std::uint32_t kind = 0) {
    // The checks answer in two shapes: some give a value or an error, others an optional text.
    // Both are brought to one form here, in which nullopt means the order is allowed. The turn
    // check is about the acting member, so m plays no part in it.
    switch (check) {
        case Check::Turn: {
            auto r = orders::turn_refusal(game);
            return r ? std::nullopt : std::optional(r.error());
        }
        case Check::Acting: {
            auto r = orders::acting_refusal(game, m);
            return r ? std::nullopt : std::optional(r.error());
        }
        case Check::Reload:
            return orders::check_reload(game, m);
        case Check::FullAuto:
            return orders::check_full_auto(game, m);
        case Check::Actor: {
            auto r = orders::check_actor(game, m, 1, kind);
            return r ? std::nullopt : std::optional(r.error());
        }
    }
    // Each enumerator returns above; this keeps the function from running off its end for any
    // other value.
    return std::nullopt;
}

TEST(ActorChecks, EveryRefusalTextByItsCheck) {
    // A row is one situation: build changes the scene before the game exists, change acts on the
    // open fight, and m and kind go to the check. The text has to match exactly.
    struct Case {
        std::string text;
        Check check;
        std::function<void(kit::FightBuilder&)> build;
        std::function<void(GroundGame&)> change;
        std::uint8_t m = 0;
        std::uint32_t kind = 0;
    };
    // A generic lambda fits both function types, so it can stand for an empty build as well as an
    // empty change.
    const auto none = [](auto&) {};
    const auto rifle = [](kit::FightBuilder& f) { f.hand(0, kRifle, 3, 20); };
    // The return type is spelled out as a reference; a plain auto return would hand back a copy
    // and the cases would change nothing. Slot 0 is Ada, who leads and therefore acts.
    auto turn = [](GroundGame& g) -> round::Turn& { return g.combat->p1.turns[0]; };
    const std::vector<Case> cases = {
        {"gone", Check::Actor,
         [](kit::FightBuilder& f) { f.npc({.n = 1, .row = 10, .col = 15, .level = 2}); }, none},
        {"no such Skyfarer", Check::Reload, none, none, 5},
        {"no such Skyfarer", Check::FullAuto, none, none, 5},
        {"down", Check::Turn, [](kit::FightBuilder& f) { f.member({.slot = 0, .hits = 0}); }, none},
        {"down", Check::Reload, [](kit::FightBuilder& f) { f.member({.slot = 1, .hits = 0}); },
         none, 1},
        {"Classic 1990 combat", Check::Acting, none, [](GroundGame& g) { g.combat.reset(); }},
        {"Classic 1990 combat", Check::Actor, none, [](GroundGame& g) { g.combat.reset(); }},
        {"finish the interrupting Skyfarer's turn first", Check::Turn, none,
         [](GroundGame& g) {
             g.combat->p1.encounter->interrupt = {{1, 1}};
         }},
        {"choose who goes first: Space = us, N = them", Check::FullAuto, none,
         [](GroundGame& g) { g.combat->p1.encounter->choosing = true; }},
        {"not your turn", Check::Acting, none,
         [](GroundGame& g) { g.combat->p1.encounter->side = round::Side::Npcs; }},
        {"has acted", Check::Actor, none, [&](GroundGame& g) { turn(g).done = true; }},
        {"no Move left", Check::Acting, none, [&](GroundGame& g) { turn(g).mp = 0; }},
        {"fired: high recoil", Check::Acting,
         [](kit::FightBuilder& f) { f.hand(0, kAssaultGun, 3, 5); },
         [&](GroundGame& g) {
             // Move is set above zero so that the refusal has to come from the shot fired with a
             // high-recoil weapon and not from "no Move left".
             turn(g).mp = 5;
             turn(g).attacked = true;
         }},
        {"no Attack left", Check::Reload, rifle, [&](GroundGame& g) { turn(g).attacked = true; }},
        {"no Attack left", Check::Actor, rifle, [&](GroundGame& g) { turn(g).attacked = true; }},
        {"no magazine", Check::Reload, [](kit::FightBuilder& f) { f.hand(0, kRifle, 0, 20); },
         none},
        {"PGMP: not in a fight", Check::Reload,
         [](kit::FightBuilder& f) { f.hand(0, kPgmp, 2, 0); }, none},
        {"nothing to reload", Check::Reload, none, none},
        {"nothing to reload", Check::Reload,
         [](kit::FightBuilder& f) { f.hand(0, kRifle, 3, 20, 2, 0x08); }, none},
        {"no autofire", Check::FullAuto, rifle, none},
        {"no weapon in hand", Check::Actor, none, none},
        {"no rapid fire", Check::Actor, [](kit::FightBuilder& f) { f.hand(0, kShotgun, 3, 5); },
         none, 0, orders::kRapid},
        {"rapid fire and pinpoint do not mix", Check::Actor, rifle, none, 0,
         orders::kRapid | orders::kPinpoint},
        {"chamber empty", Check::Actor, [](kit::FightBuilder& f) { f.hand(0, kRifle, 3, 0); },
         none},
        {"no line of sight", Check::Actor,
         [](kit::FightBuilder& f) {
             // The blocking cell (10, 12) lies on the straight line from the party at (10, 10) to
             // NPC 1 at (10, 15).
             f.hand(0, kRifle, 3, 20);
             f.cell(10, 12, 0, 100);
         },
         none},
        {"out of range", Check::Actor,
         [](kit::FightBuilder& f) {
             // The two stand 39 columns apart, as far as the 40-column map allows. Band 3 begins
             // at 30, and the shotgun reaches only band 2.
             f.hand(0, kShotgun, 3, 5).party(10, 0);
             f.npc({.n = 1, .row = 10, .col = 39});
         },
         none},
        {"moved: high recoil", Check::Actor,
         [](kit::FightBuilder& f) { f.hand(0, kAssaultGun, 3, 5); },
         [&](GroundGame& g) { turn(g).moved = true; }},
    };
    // Every row gets its own scene, so nothing carries over. The order is fixed: build, then open
    // the fight, then change its state.
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        GroundGame game = fight(f);
        c.change(game);
        EXPECT_EQ(refusal(game, c.check, c.m, c.kind), c.text) << c.text;
    }
}

TEST(ActorChecks, OutsideAnEncounterTheTurnIsNotTested) {
    kit::FightBuilder f = scene();
    f.hand(0, kAutoRifle, 3, 20);
    GroundGame game = f.game();  // a party-combat state without an encounter
    round::Turn& turn = game.combat->p1.turns[0];
    // Attacked, done and no Move would each bring a refusal inside an encounter, so passing all
    // five checks below shows that the turn is not looked at.
    turn = {.moved = false, .attacked = true, .done = true, .mp = 0};
    game.combat->p1.encounter.reset();
    // On success these two checks carry a slot number: the acting member's, here 0, and for the
    // second the member asked about, 1.
    EXPECT_EQ(orders::turn_refusal(game), 0);
    EXPECT_EQ(orders::acting_refusal(game, 1), 1);
    EXPECT_EQ(orders::check_reload(game, 0), std::nullopt);
    EXPECT_EQ(orders::check_full_auto(game, 0), std::nullopt);
    EXPECT_TRUE(orders::check_actor(game, 0, 1, 0));
    // Without a party-combat state "down" still comes first.
    state::party_poke_byte(game, 0x102 + 0x25, 0);
    // Byte 25h of slot 0's record was just set to 0, which puts Ada down. With the combat state
    // gone as well, two refusals would apply, and "down" has to win.
    game.combat.reset();
    EXPECT_EQ(orders::turn_refusal(game).error(), "down");
}

TEST(ActorChecks, TheActorsTurnAndTheMembersWeapon) {
    // Bo holds nothing, Ada has acted: asked for Bo, the check gives Ada's turn refusal; once
    // Ada may act, Bo's empty hand.
    kit::FightBuilder f = scene();
    f.hand(0, kRifle, 3, 20);
    GroundGame game = fight(f);
    // Both members have a reason for refusal now, so the answer shows which one is tested first.
    game.combat->p1.turns[0].done = true;
    EXPECT_EQ(orders::check_actor(game, 1, 1, 0).error(), "has acted");
    game.combat->p1.turns[0].done = false;
    EXPECT_EQ(orders::check_actor(game, 1, 1, 0).error(), "no weapon in hand");
    // Bo down does not matter to the attack check, whose "down" is the actor's.
    state::party_poke_byte(game, 0x102 + 0x100 + 0x25, 0);
    // Member records are 100h bytes apart, so the poke above hits the same byte of Bo's record
    // that made Ada "down" in the test before. The reload check does look at the member asked
    // about, hence the different answer on the next line.
    EXPECT_EQ(orders::check_actor(game, 1, 1, 0).error(), "no weapon in hand");
    EXPECT_EQ(orders::check_reload(game, 1), "down");
}

TEST(ActorChecks, ChamberAndHandObject) {
    kit::FightBuilder f = scene();
    // Both weapons are given 0 as their chamber count, yet only Ada's may report an empty chamber.
    // The flags differ in bit 08h, which Bo's 20h lacks. No encounter is opened, since these
    // lookups do not need one.
    f.hand(0, kRifle, 3, 0, 2, 0x28, 1).hand(1, kAutoRifle, 3, 0, 2, 0x20);
    const GroundGame game = f.game();
    const orders::HandObject hand = orders::hand_object(game, 0);
    ASSERT_TRUE(hand.object);
    EXPECT_EQ(state::peek_far(game, *hand.object, 1, 1), 3u);
    // The item pointer leads to the weapon's record in the data segment's item table, not to the
    // object in the member's hand.
    EXPECT_EQ(hand.item, (state::FarPtr{kit::FightBuilder::kItemsAt + 46 * kRifle, kDataSegment}));
    EXPECT_TRUE(orders::chamber_empty(game, 0));
    EXPECT_FALSE(orders::chamber_empty(game, 1));  // no loaded chamber counted
    EXPECT_FALSE(orders::chamber_empty(game, 2));  // nothing in hand
    EXPECT_FALSE(orders::hand_object(game, 2).object);
}

TEST(ActorChecks, PlanBandsAndMotion) {
    // NPC 1 moving at speed 20 at each distance, a gauss rifle reaching every band: the band and
    // the moving modifier (the motion's share of 100, 100, 50, 25, 10, 5 percent).
    struct Case {
        std::int16_t distance;
        std::uint8_t band;
        std::int32_t moving;
    };
    // The distances sit on both sides of band limits: 29 is band 2 and 30 is band 3, 299 is band 4
    // and 300 is band 5. At 30 the share is 25 percent, so speed 20 gives -5; at 300 it is 5
    // percent, giving -1.
    for (const Case& c : std::vector<Case>{
             {0, 0, -20}, {2, 1, -20}, {29, 2, -10}, {30, 3, -5}, {299, 4, -2}, {300, 5, -1}}) {
        // The farthest target stands at column 10 + 300 = 310, which the usual 40 columns could
        // not hold.
        kit::FightBuilder f = scene(1, 320);
        f.party(5, 10).hand(0, kGaussRifle, 3, 20);
        f.npc({.n = 1, .row = 5, .col = static_cast<std::int16_t>(10 + c.distance)});
        GroundGame game = f.game();
        // The speed is set after the game is built, in the entry whose index is the NPC's number.
        game.combat->p1.npcs[1].speed = 20;
        const orders::PlanResult plan = orders::check_actor(game, 0, 1, 0);
        ASSERT_TRUE(plan) << c.distance << ": " << plan.error();
        EXPECT_EQ(plan->band, c.band) << c.distance;
        EXPECT_EQ(plan->moving, c.moving) << c.distance;
        EXPECT_EQ(plan->from, (Cell{5, 10}));
        EXPECT_EQ(plan->to, (Cell{5, static_cast<std::int16_t>(10 + c.distance)}));
        EXPECT_EQ(plan->label, "NPC 1");
        EXPECT_TRUE(plan->notes.empty());
        EXPECT_TRUE(plan->note.empty());
    }
    // The member's own motion: speed 2 while evading counts double.
    kit::FightBuilder f = scene();
    f.hand(0, kGaussRifle, 3, 20);
    GroundGame game = fight(f);
    // Evading turns speed 2 into 4, and the modifier is the full -4. The target stands still here,
    // so nothing else adds to it.
    game.combat->p1.turns[0] = {.speed = 2, .evade = true, .mp = 4};
    EXPECT_EQ(orders::check_actor(game, 0, 1, 0)->moving, -4);
}

TEST(ActorChecks, ArmourHalvedOnceForPinpointOrExposedInCover) {
    // NPC 1's record armour 5 (exposed), or a role in a vacc suit (5, not exposed).
    const auto suits = compendium::load(
        "[role.suit]\nlabel = \"Suit\"\nhits = [1, 1]\nequipment = { armor = 35 }\n");
    // The tests below dereference suits, so a definition that failed to load has to stop here,
    // with the loader's own message.
    ASSERT_TRUE(suits) << suits.error();
    struct Case {
        bool covered, exposed;
        std::uint32_t kind;
        std::int32_t armour;
    };
    // Halving rounds down, so 5 becomes 2. The fourth row has both reasons at once and still
    // expects 2; halving twice would give 1. In the fifth row cover alone changes nothing, because
    // the target is not exposed.
    for (const Case& c : std::vector<Case>{{false, true, 0, 5},
                                           {false, true, orders::kPinpoint, 2},
                                           {true, true, 0, 2},
                                           {true, true, orders::kPinpoint, 2},
                                           {true, false, 0, 5},
                                           {true, false, orders::kPinpoint, 2}}) {
        kit::FightBuilder f = scene();
        f.hand(0, kRifle, 3, 20);
        // NPC 1's record is the second of 46 bytes in the table at 63F4h, and byte 11 in it is the
        // armour.
        f.ds().byte(0x63F4 + 46 + 11, 5);
        // A wall beside the target on the shooter's side gives cover.
        if (c.covered) f.cell(9, 14, 1, 200);
        GroundGame game = fight(f);
        // The role replaces the record as the source of armour. It is found by name in the
        // compendium, so that has to be in place before check_actor is called.
        if (!c.exposed) {
            game.combat->compendium = *suits;
            game.combat->p1.npcs[1].role = "suit";
        }
        const orders::PlanResult plan = orders::check_actor(game, 0, 1, c.kind);
        ASSERT_TRUE(plan) << plan.error();
        EXPECT_EQ(plan->cover, c.covered);
        EXPECT_EQ(plan->exposed, c.exposed);
        EXPECT_EQ(plan->armour, c.armour) << c.covered << c.exposed << c.kind;
    }
    // A laser meets the lasers value: the vacc suit's, negative values counting as 0.
    kit::FightBuilder f = scene();
    f.hand(0, kLaserCarbine, 3, 20);
    GroundGame game = fight(f);
    game.combat->compendium = *suits;
    game.combat->p1.npcs[1].role = "suit";
    EXPECT_EQ(orders::check_actor(game, 0, 1, 0)->armour, 5);
}

TEST(ActorChecks, DeclaredTacticsAddToDmUpToEight) {
    kit::FightBuilder f = scene();
    f.hand(0, kRifle, 3, 20);
    GroundGame game = fight(f);
    // The plan without declared tactics is measured first, so the rows below depend on its dm and
    // not on a number that would change with the weapon tables.
    const orders::PlanResult plain = orders::check_actor(game, 0, 1, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tactics, 0);
    struct Case {
        std::int32_t declared;
        std::uint16_t round;
        std::int32_t tactics, dm;
    };
    // The limit of 8 applies to dm, not to the tactics reported: 20 declared still shows as 20. A
    // declaration counts in round 1 only, so 3 in round 2 adds nothing, and a negative one is
    // taken as 0.
    for (const Case& c : std::vector<Case>{{3, 1, 3, std::min(plain->dm + 3, 8)},
                                           {20, 1, 20, 8},
                                           {3, 2, 0, plain->dm},
                                           {-2, 1, 0, plain->dm}}) {
        // One game serves all the rows, so both fields are set each time; a round left at 2 would
        // silence the row after it.
        game.combat->p22.declared = c.declared;
        game.combat->p22.round = c.round;
        const orders::PlanResult plan = orders::check_actor(game, 0, 1, 0);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->tactics, c.tactics) << c.declared;
        EXPECT_EQ(plan->dm, c.dm) << c.declared;
    }
}

}  // namespace
