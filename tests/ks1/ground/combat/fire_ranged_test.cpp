/*
 * Follows a single shot from the dice to its consequences: grading a roll, weakening penetration
 * with range, spending rounds and booking use, and walking the line of fire to find who else may
 * be struck. The last test checks the entry point that picks shooting, throwing, launching or
 * melee from what the member has ready. Logs are compared exactly under fixed dice, and counting
 * the draws shows that no extra roll slipped in. Builder changes come before the encounter opens;
 * changes to the combat state come after.
 */
#include "ks1/ground/combat/fire_ranged.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_fire_ranged_test {

namespace {

using namespace ks1;
using fire_test::dice;
using fire_test::draws_since;
using fire_test::log_of;
using Log = std::vector<std::string>;
using round::Cell;

constexpr std::uint8_t kRifle = 7;      // 9mm rifle: pen 4, damage 3, skill 50
constexpr std::uint8_t kAutoRifle = 8;  // 7mm auto rifle: autofire 2, skill 11
constexpr std::uint16_t kSkills = 41;   // member record: skill levels
constexpr std::uint16_t kProgress = 0x79;

// Ada (slot 0, the leader) at (10, 10) with a weapon and level 3 in its skill, hostile NPC 1 at
// (10, 15) named by its cell, Bo (slot 1).
kit::FightBuilder scene(std::uint8_t item = kRifle, std::uint8_t rounds = 20,
                        std::uint16_t cols = 40) {
    kit::FightBuilder f(3, cols);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = 15}).occupant(10, 15, 1);
    f.hand(0, item, 3, rounds);
    // Looks up the skill from the weapon, so both rifles shoot at +3. The item must be in the
    // weapon table, because the result is dereferenced unchecked.
    f.party_block().member_byte(0, kSkills + fire::weapon_for_item(item)->skill, 3);
    return f;
}

GroundGame fight(const kit::FightBuilder& f) {
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    return game;
}

// Reads slot 0's use counter for a skill, one byte in the member record that starts at 0x102.
std::uint32_t progress(const GroundGame& game, std::uint8_t skill) {
    return state::party_peek_byte(game, static_cast<std::uint16_t>(0x102 + kProgress + skill));
}

// The loaded rounds are the byte at offset 2 of the object in hand; slot 0 must be holding one.
std::uint32_t charge(const GroundGame& game) {
    return state::peek_far(game, *orders::hand_object(game, 0).object, 2, 1);
}

TEST(FireRoll, GradesAndTexts) {
    struct Case {
        std::int32_t d1, d2, dm, target;
        // Wide means short of the target by two or more. It decides whom a stray shot can strike
        // later on.
        bool hit, wide;
        std::string text;
    };
    // The margin sets the grade: 0 grazes, 1 hits, 2 and 3 double, 4 to 7 give x4, and 8 gives x8.
    // The first case totals 10 against 3 and still fails on its natural 2, but is not wide, since
    // its total is not short.
    const std::vector<Case> cases = {
        {1, 1, 8, 3, false, false, "fumble"},  // a natural 2 misses whatever the modifier
        {1, 1, -8, 3, false, true, "fumble"},        {3, 4, 0, 7, true, false, "hit by 0 (graze)"},
        {4, 4, 0, 7, true, false, "hit by 1 (hit)"}, {4, 5, 0, 7, true, false, "hit by 2 (x2)"},
        {5, 5, 0, 7, true, false, "hit by 3 (x2)"},  {6, 5, 0, 7, true, false, "hit by 4 (x4)"},
        {6, 6, 2, 7, true, false, "hit by 7 (x4)"},  {6, 6, 3, 7, true, false, "hit by 8 (x8)"},
        {3, 3, 0, 7, false, false, "miss"},  // one short: a near miss
        {2, 3, 0, 7, false, true, "miss"},   // two short: wide
    };
    for (const Case& c : cases) {
        // The task takes the target before the modifier, while the cases list them the other way
        // round. Both are plain integers, so swapping them would compile without complaint.
        const fire::Task task{fire::Difficulty::Routine, c.target, c.dm};
        const fire::AttackRoll r = fire::grade_roll(c.d1, c.d2, task);
        EXPECT_EQ(r.hit, c.hit) << c.text;
        EXPECT_EQ(r.wide, c.wide) << c.text;
        EXPECT_EQ(r.fumble, c.d1 + c.d2 == 2);
        EXPECT_EQ(fire::grade_text(r), c.text);
    }
    const fire::Task task{fire::Difficulty::Difficult, 11, 0};
    EXPECT_EQ(fire::roll_text(fire::grade_roll(2, 3, task), task), "2D 2+3 +0 = 5 vs 11 miss");
    const fire::Task minus{fire::Difficulty::Difficult, 11, -2};
    EXPECT_EQ(fire::roll_text(fire::grade_roll(6, 6, minus), minus), "2D 6+6 -2 = 10 vs 11 miss");

    // The dice come from the game's generator, the first die drawn first.
    GroundGame game = scene().game();
    game.rng_state = dice({2, 5});
    const fire::AttackRoll drawn = fire::attack_roll(game, task);
    EXPECT_EQ(drawn.d1, 2);
    EXPECT_EQ(drawn.d2, 5);
}

