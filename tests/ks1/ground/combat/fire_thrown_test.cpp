/*
 * Checks grenade throws and launcher shots from the aiming plan to the blast. A builder sets up a
 * small map with two members and one NPC, most tests open an encounter on it, and a seed found by
 * searching for wanted die faces fixes the rolls. An attack first becomes an entry in the pending
 * list, and the tests then call the resolvers to see when it goes off and what it does to people,
 * tiles and the alarm. Results are read mostly from the combat log, so exact wording and line
 * order matter. The dice have to be listed in the order the game draws them, because one draw more
 * or less shifts every later roll.
 */
#include "ks1/ground/combat/fire_thrown.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_fire_thrown_test {

namespace {

using namespace ks1;
using fire_test::dice_of;
using fire_test::draws_since;
using fire_test::log_of;
using Log = std::vector<std::string>;
using round::Cell;

constexpr std::uint16_t kBuiltin = 0x5C54 + 3;  // walker 0's readied grenade kind
constexpr std::uint16_t kExplosives = 0xC9;     // member record: explosive grenades carried
constexpr std::uint8_t kLauncher = 17;          // 4cm RAM GL-10: skill 22, blast 150
constexpr std::uint8_t kDisposable = 16;        // disposable AT GL-7: high recoil
constexpr std::uint8_t kRifle = 7;
constexpr std::uint8_t kLaserPistol = 18;
const std::string kAlarm = "The alarm is raised: surprise lost";

// Ada (slot 0, the leader) and Bo (slot 1) at (10, 10) on a map of 36 rows and 80 columns,
// hostile NPC 1 at (10, 15); Ada readies an explosive grenade and carries two.
kit::FightBuilder scene(std::uint8_t npc_hits = 10) {
    kit::FightBuilder f(3, 80);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = 15, .hits = npc_hits}).occupant(10, 15, 1);
    f.ds_byte(kBuiltin, 1);
    f.party_block().member_byte(0, kExplosives, 2);
    return f;
}

// Ada holds a weapon instead, with level 2 in its skill.
kit::FightBuilder armed(std::uint8_t item, std::uint8_t rounds = 2, std::uint8_t flags = 0x28,
                        std::uint8_t npc_hits = 10) {
    // Builds on `scene`, so the later writes replace its values: the readied grenade is cleared
    // and Ada holds the item. The skill byte sits at 41 plus the weapon's skill number, 41 + 22 =
    // 63 for the launcher. The weapon lookup is dereferenced unchecked, so `item` must be a
    // weapon.
    kit::FightBuilder f = scene(npc_hits);
    f.ds_byte(kBuiltin, 0);
    f.hand(0, item, 1, rounds, 2, flags);
    f.party_block().member_byte(0, 41 + fire::weapon_for_item(item)->skill, 2);
    return f;
}

// Opens an encounter on the built state, which gives the tests a turn record, a side and a round
// to work with. A test that needs no encounter calls `scene().game()` instead.
GroundGame fight(const kit::FightBuilder& f) {
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    return game;
}

// Folds both outcomes of a plan into one string, so a single table can hold successes and
// refusals. The modifier always shows its sign: target 11 with modifier 0 gives "11 +0".
std::string refusal_or_target(const fire::PlanResult& plan) {
    return plan ? fmt::format("{} {:+}", plan->target, plan->dm) : plan.error();
}

