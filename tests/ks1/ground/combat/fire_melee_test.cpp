/*
 * Checks close combat in two stages: the plan, which either refuses with a reason or yields a
 * target number, a modifier and notes, and the strike, which rolls against it, wounds or disarms,
 * and closes the member's turn. Cases change the builder before the encounter opens and the
 * running game after it, because turns, tactical points and disarmed NPCs exist only in the open
 * combat. Fixed dice make the logs exact. The strike's effects are read from the log, the
 * encounter's quiet value, the disarmed list and the hit point pools.
 */
#include "ks1/ground/combat/fire_melee.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_fire_melee_test {

namespace {

using namespace ks1;
using fire_test::dice_of;
using fire_test::log_of;
using Log = std::vector<std::string>;

constexpr std::uint8_t kDagger = 26;  // pen 2, damage 2, skill 15, block 1
constexpr std::uint8_t kRifle = 7;

// Ada (slot 0, the leader) at (10, 10) with a dagger, hostile NPC 1 on the diagonal neighbour
// (11, 11) holding a revolver.
kit::FightBuilder scene(std::uint8_t npc_hits = 10) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    // A diagonal neighbour counts as adjacent, so the scene as it stands allows an attack.
    f.npc({.n = 1, .row = 11, .col = 11, .hits = npc_hits}).occupant(11, 11, 1);
    f.hand(0, kDagger, 0, 0, 2, 0);
    return f;
}

GroundGame fight(const kit::FightBuilder& f) {
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    return game;
}

TEST(FireChecks, MeleePlansAndRefusals) {
    struct Case {
        std::string what;
        // Runs before the encounter opens, for what belongs to the map, the members and the NPCs.
        std::function<void(kit::FightBuilder&)> build;
        // Runs on the open game, for state that does not exist until then.
        std::function<void(GroundGame&)> change;
        // Empty when a plan is expected; otherwise the exact reason, and the fields below are not
        // compared.
        std::optional<std::string> refusal;
        std::int32_t target = 0;
        std::int32_t dm = 0;
        std::vector<std::string> notes{};
    };
    const auto none = [](auto&) {};
    const auto skilled = [](kit::FightBuilder& f) { f.party_block().member_byte(0, 41 + 15, 2); };
    // Replaces the NPC's weapon and also gives Ada skill 2, so only the defender's side differs
    // from the case before.
    const auto npc_dagger = [&](kit::FightBuilder& f) {
        skilled(f);
        f.npc({.n = 1, .row = 11, .col = 11, .weapon = kDagger});
    };
    // The modifier is the attacker's skill, strength and tactical points less the defender's skill
    // and block: 2 + 0 - 1 - 1 = 0 against the dagger. The target starts at 7; an unskilled
    // attacker makes it a step harder and an unskilled defender a step easier, so both together
    // stay at 7 and the defender alone gives 3.
    const std::vector<Case> cases = {
        {"two unskilled fighters",
         none,
         none,
         std::nullopt,
         7,
         -1,
         {"skill 0", "Str +0", "vs skill 0 block 1", "unskilled", "defender unskilled"}},
        {"a skilled attacker against an unarmed defender",
         skilled,
         none,
         std::nullopt,
         3,
         1,
         {"skill 2", "Str +0", "vs skill 0 block 1", "defender unskilled"}},
        {"against a dagger",
         npc_dagger,
         none,
         std::nullopt,
         7,
         0,
         {"skill 2", "Str +0", "vs skill 1 block 1"}},
        {"against a disarmed dagger",
         npc_dagger,
         [](GroundGame& g) { g.combat->fire.disarmed = {1}; },
         std::nullopt,
         3,
         1,
         {"skill 2", "Str +0", "vs skill 0 block 1", "defender unskilled"}},
        {"tactical points",
         none,
         [](GroundGame& g) {
             // Two declared points lift the modifier of the first case from -1 to 1; target and
             // notes stay as they were.
             g.combat->p22.declared = 2;
             g.combat->p22.round = 1;
         },
         std::nullopt,
         7,
         1,
         {"skill 0", "Str +0", "vs skill 0 block 1", "unskilled", "defender unskilled"}},
        {"two cells away",
         [](kit::FightBuilder& f) { f.npc({.n = 1, .row = 12, .col = 11}).occupant(12, 11, 1); },
         none, "not adjacent"},
        {"gone comes before down",
         [](kit::FightBuilder& f) {
             // Both reasons hold at once here, which pins the order of the checks: the NPC's
             // absence is reported before the attacker's state.
             f.npc({.n = 1, .row = 11, .col = 11, .level = 3});
             f.member({.slot = 0, .name = "Ada", .hits = 0});
         },
         none, "gone"},
        {"down", [](kit::FightBuilder& f) { f.member({.slot = 0, .name = "Ada", .hits = 0}); },
         none, "down"},
        {"classic combat", none, [](GroundGame& g) { g.combat.reset(); }, "Classic 1990 combat"},
        {"a rifle", [](kit::FightBuilder& f) { f.hand(0, kRifle, 1, 5); }, none,
         "no melee weapon in hand"},
        {"attacked", none, [](GroundGame& g) { g.combat->p1.turns[0].attacked = true; },
         "no Attack left"},
        {"ran", none, [](GroundGame& g) { g.combat->p1.turns[0].speed = 2; },
         "ran: no melee this turn"},
        {"has acted", none, [](GroundGame& g) { g.combat->p1.turns[0].done = true; }, "has acted"},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        GroundGame game = fight(f);
        c.change(game);
        const fire::PlanResult plan = fire::check_melee(game, 0, 1);
        if (c.refusal) {
            // The error is read only when there is no plan; a plan that should have been refused
            // shows up as "a plan" in the failure message.
            EXPECT_EQ(plan ? std::string("a plan") : plan.error(), *c.refusal) << c.what;
            continue;
        }
        // Has to stop the test on failure, since the lines below reach through the plan.
        ASSERT_TRUE(plan) << c.what << ": " << plan.error();
        EXPECT_EQ(plan->target, c.target) << c.what;
        EXPECT_EQ(plan->dm, c.dm) << c.what;
        EXPECT_EQ(plan->notes, c.notes) << c.what;
        EXPECT_EQ(plan->label, "NPC 1");
    }
    // A blade's pen against mesh (melee 2): low penetration, a "hit" does 1 point, an "x4" 4.
    const std::int32_t mesh = fire::armour_for_item(30)->values.melee;
    // The last argument is a grade, not a factor: 1 is the plain hit and 3 the x4. Low penetration
    // halves the result, so damage 2 gives 1, and 2 x 4 = 8 gives 4.
    EXPECT_EQ(fire::damage_points(2, mesh, true, 2, 1), 1);
    EXPECT_EQ(fire::damage_points(2, mesh, true, 2, 3), 4);
}