TEST(FireShoot, PenetrationFalloff) {
    fire::WeaponDesc w;
    w.pen = 7;
    w.pen_falloff = 1;
    w.falloff_step = 2;
    // Bands 0 to 2 keep the full value; it is then halved at band 3 and again at band 5, in whole
    // numbers: 7, 3, 1. The loop runs to band 5 so that it passes both halvings.
    const std::vector<std::int32_t> expected = {7, 7, 7, 3, 3, 1};
    for (std::uint8_t band = 0; band < 6; ++band)
        EXPECT_EQ(fire::band_pen(w, band), expected[band]);
    // A zero in either field turns the falloff off, so band 5 keeps the full 7 in this check and
    // in the next.
    w.pen_falloff = 0;
    EXPECT_EQ(fire::band_pen(w, 5), 7);
    w.pen_falloff = 1;
    w.falloff_step = 0;
    EXPECT_EQ(fire::band_pen(w, 5), 7);
}

TEST(FireShoot, ShotsBurstsAndRefusals) {
    struct Case {
        std::string what;
        std::uint8_t item = kRifle;
        std::uint8_t rounds = 20;
        // Zero is an ordinary single shot.
        std::uint32_t flags = 0;
        std::vector<std::uint32_t> faces{};
        Log log{};
        // Rounds left in the gun. A refusal leaves them as they were, a single shot takes one, and
        // the burst here takes all three.
        std::uint32_t charge_left = 0;
        std::uint32_t uses = 0;  // rise of each of the two use counters
        std::int32_t pool = 10;  // NPC 1's hit points after
        // False removes the combat state before the shot, which must then do nothing at all: no
        // log line, no draw and no round spent.
        bool state = true;
    };
    const std::string fires = "Ada fires the 9mm rifle at NPC 1: medium: ";
    const std::string bursts = "Ada fires the 7mm auto rifle at NPC 1: medium: ";
    const std::string alarm = "The alarm is raised: surprise lost";
    // Damage 3 at x2 takes 6 of the NPC's 10 points, leaving 4, and a graze takes 1. Unlike a
    // missed melee attack, a missed gunshot still raises the alarm. The burst's first roll hits,
    // so its later misses do not turn the single use into a double one.
    const std::vector<Case> cases = {
        {.what = "a hit",
         .faces = {6, 5},
         .log = {fires + "2D 6+5 +3 = 14 vs 11 hit by 3 (x2)", "Pen 4 vs AV 0: 6 damage to NPC 1",
                 alarm},
         .charge_left = 19,
         .uses = 1,
         .pool = 4},
        {.what = "a miss that strikes nobody counts the use twice",
         .faces = {2, 3},
         .log = {fires + "2D 2+3 +3 = 8 vs 11 miss", alarm},
         .charge_left = 19,
         .uses = 2},
        {.what = "pinpoint: one step harder",
         .flags = fire::kPinpointShot,
         .faces = {6, 6},
         .log = {fires + "2D 6+6 +3 = 15 vs 15 hit by 0 (graze) (pinpoint)",
                 "Pen 4 vs AV 0: 1 damage to NPC 1", alarm},
         .charge_left = 19,
         .uses = 1,
         .pool = 9},
        {.what = "no autofire", .flags = fire::kBurst, .log = {"no autofire"}, .charge_left = 20},
        {.what = "a burst of 3 rounds from a magazine of 3; a lone target is rolled for again",
         .item = kAutoRifle,
         .rounds = 3,
         .flags = fire::kBurst,
         .faces = {6, 5, 1, 1, 2, 2},
         .log = {bursts + "2D 6+5 +3 = 14 vs 11 hit by 3 (x2) (burst, 3 rounds)",
                 "Pen 3 vs AV 0: 6 damage to NPC 1", "  burst on NPC 1: 2D 1+1 +3 = 5 vs 11 fumble",
                 "  burst on NPC 1: 2D 2+2 +3 = 7 vs 11 miss", alarm},
         .charge_left = 0,
         .uses = 1,
         .pool = 4},
        {.what = "a burst needs two rounds",
         .item = kAutoRifle,
         .rounds = 1,
         .flags = fire::kBurst,
         .log = {"a burst needs two rounds or more"},
         .charge_left = 1},
        {.what = "rapid fire only starts the list",
         .flags = fire::kRapidFire,
         .log = {"Rapid fire at NPC 1: click up to 2 more hostiles in the arc, Enter fires"},
         .charge_left = 20},
        {.what = "without a party-combat state",
         .faces = {6, 6},
         .charge_left = 20,
         .state = false},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene(c.item, c.rounds));
        if (!c.state) game.combat.reset();
        game.rng_state = fire_test::dice_of(c.faces);
        const std::uint32_t start = game.rng_state;
        fire::shoot(game, 1, c.flags);
        EXPECT_EQ(log_of(game), c.log) << c.what;
        // Equal counts mean that each supplied die was used and none was drawn beyond them;
        // without combat state the supplied dice must stay untouched.
        EXPECT_EQ(draws_since(start, game.rng_state), c.state ? c.faces.size() : 0) << c.what;
        EXPECT_EQ(charge(game), c.charge_left) << c.what;
        const std::uint8_t skill = fire::weapon_for_item(c.item)->skill;
        EXPECT_EQ(progress(game, skill), c.uses) << c.what;
        // A shot books its use under skill 36 as well as under the weapon's own skill, by the same
        // amount.
        EXPECT_EQ(progress(game, 36), c.uses) << c.what;
        // The pools and the rapid list belong to the combat state, so they can be looked at only
        // when it was kept.
        if (c.state) {
            const auto pool = game.combat->pools.find(1);
            // A pool entry appears only once damage has been booked; until then the NPC still has
            // its full 10 points.
            EXPECT_EQ(pool == game.combat->pools.end() ? 10 : pool->second, c.pool) << c.what;
            EXPECT_EQ(game.combat->fire.rapid.has_value(), (c.flags & fire::kRapidFire) != 0);
        }
    }
}