// Each case alters a fresh fight and asks for a plan without throwing, so cases can't affect each
// other. Ada stands at (10, 10), so column 14 is distance 4, the cell where the easier range
// matters: target 11 with it, 15 without.
TEST(FireChecks, ThrowPlansAndRefusals) {
    struct Case {
        std::string what;
        Cell at;
        std::string result;  // the refusal, or the target number and the modifier
        // Does nothing by default, so plain cases can leave it out and the loop can call it
        // without a check.
        std::function<void(GroundGame&)> change = [](GroundGame&) {};
    };
    const std::vector<Case> cases = {
        {"distance 4 is short with the easier range", {10, 14}, "11 +0"},
        {"and medium without it", {10, 14}, "15 +0", [](GroundGame& g) { g.grenade_range = 0; }},
        {"distance 3", {10, 13}, "11 +0"},
        {"distance 6", {10, 16}, "15 +0"},
        {"distance 30 is out of range", {10, 40}, "out of range"},
        {"either way", {10, 40}, "out of range", [](GroundGame& g) { g.grenade_range = 0; }},
        {"no grenade readied",
         {10, 14},
         "choose a grenade: T",
         [](GroundGame& g) { state::poke_ds_byte(g, kBuiltin, 0); }},
        {"none left",
         {10, 14},
         "no explosive grenade left",
         [](GroundGame& g) { state::party_poke_byte(g, 0x102 + kExplosives, 0); }},
        {"attacked",
         {10, 14},
         "no Attack left",
         [](GroundGame& g) { g.combat->p1.turns[0].attacked = true; }},
        {"attacked outside an encounter",
         {10, 14},
         "11 +0",
         [](GroundGame& g) {
             // The spent attack blocks a throw only while an encounter is open. With the encounter
             // gone, the same flag no longer matters and the plan comes back as 11 +0.
             g.combat->p1.turns[0].attacked = true;
             g.combat->p1.encounter.reset();
         }},
        {"own square", {10, 10}, "not at your own square"},
        {"off the top", {-1, 10}, "off the map"},
        {"off the bottom", {36, 10}, "off the map"},
        {"off the right", {10, 80}, "off the map"},
        {"tactical points",
         {10, 14},
         "11 +2",
         [](GroundGame& g) {
             // Two points declared for round 1, the round a new encounter is in, go straight into
             // the modifier, +0 to +2. The target number stays 11.
             g.combat->p22.declared = 2;
             g.combat->p22.round = 1;
         }},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene());
        c.change(game);
        EXPECT_EQ(refusal_or_target(fire::check_throw(game, 0, c.at)), c.result) << c.what;
    }
    // One accepted plan is examined in detail, since the table compares only its target and
    // modifier.
    GroundGame game = fight(scene());
    const fire::PlanResult plan = fire::check_throw(game, 0, {10, 14});
    EXPECT_EQ(plan->notes, (std::vector<std::string>{"Str +0", "Dex +0"}));
    EXPECT_EQ(plan->note, "goes off at the end of the turn");
    EXPECT_EQ(plan->weapon.name, "explosive grenade");
    // The 8% is the chance of 11 or more on two dice: 5+6, 6+5 and 6+6 are 3 of 36 rolls, 8.3%
    // before rounding.
    EXPECT_EQ(fire::throw_preview(game, 0, {10, 14}),
              "(10, 14): Short: Difficult 11+, DM +0 (Str +0, Dex +0), needs 11+ (8%), goes off "
              "at the end of the turn");
    // A refused throw previews as the bare refusal text, with no cell or odds in front.
    EXPECT_EQ(fire::throw_preview(game, 0, {10, 10}), "not at your own square");
}