TEST(FireMelee, StrikesDisarmsAndTheAlarm) {
    struct Case {
        std::string what;
        std::vector<std::uint32_t> faces;
        bool disarm;
        std::uint8_t npc_hits;
        Log log;
        // The encounter's quiet value after the strike: 0 while surprise holds, 2 once the alarm
        // has been raised.
        std::uint16_t quiet;
        std::vector<std::uint8_t> disarmed{};
    };
    const std::string line = "Ada attacks NPC 1 with the dagger: close: ";
    const std::string alarm = "The alarm is raised: surprise lost";
    // With the modifier of -1, dice 2 and 3 make 4 against 7, and 6 and 6 make 11, a hit by 4.
    // That x4 turns damage 2 into 8: an NPC with 10 points lives and raises the alarm, one with 5
    // dies silently.
    const std::vector<Case> cases = {
        {"a miss raises no alarm",
         {2, 3},
         false,
         10,
         {line + "2D 2+3 -1 = 4 vs 7 miss", "Ada: turn over"},
         0},
        {"a wound does",
         {6, 6},
         false,
         10,
         {line + "2D 6+6 -1 = 11 vs 7 hit by 4 (x4)", "Pen 2 vs AV 0: 8 damage to NPC 1", alarm,
          "Ada: turn over"},
         2},
        {"a kill does not",
         {6, 6},
         false,
         5,
         {line + "2D 6+6 -1 = 11 vs 7 hit by 4 (x4)", "NPC 1 is dead", "Ada: turn over"},
         0},
        {"a disarm does no damage, even at x8",
         {6, 6},
         true,
         10,
         {line + "2D 6+6 -1 = 11 vs 7 hit by 4 (x4) (disarm)", "NPC 1 is disarmed for the round",
          alarm, "Ada: turn over"},
         2,
         {1}},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene(c.npc_hits));
        game.rng_state = dice_of(c.faces);
        fire::melee(game, 1, c.disarm);
        // The fight step then goes on: a living NPC takes its turn.
        const Log log = log_of(game);
        // Guards the prefix comparison below, which would run past the end of a shorter log.
        ASSERT_GE(log.size(), c.log.size()) << c.what;
        EXPECT_EQ(Log(log.begin(), log.begin() + c.log.size()), c.log) << c.what;
        EXPECT_EQ(game.combat->p1.encounter->quiet, c.quiet) << c.what;
        EXPECT_EQ(game.combat->fire.disarmed, c.disarmed) << c.what;
        EXPECT_TRUE(game.combat->p1.turns[0].done);
        if (c.disarm) {
            // No pool entry at all means that no damage was booked, which says more than an
            // unchanged number would.
            EXPECT_EQ(game.combat->pools.count(1), 0u);
        }
    }
}

// Compare the miss in the test above, where an unmoved Ada gets a "turn over" line from the
// strike. Ending the turn a second time here could cut into whoever acts next.
TEST(FireMelee, AMemberThatMovedEndsOnlyItsOwnTurn) {
    // Having moved, the attack finishes the turn in the booking; the strike adds no second end.
    GroundGame game = fight(scene());
    game.combat->p1.turns[0].moved = true;
    game.rng_state = dice_of({2, 3});
    fire::melee(game, 1, false);
    const Log log = log_of(game);
    // The first line is read by index just below, so an empty log must stop the test here.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Ada attacks NPC 1 with the dagger: close: 2D 2+3 -1 = 4 vs 7 miss");
    // The whole log is searched, not just its start, because the fight may go on after the strike
    // and a late second end would show there.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Ada: turn over"), 0);
    EXPECT_TRUE(game.combat->p1.turns[0].done);
    EXPECT_EQ(game.combat->p1.turns[0].mp, 0);
}

}  // namespace

}  // namespace combat_fire_melee_test