TEST(FireShoot, TheLineWalk) {
    // NPC 1 is the target at (10, 15); NPC 2 stands behind it at (10, 17) and NPC 3 in front at
    // (10, 13), both in the target's band; Bo may stand behind or on the target's cell.
    struct Case {
        std::string what;
        // Handed to the walk already graded. The target is settled by this roll, so it appears
        // among the examined units without drawing dice of its own.
        std::vector<std::uint32_t> roll;   // the shot's dice (not drawn)
        std::vector<std::uint32_t> faces;  // the further rolls' dice
        std::function<void(kit::FightBuilder&)> build;
        std::vector<round::Unit> examined;
        // Empty when nobody is struck; the end cell is then the target's own cell.
        std::optional<round::Unit> struck;
        Cell end;
        Log log;
    };
    const round::Unit t = fire::npc_unit(1), n2 = fire::npc_unit(2), n3 = fire::npc_unit(3);
    const round::Unit bo = fire::member_unit(1);
    const auto behind = [](kit::FightBuilder& f) {
        f.npc({.n = 2, .row = 10, .col = 17}).occupant(10, 17, 2);
    };
    const auto both = [&](kit::FightBuilder& f) {
        behind(f);
        f.npc({.n = 3, .row = 10, .col = 13}).occupant(10, 13, 3);
    };
    const auto bo_at = [](std::int16_t col) {
        // The column is captured by value because the returned function outlives this call; a
        // reference would dangle.
        return [col](kit::FightBuilder& f) { f.walker(0, 10, 10).walker(1, 10, col); };
    };
    // With +3, dice 4 and 3 make 10 against 11, a near miss, and 1 and 2 make 6, a wide one. Both
    // carry on along the line, but only the wide one rolls for a member. A hit ends the walk at
    // the target, so NPC 2 behind it is not examined. NPC 2 dies in the second case because damage
    // 3 at x4 is 12 against its 10 points.
    const std::vector<Case> cases = {
        {"a hit strikes the target",
         {6, 5},
         {},
         behind,
         {t},
         t,
         {10, 15},
         {"Pen 4 vs AV 0: 6 damage to NPC 1"}},
        {"a near miss goes on to the unit behind",
         {4, 3},
         {6, 6},
         behind,
         {t, n2},
         n2,
         {10, 17},
         {"  in the line: NPC 2: 2D 6+6 +3 = 15 vs 11 hit by 4 (x4)", "NPC 2 is dead"}},
        {"the unit in front is rolled for first",
         {4, 3},
         {1, 1, 2, 2},
         both,
         {n3, t, n2},
         std::nullopt,
         {10, 15},
         {"  in the line: NPC 3: 2D 1+1 +3 = 5 vs 11 fumble",
          "  in the line: NPC 2: 2D 2+2 +3 = 7 vs 11 miss"}},
        {"a near miss passes a member", {4, 3}, {}, bo_at(17), {t}, std::nullopt, {10, 15}, {}},
        {"a wide miss may strike a member",
         {1, 2},
         {2, 2},
         bo_at(17),
         {t, bo},
         std::nullopt,
         {10, 15},
         {"  in the line: Bo: 2D 2+2 +3 = 7 vs 11 miss"}},
        {"a unit on the target's cell is passed over",
         {1, 2},
         {},
         bo_at(15),
         {t},
         std::nullopt,
         {10, 15},
         {}},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        GroundGame game = fight(f);
        game.rng_state = fire_test::dice_of(c.faces);
        const std::uint32_t start = game.rng_state;
        const fire::Task task{fire::Difficulty::Difficult, 11, 3};
        // The penetration is passed in as a number, 4 here, so the walk is tested apart from the
        // falloff with range.
        const fire::Strike strike{*fire::weapon_for_item(kRifle), task, 4, false};
        const fire::AttackRoll roll = fire::grade_roll(static_cast<std::int32_t>(c.roll[0]),
                                                       static_cast<std::int32_t>(c.roll[1]), task);
        const fire::ShotLine line = fire::shot_along_line(game, fire::member_unit(0), t, {10, 10},
                                                          {10, 15}, strike, roll, 0, false);
        EXPECT_EQ(line.examined, c.examined) << c.what;
        EXPECT_EQ(line.struck, c.struck) << c.what;
        EXPECT_EQ(line.end, c.end) << c.what;
        EXPECT_EQ(log_of(game), c.log) << c.what;
        EXPECT_EQ(draws_since(start, game.rng_state), c.faces.size()) << c.what;
    }
}