// Distance plays no part in a launch: columns 13 and 70 both give 11 +2, where the +2 is the skill
// level that `armed` sets. The refusals cover place, weapon, ammunition, turn state and target
// cell.
TEST(FireChecks, LaunchPlansAndRefusals) {
    struct Case {
        std::string what;
        std::uint8_t item;
        std::uint8_t rounds;
        Cell at;
        std::string result;
        std::function<void(GroundGame&)> change = [](GroundGame&) {};
    };
    const std::vector<Case> cases = {
        {"near", kLauncher, 2, {10, 13}, "11 +2"},
        {"far: the same target number", kLauncher, 2, {10, 70}, "11 +2"},
        {"indoors",
         kLauncher,
         2,
         {10, 13},
         "not indoors",
         [](GroundGame& g) { state::poke_ds_byte(g, 0x6FB3, 'I'); }},
        {"a rifle", kRifle, 2, {10, 13}, "no launcher in hand"},
        {"empty", kLauncher, 0, {10, 13}, "chamber empty"},
        {"attacked",
         kLauncher,
         2,
         {10, 13},
         "no Attack left",
         [](GroundGame& g) { g.combat->p1.turns[0].attacked = true; }},
        {"high recoil after moving",
         kDisposable,
         1,
         {10, 13},
         "moved: high recoil",
         [](GroundGame& g) { g.combat->p1.turns[0].moved = true; }},
        {"own square", kLauncher, 2, {10, 10}, "not at your own square"},
        {"off the map", kLauncher, 2, {40, 10}, "off the map"},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(armed(c.item, c.rounds));
        c.change(game);
        EXPECT_EQ(refusal_or_target(fire::check_launch(game, 0, c.at)), c.result) << c.what;
    }
    GroundGame game = fight(armed(kLauncher));
    const fire::PlanResult plan = fire::check_launch(game, 0, {10, 13});
    EXPECT_EQ(plan->notes, std::vector<std::string>{"Forward Observer 2"});
    EXPECT_EQ(plan->note, "lands at the start of your next turn");
    // Launching needs the party-combat state itself, not just an encounter. Dropping it turns the
    // plan accepted above into a refusal.
    game.combat.reset();
    EXPECT_EQ(fire::check_launch(game, 0, {10, 13}).error(), "Classic 1990 combat");
}

// Follows a throw up to its entry in the pending list, with no detonation yet. A face of 4 on the
// third draw moves the landing cell one row down, from (10, 14) to (11, 14). A face of 1 points
// one row up, where a wall or the map edge stops it, so the grenade stays on the aimed cell.
TEST(FireThrown, ThrowsAndScatter) {
    struct Case {
        std::string what;
        Cell at;
        std::vector<std::uint32_t> faces;  // the two dice, then the scatter draw
        Log log;
        Cell land;
        std::function<void(kit::FightBuilder&)> build = [](kit::FightBuilder&) {};
    };
    const std::string throws = "Ada throws an explosive grenade at ";
    const std::vector<Case> cases = {
        {"a hit lands on the cell",
         {10, 14},
         {6, 6},
         {throws + "(10, 14): short: 2D 6+6 +0 = 12 vs 11 hit by 1 (hit) - Attack used"},
         {10, 14}},
        {"a miss scatters",
         {10, 14},
         {1, 1, 4},
         {throws +
          "(10, 14): short: 2D 1+1 +0 = 2 vs 11 fumble, scatter to (11, 14) - Attack used"},
         {11, 14}},
        {"not into a wall",
         {10, 14},
         {1, 1, 1},
         {throws + "(10, 14): short: 2D 1+1 +0 = 2 vs 11 fumble - Attack used"},
         {10, 14},
         [](kit::FightBuilder& f) { f.cell(9, 14, 0, 100); }},
        {"nor off the map",
         {0, 14},
         {1, 1, 1},
         {throws + "(0, 14): medium: 2D 1+1 +0 = 2 vs 15 fumble - Attack used"},
         {0, 14}},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        GroundGame game = fight(f);
        // The seed is kept in `start` because the throw advances the state. The distance between
        // the two is the number of draws made.
        game.rng_state = dice_of(c.faces);
        const std::uint32_t start = game.rng_state;
        fire::throw_at(game, c.at);
        EXPECT_EQ(log_of(game), c.log) << c.what;
        // A hit makes two draws and a miss three. The third is made even when the scatter is
        // blocked, so later rolls stay in step whether or not the grenade moved.
        EXPECT_EQ(draws_since(start, game.rng_state), c.faces.size()) << c.what;
        ASSERT_EQ(game.combat->fire.pending.size(), 1u) << c.what;
        const fire::Pending& p = game.combat->fire.pending[0];
        EXPECT_EQ(p.cell, c.land) << c.what;
        EXPECT_EQ(p.who, fire::member_unit(0));
        EXPECT_EQ(p.weapon, 129);
        EXPECT_EQ(p.round, 1);
        EXPECT_FALSE(p.launcher);
        EXPECT_EQ(game.combat->p1.encounter->quiet, 0) << "a throw itself is quiet";
        // The throw uses up one of the two carried grenades and clears the readied kind, so
        // another has to be readied before the next throw.
        EXPECT_EQ(state::party_peek_byte(game, 0x102 + kExplosives), 1u);
        EXPECT_EQ(state::peek_ds(game, kBuiltin, 1), 0u);
        EXPECT_TRUE(game.combat->p1.turns[0].attacked);
        EXPECT_EQ(state::party_peek_byte(game, 0x102 + 0x79 + 16), 0u);  // no use counted
    }
}

TEST(FireThrown, PendingAttacksFromThrowToDetonation) {
    // A grenade thrown next to the party: it waits for the end of Ada's action, then its blast
    // rolls for Ada and Bo too. The first detonation raises the alarm, a second does not repeat it.
    GroundGame game = fight(scene());
    // The faces are two for the throw, two for the blast on Ada and two for the blast on Bo. NPC
    // 1, four squares from the cell, gets no roll.
    game.rng_state = dice_of({6, 6, 2, 2, 2, 2});
    fire::throw_at(game, {10, 11});
    fire::resolve_pending_for(game, fire::member_unit(1));  // Bo threw nothing
    EXPECT_EQ(game.combat->fire.pending.size(), 1u);
    // The effect counter is saved before the blast, since one detonation must raise it by exactly
    // one. The effect also records who caused it and which cell blew up.
    const std::uint32_t seq = game.combat->p1.fx.seq;
    fire::resolve_pending_for(game, fire::member_unit(0));
    const std::string miss = ": 2D 2+2 +0 = 4 vs 11 miss";
    EXPECT_EQ(
        log_of(game),
        (Log{"Ada throws an explosive grenade at (10, 11): short: 2D 6+6 +0 = 12 vs 11 hit by 1 "
             "(hit) - Attack used",
             "Ada's explosive grenade goes off at (10, 11)", kAlarm,
             "  blast (1 sq, Pen 4) on Ada" + miss, "  blast (1 sq, Pen 4) on Bo" + miss}));
    EXPECT_TRUE(game.combat->fire.pending.empty());
    EXPECT_EQ(game.combat->p1.fx.seq, seq + 1);
    EXPECT_EQ(game.combat->p1.fx.unit, fire::member_unit(0));
    EXPECT_EQ(game.combat->p1.fx.blasts, (std::vector<Cell>{{10, 11}}));
    EXPECT_EQ(state::peek_ds(game, 0x6B91, 1), 7u);

    // Hands an entry straight to the resolver without going through the list. The cell is far from
    // everybody, so no blast line follows and the detonation is the last line of the log.
    fire::resolve_pending_entry(game, {fire::member_unit(0), {30, 60}, 129, {}, 1, false});
    EXPECT_EQ(log_of(game).back(), "Ada's explosive grenade goes off at (30, 60)");
    EXPECT_EQ(std::ranges::count(log_of(game), kAlarm), 1);
}