TEST(FireShoot, ATargetBeyondTheLinesLastCellTakesItsHit) {
    // 40 cells away: the line of fire ends after 29 cells, short of the target.
    kit::FightBuilder f = scene(kRifle, 20, 80);
    f.npc({.n = 1, .row = 10, .col = 50}).occupant(10, 50, 1);
    GroundGame game = fight(f);
    const fire::Task task{fire::Difficulty::Formidable, 15, 3};
    const fire::Strike strike{*fire::weapon_for_item(kRifle), task, 2, false};
    // The roll is 6 + 6 + 3 = 15 against 15, the smallest possible hit. A graze does 1 point, so
    // the log shows that the grade was kept although the line stops short of the target.
    const fire::ShotLine line =
        fire::shot_along_line(game, fire::member_unit(0), fire::npc_unit(1), {10, 10}, {10, 50},
                              strike, fire::grade_roll(6, 6, task), 0, false);
    EXPECT_EQ(line.struck, fire::npc_unit(1));
    EXPECT_EQ(log_of(game), (Log{"Pen 2 vs AV 0: 1 damage to NPC 1"}));
}

}  // namespace

namespace {

// Only the first log line is compared, since it already names the action chosen; the lines after
// it belong to the tests of that action.
TEST(FireAttack, TheBranchOfTheWeaponClass) {
    struct Case {
        std::string what;
        std::function<void(kit::FightBuilder&)> build;
        std::uint32_t flags;
        std::string first_line;
        bool engaged;
    };
    const std::vector<Case> cases = {
        {"a gun shoots", [](kit::FightBuilder&) {}, 0,
         "Ada fires the 9mm rifle at NPC 1: medium: 2D 2+2 +3 = 7 vs 11 miss", true},
        {"a readied grenade is thrown at the NPC's cell",
         [](kit::FightBuilder& f) {
             // The rifle from the scene is still in hand, so this also shows that a readied
             // grenade goes before the gun.
             f.ds_byte(0x5C54 + 3, 1).party_block().member_byte(0, 0xC9, 1);
         },
         0,
         "Ada throws an explosive grenade at (10, 15): short: 2D 2+2 +0 = 4 vs 11 miss, scatter to "
         "(9, 15) - Attack used",
         true},
        {"a launcher fires at it", [](kit::FightBuilder& f) { f.hand(0, 17, 1, 2); }, 0,
         "Ada fires the 4cm RAM GL-10 at (10, 15): 2D 2+2 +0 = 4 vs 11 miss; a marker on (9, 15)",
         true},
        {"a blade strikes, bit 24 disarms",
         [](kit::FightBuilder& f) {
             f.hand(0, 26, 0, 0, 2, 0).npc({.n = 1, .row = 10, .col = 11}).occupant(10, 11, 1);
         },
         fire::kDisarm,
         "Ada attacks NPC 1 with the dagger: close: 2D 2+2 -1 = 3 vs 7 miss (disarm)", true},
        {"an empty hand", [](kit::FightBuilder& f) { f.hand(0, 40, 0, 0, 1, 0); }, 0,
         "no weapon in hand", false},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        GroundGame game = fight(f);
        // Two dice for the attack and a third for the scatter: the throw and the launcher both
        // miss and land one row up, at (9, 15).
        game.rng_state = dice({2, 2, 1});
        fire::attack(game, 1, c.flags);
        // The first line is read next, which is not allowed on an empty log, so the test must stop
        // here.
        ASSERT_FALSE(log_of(game).empty()) << c.what;
        EXPECT_EQ(log_of(game).front(), c.first_line) << c.what;
        // The entry is looked for before it is indexed, so a missing NPC counts as not engaged.
        EXPECT_EQ(game.combat->p1.npcs.contains(1) && game.combat->p1.npcs[1].engaged, c.engaged)
            << c.what;
    }
    // A rapid-fire order being set up takes the click, and nothing else happens.
    GroundGame game = fight(scene());
    // With an order open, the attack goes to the target picker, which refuses NPC 1 as a
    // duplicate. The NPC gets no entry in the round's records, so the click did not count as an
    // attack on it.
    game.combat->fire.rapid = std::vector<std::uint8_t>{1};
    fire::attack(game, 1, 0);
    EXPECT_EQ(log_of(game), Log{"already a target"});
    EXPECT_FALSE(game.combat->p1.npcs.contains(1));
}

}  // namespace

}  // namespace combat_fire_ranged_test