// A launched round raises the alarm when fired, not when it lands, and waits for the firer's turn
// in a later round. The first two faces make the shot, 6+6+2 = 14, and the last two the blast on
// NPC 1, 2+2+2 = 6.
TEST(FireThrown, LauncherRoundsLandAtTheFirersNextTurn) {
    GroundGame game = fight(armed(kLauncher));
    game.rng_state = dice_of({6, 6, 2, 2});
    fire::launch(game, {10, 15});
    EXPECT_EQ(log_of(game),
              (Log{"Ada fires the 4cm RAM GL-10 at (10, 15): 2D 6+6 +2 = 14 vs 11 hit by 3 (x2); a "
                   "marker on (10, 15)",
                   kAlarm}));
    // Firing takes one of the two loaded rounds from the weapon in hand and counts one use of
    // skill 22. A thrown grenade counts no use.
    EXPECT_EQ(state::peek_far(game, *orders::hand_object(game, 0).object, 2, 1), 1u);
    EXPECT_EQ(state::party_peek_byte(game, 0x102 + 0x79 + 22), 1u);
    ASSERT_EQ(game.combat->fire.pending.size(), 1u);
    EXPECT_TRUE(game.combat->fire.pending[0].launcher);
    // The two resolvers split the work. `resolve_pending_for` handles the unit's grenades, while
    // `resolve_pending` handles its launcher rounds and returns whether one landed. A round made
    // in the current round isn't due yet, so both calls leave the list alone.
    fire::resolve_pending_for(game, fire::member_unit(0));            // not a grenade
    EXPECT_FALSE(fire::resolve_pending(game, fire::member_unit(0)));  // made this round
    EXPECT_EQ(game.combat->fire.pending.size(), 1u);
    // Moving the round counter from 1 to 2 is enough to make the shot due.
    game.combat->p1.encounter->round = 2;
    EXPECT_TRUE(fire::resolve_pending(game, fire::member_unit(0)));
    EXPECT_TRUE(game.combat->fire.pending.empty());
    // Its blast reaches 9 squares; at Ada's 5 the penetration is 0, so only NPC 1 is rolled for.
    EXPECT_EQ(log_of(game)[2], "Ada's 4cm RAM GL-10 lands at (10, 15)");
    EXPECT_EQ(log_of(game)[3], "  blast (0 sq, Pen 9) on NPC 1: 2D 2+2 +2 = 6 vs 11 miss");
    // Four lines in total also shows that the landing didn't repeat the alarm raised by the shot.
    EXPECT_EQ(log_of(game).size(), 4u);
}

// A fallen firer gets no next turn, so the start of a round lands that member's launcher rounds at
// once. Bo's grenade stays pending in both runs, as this step settles launcher rounds only.
TEST(FireThrown, ARoundStartSettlesTheRoundsOfFallenFirers) {
    for (const bool fallen : {false, true}) {
        GroundGame game = fight(scene());
        const fire::Pending round_of_ada{fire::member_unit(0), {30, 60}, kLauncher, {}, 1, true};
        const fire::Pending grenade_of_bo{fire::member_unit(1), {30, 70}, 129, {}, 1, false};
        game.combat->fire.pending = {round_of_ada, grenade_of_bo};
        game.combat->p1.encounter->round = 2;
        // Zeroing this byte of Ada's record is what makes her count as fallen.
        if (fallen) state::party_poke_byte(game, 0x102 + 0x25, 0);
        fire::reload_after_rapid(game);
        if (fallen) {
            EXPECT_EQ(game.combat->fire.pending, std::vector<fire::Pending>{grenade_of_bo});
            EXPECT_EQ(log_of(game), (Log{"Ada's 4cm RAM GL-10 lands at (30, 60)", kAlarm}));
        } else {
            // With Ada still up, her round is kept but now stands behind the grenade, though it
            // was listed first.
            EXPECT_EQ(game.combat->fire.pending,
                      (std::vector<fire::Pending>{grenade_of_bo, round_of_ada}));
            EXPECT_TRUE(log_of(game).empty());
        }
    }
}

// Indoors, the weapon decides the new tile: 35, 36 or 37, with the cell's flag byte cleared from 1
// to 0. Tile 100 keeps both values although the detonation is logged. An unknown weapon number
// changes nothing and logs nothing.
TEST(FireThrown, DetonationsChangeTheTerrainIndoors) {
    struct Case {
        std::uint8_t weapon;
        bool launcher;
        std::uint8_t tile;
        std::uint8_t tile_after;
        std::uint8_t flags_after;
        bool logged;
    };
    const std::vector<Case> cases = {
        {kLauncher, true, 20, 35, 0, true}, {129, false, 20, 35, 0, true},
        {130, false, 99, 36, 0, true},      {131, false, 20, 37, 0, true},
        {129, false, 100, 100, 1, true},  // tile class 5: unchanged
        {200, false, 20, 20, 1, false},   // not a weapon: nothing happens
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        f.cell(30, 60, 1, c.tile).ds_byte(0x6FB3, 'I');
        GroundGame game = fight(f);
        fire::resolve_pending_entry(game,
                                    {fire::npc_unit(1), {30, 60}, c.weapon, {}, 1, c.launcher});
        const auto cell = fire::map_cell(game, 30, 60);
        EXPECT_EQ((*cell)[1], c.tile_after) << +c.weapon;
        EXPECT_EQ((*cell)[0], c.flags_after) << +c.weapon;
        // This word becomes 0xFFFF only when the tile really changed, so a detonation on tile 100
        // leaves it at 0.
        EXPECT_EQ(state::peek_ds(game, 0x6B73, 2), c.tile_after != c.tile ? 0xFFFFu : 0u);
        EXPECT_EQ(!log_of(game).empty(), c.logged) << +c.weapon;
    }
}

TEST(FireAlarm, LoudShotsQuietKillsAndTheLineOnce) {
    // Clears Ada's turn and hands the side back to the party, so that she can shoot repeatedly
    // within one round.
    const auto shoot_again = [](GroundGame& game) {
        game.combat->p1.turns[0] = {};
        game.combat->p1.encounter->side = round::Side::Party;
        fire::shoot(game, 1, 0);
    };
    // A loud shot raises the alarm once; after an end test resets `quiet` the line comes back.
    GroundGame game = fight(armed(kRifle, 20));
    // Three pairs of 2+2 make three misses, so NPC 1 survives as a target for every shot.
    game.rng_state = dice_of({2, 2, 2, 2, 2, 2});
    shoot_again(game);
    EXPECT_EQ(game.combat->p1.encounter->quiet, 2);
    shoot_again(game);
    EXPECT_EQ(std::ranges::count(log_of(game), kAlarm), 1);
    // A nonzero `quiet` is what holds the line back. Setting it to 0 lets the third shot log it
    // again, for two lines in total.
    game.combat->p1.encounter->quiet = 0;
    shoot_again(game);
    EXPECT_EQ(std::ranges::count(log_of(game), kAlarm), 2);
    EXPECT_EQ(state::peek_ds(game, 0x6D18, 1), 1u);

    // A laser that kills its only target stays quiet; one that wounds does not.
    for (const std::uint8_t hits : {1, 10}) {
        // Both runs roll the same 6+6 hit, and only the target's hits differ. With 1 the NPC dies
        // and `quiet` stays 0; with 10 it lives and `quiet` becomes 2.
        GroundGame laser = fight(armed(kLaserPistol, 20, 170, hits));
        laser.rng_state = dice_of({6, 6});
        fire::shoot(laser, 1, 0);
        EXPECT_EQ(laser.combat->p1.encounter->quiet, hits == 1 ? 0 : 2) << +hits;
    }

    // Tactical points are spent in the alarm step, before the alarm line.
    GroundGame tactic = fight(armed(kRifle, 20));
    // One declared point lifts the skill's +2 to the +3 seen in the log. It is paid from the pool
    // of 3 after the roll, leaving 2, even though the shot misses.
    tactic.combat->p22.declared = 1;
    tactic.combat->p22.round = 1;
    tactic.combat->p1.encounter->pools.first = 3;
    tactic.rng_state = dice_of({2, 2});
    fire::shoot(tactic, 1, 0);
    EXPECT_EQ(log_of(tactic),
              (Log{"Ada fires the 9mm rifle at NPC 1: medium: 2D 2+2 +3 = 7 vs 11 miss",
                   "Ada spends 1 tactical point (2 left this round)", kAlarm}));
}

// Without an encounter there is no end of turn to wait for, so the throw resolves its own entry
// before returning. The log then has no "Attack used" and no alarm line.
TEST(FireAlarm, OutsideAFightEveryPendingAttackGoesOffAtOnce) {
    GroundGame game = scene().game();  // a party-combat state, no encounter
    game.rng_state = dice_of({6, 6, 2, 2});
    fire::throw_at(game, {10, 14});
    EXPECT_EQ(
        log_of(game),
        (Log{"Ada throws an explosive grenade at (10, 14): short: 2D 6+6 +0 = 12 vs 11 hit by "
             "1 (hit)",
             "Ada's explosive grenade goes off at (10, 14)",
             "  blast (1 sq, Pen 4) on NPC 1: 2D 2+2 +0 = 4 vs 11 miss"}));
    EXPECT_TRUE(game.combat->fire.pending.empty());
}

}  // namespace

namespace {

TEST(FireThrown, ResolversKeepTheOrderOfTheRest) {
    GroundGame game = fight(scene());
    const auto grenade = [](std::uint8_t slot, std::int16_t col) {
        return fire::Pending{fire::member_unit(slot), {30, col}, 129, {}, 1, false};
    };
    const auto launched = [](std::uint8_t slot, std::int16_t col, std::uint16_t made) {
        return fire::Pending{fire::member_unit(slot), {30, col}, kLauncher, {}, made, true};
    };
    // Mixes grenades and launcher rounds, both members and two rounds, with a different column for
    // each entry so that it can be recognized later. Row 30 is far from the people on the map.
    game.combat->fire.pending = {grenade(0, 40), launched(0, 45, 1), grenade(1, 50),
                                 grenade(0, 60), launched(0, 65, 2), launched(1, 70, 1)};
    game.combat->p1.encounter->round = 2;
    // Takes out Ada's grenades at columns 40 and 60 and leaves the other four entries in their old
    // order.
    fire::resolve_pending_for(game, fire::member_unit(0));
    EXPECT_EQ(game.combat->fire.pending,
              (std::vector<fire::Pending>{launched(0, 45, 1), grenade(1, 50), launched(0, 65, 2),
                                          launched(1, 70, 1)}));
    // In round 2 Ada's shot from round 1 is due, while the one made in round 2 has to stay.
    EXPECT_TRUE(fire::resolve_pending(game, fire::member_unit(0)));  // only the one of round 1
    EXPECT_EQ(game.combat->fire.pending,
              (std::vector<fire::Pending>{grenade(1, 50), launched(0, 65, 2), launched(1, 70, 1)}));
    // Clears the rest in list order, ignoring owner, kind and round, so even the shot made this
    // round lands.
    fire::resolve_pending_all(game);
    EXPECT_TRUE(game.combat->fire.pending.empty());
    // Keeps only the detonation and landing lines. The alarm line would otherwise sit among them
    // and hide the order being compared.
    Log where;
    for (const std::string& line : log_of(game))
        if (line.starts_with("Ada's") || line.starts_with("Bo's")) where.push_back(line);
    EXPECT_EQ(
        where,
        (Log{"Ada's explosive grenade goes off at (30, 40)",
             "Ada's explosive grenade goes off at (30, 60)",
             "Ada's 4cm RAM GL-10 lands at (30, 45)", "Bo's explosive grenade goes off at (30, 50)",
             "Ada's 4cm RAM GL-10 lands at (30, 65)", "Bo's 4cm RAM GL-10 lands at (30, 70)"}));
    // Without a party-combat state there is nothing to resolve.
    game.combat.reset();
    EXPECT_FALSE(fire::resolve_pending(game, fire::member_unit(0)));
}

}  // namespace

}  // namespace combat_fire_thrown_test
