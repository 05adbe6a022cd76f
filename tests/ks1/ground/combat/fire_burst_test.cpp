/*
 * Pins the rules for firing at more than one unit: whom a burst rolls for next, how a blast
 * weakens outward, and how a rapid-fire order is built up, fired, refused and paid for with a
 * reload. Tests start from one scene, let a case alter the builder, and open the encounter only
 * then. The generator state is set to give known dice, so log lines can be compared word for word
 * and draws counted. The rapid list, the reloading flags and the disarmed list in the combat's
 * fire state carry the order from picking to volley to reload.
 */
#include "ks1/ground/combat/fire_burst.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_fire_burst_test {

namespace {

using namespace ks1;
using fire_test::dice_of;
using fire_test::draws_since;
using fire_test::log_of;
using Log = std::vector<std::string>;
using round::Cell;
using round::Unit;

constexpr std::uint8_t kRifle = 7;  // 9mm rifle: rapid fire, magazine 20, skill 50

// Ada (slot 0, the leader) at (10, 10) with a rifle and level 3 in it, Bo beside her in the
// grouped party, hostile NPC 1 at (10, 15).
kit::FightBuilder scene(std::uint8_t magazines = 3) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = 15}).occupant(10, 15, 1);
    // The 20 rounds are the ones loaded in the rifle; the magazines are spares, counted apart from
    // them.
    f.hand(0, kRifle, magazines, 20);
    // Skill levels begin at offset 41 of the member record and the rifle uses skill 50, so this
    // level is the +3 in the expected volley lines.
    f.party_block().member_byte(0, 41 + 50, 3);
    return f;
}

// Sets the NPC's own position and the map's occupant together, so that the two agree. Attitude 0
// is a hostile; the cases use 1 for police and 2 for another NPC that may not be picked.
kit::FightBuilder& npc(kit::FightBuilder& f, std::uint8_t n, std::int16_t row, std::int16_t col,
                       std::uint8_t attitude = 0) {
    return f.npc({.n = n, .row = row, .col = col, .attitude = attitude}).occupant(row, col, n);
}

// Builder calls must be finished before this, since the game is made from the builder here. The
// encounter has to be open before a test touches the fire state or the turns.
GroundGame fight(const kit::FightBuilder& f) {
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    return game;
}

// Reads the loaded rounds, one byte at offset 2 of the object in slot 0's hand. Offset 1 of the
// same object holds the spare magazines. The object is dereferenced unchecked, so slot 0 must be
// holding something.
std::uint32_t charge(const GroundGame& game) {
    return state::peek_far(game, *orders::hand_object(game, 0).object, 2, 1);
}

Unit npc_u(std::uint8_t n) {
    return fire::npc_unit(n);
}

TEST(FireBurst, BurstTargets) {
    // Around NPC 1: NPC 2 behind it on the line (distance 6), NPC 3 off the line at distance 4,
    // NPC 4 off the line at distance 6, police NPC 5 off the line.
    const auto ring = [](kit::FightBuilder& f) {
        npc(f, 2, 10, 16);
        npc(f, 3, 9, 14);
        npc(f, 4, 11, 16);
        // Mirrors NPC 3 across the line and so is just as near, but with attitude 1 it must turn
        // up in no expected list.
        npc(f, 5, 11, 14, 1);
    };
    struct Case {
        std::string what;
        std::function<void(kit::FightBuilder&)> build;
        // An upper limit, not a promised length: the first case asks for 4 and gets 3, because
        // with NPC 2 on the line the list is not filled up with NPC 1.
        std::uint8_t count;
        std::vector<Unit> examined;
        std::vector<Unit> out;
    };
    // The order matters because the dice are drawn in it. NPC 2 at distance 6 comes before NPC 3
    // at distance 4 since it is on the line; off the line, distance decides, so NPC 3 precedes NPC
    // 4.
    const std::vector<Case> cases = {
        {"on the line first, then the nearer", ring, 4, {}, {npc_u(2), npc_u(3), npc_u(4)}},
        {"only count of them", ring, 2, {}, {npc_u(2), npc_u(3)}},
        {"examined units are left out", ring, 3, {npc_u(2)}, {npc_u(3), npc_u(4)}},
        {"a lone target is rolled for count times",
         [](kit::FightBuilder&) {},
         2,
         {},
         {npc_u(1), npc_u(1)}},
        {"padding stops when another hostile stands in the line",
         [](kit::FightBuilder& f) { npc(f, 6, 10, 13); },
         2,
         {},
         {}},
        {"padded after the neighbours",
         [](kit::FightBuilder& f) { npc(f, 3, 9, 14); },
         3,
         {},
         {npc_u(3), npc_u(1), npc_u(1)}},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        c.build(f);
        const GroundGame game = fight(f);
        EXPECT_EQ(fire::burst_targets(game, fire::member_unit(0), npc_u(1), {10, 10}, {10, 15},
                                      c.count, c.examined),
                  c.out)
            << c.what;
    }
}

TEST(FireBurst, BlastReachAndFalloff) {
    // The values sit on both sides of each step: a further square is gained at 23, 38 and 53,
    // fifteen apart. The table agrees with (value - 8) / 15 in whole numbers, so 150 gives 142 /
    // 15 = 9, not 10.
    const std::vector<std::pair<std::uint8_t, std::int32_t>> reach = {
        {0, 0}, {22, 0}, {23, 1}, {30, 1}, {37, 1}, {38, 2}, {52, 2}, {53, 3}, {150, 9}};
    for (const auto& [value, squares] : reach)
        EXPECT_EQ(fire::blast_reach(value), squares) << +value;

    // NPC 1 on the centre, NPC 2 one square off, NPC 3 two squares off; every roll misses.
    struct Case {
        // Penetration at the centre. Each square outward halves it in whole numbers: 8 gives 4 and
        // 2, while 3 gives 1 and then 0. An outer square left with 0 gets no roll, but the centre
        // is rolled for even at 0.
        std::int32_t pen;
        std::vector<Unit> examined;
        Log log;
    };
    const std::string miss = ": 2D 2+2 +0 = 4 vs 11 miss";
    const std::vector<Case> cases = {
        {8,
         {},
         {"  blast (0 sq, Pen 8) on NPC 1" + miss, "  blast (1 sq, Pen 4) on NPC 2" + miss,
          "  blast (2 sq, Pen 2) on NPC 3" + miss}},
        {3, {}, {"  blast (0 sq, Pen 3) on NPC 1" + miss, "  blast (1 sq, Pen 1) on NPC 2" + miss}},
        {0, {}, {"  blast (0 sq, Pen 0) on NPC 1" + miss}},
        {8, {npc_u(1), npc_u(3)}, {"  blast (1 sq, Pen 4) on NPC 2" + miss}},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        npc(f, 2, 10, 16);
        npc(f, 3, 12, 13);
        GroundGame game = fight(f);
        // Six faces are enough for the longest case, three units at two dice each.
        game.rng_state = dice_of({2, 2, 2, 2, 2, 2});
        fire::WeaponDesc weapon = *fire::weapon_for_item(kRifle);
        // A blast of 38 reaches two squares, just far enough for NPC 3. The description is a local
        // copy, so the change stays inside this case.
        weapon.blast = 38;
        const std::vector<Unit> struck = fire::blast(
            game, {10, 15}, weapon, {fire::Difficulty::Difficult, 11, 0}, c.pen, c.examined);
        EXPECT_TRUE(struck.empty());
        EXPECT_EQ(log_of(game), c.log) << c.pen;
    }
}

TEST(FireBurst, PickingRapidFireTargets) {
    // The first target NPC 1 lies straight along the row from Ada; NPC 2 is placed around her.
    struct Case {
        Cell at;
        std::uint8_t attitude;
        std::string line;
    };
    // The arc is 45 degrees wide in all, 22.5 to each side of the first target. Two rows over five
    // columns is 21.8 degrees and gets in; three rows over five is 31 and does not.
    const std::vector<Case> cases = {
        {{10, 5}, 0, "outside the 45 degree arc"},                 // behind her
        {{15, 10}, 0, "outside the 45 degree arc"},                // at a right angle
        {{13, 15}, 0, "outside the 45 degree arc"},                // 31 degrees off
        {{12, 15}, 0, "Rapid fire: 2 of 3 targets; Enter fires"},  // 22 degrees off
        {{12, 15}, 2, "not a hostile"},
        {{10, 15}, 0, "already a target"},  // NPC 1 again
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        if (c.at != Cell{10, 15}) npc(f, 2, c.at.row, c.at.col, c.attitude);
        GroundGame game = fight(f);
        // Without an order the click is not taken and nothing is logged, as the single line
        // expected below confirms.
        EXPECT_FALSE(fire::pick_target(game, 2));  // no rapid-fire order yet
        game.combat->fire.rapid = std::vector<std::uint8_t>{1};
        // True means the click was used up by the order, not that the target was added: refusals
        // return true as well.
        EXPECT_TRUE(fire::pick_target(game, c.at == Cell{10, 15} ? 1 : 2));
        EXPECT_EQ(log_of(game), Log{c.line}) << c.line;
    }
    // The gun check refuses a target behind a wall.
    kit::FightBuilder f = scene();
    // The wall cell lies on the way from (10, 10) to (12, 15): two columns along, the line has
    // dropped 0.8 of a row, which rounds to row 11.
    npc(f, 2, 12, 15).cell(11, 12, 0, 100);
    GroundGame game = fight(f);
    game.combat->fire.rapid = std::vector<std::uint8_t>{1};
    EXPECT_TRUE(fire::pick_target(game, 2));
    EXPECT_EQ(log_of(game), Log{"no line of sight"});
    EXPECT_EQ(*game.combat->fire.rapid, std::vector<std::uint8_t>{1});
}

// Three targets complete the list, so the last pick resolves the volley without a separate
// confirmation. All state is checked afterwards, since the volley must both spend the magazine and
// leave the gun marked for reloading.
TEST(FireBurst, TheThirdPickFiresTheVolley) {
    kit::FightBuilder f = scene();
    npc(f, 2, 12, 15);
    npc(f, 3, 11, 18);
    GroundGame game = fight(f);
    // Two dice for each of three targets. Each roll is 3 + 4 + 3 = 10 against 15, a step harder
    // than the 11 that a single shot at medium range needs.
    game.rng_state = dice_of({3, 4, 3, 4, 3, 4});
    const std::uint32_t start = game.rng_state;
    fire::shoot(game, 1, fire::kRapidFire);
    EXPECT_TRUE(fire::pick_target(game, 2));
    EXPECT_TRUE(fire::pick_target(game, 3));
    const std::string miss = ": medium: 2D 3+4 +3 = 10 vs 15 miss";
    EXPECT_EQ(
        log_of(game),
        (Log{"Rapid fire at NPC 1: click up to 2 more hostiles in the arc, Enter fires",
             "Rapid fire: 2 of 3 targets; Enter fires",
             "Ada rapid-fires the 9mm rifle at NPC 1" + miss,
             "Ada rapid-fires the 9mm rifle at NPC 2" + miss,
             "Ada rapid-fires the 9mm rifle at NPC 3" + miss,
             "Ada's clip is empty: next round reloading", "The alarm is raised: surprise lost"}));
    EXPECT_EQ(draws_since(start, game.rng_state), 6u);
    EXPECT_FALSE(game.combat->fire.rapid);
    EXPECT_TRUE(game.combat->fire.reloading[0]);
    EXPECT_EQ(charge(game), 0u);
    EXPECT_EQ(state::party_peek_byte(game, 0x102 + 0x79 + 50), 6u);  // twice for each miss
}

TEST(FireBurst, ARefusedVolleySpendsNothing) {
    struct Case {
        std::vector<std::uint8_t> list;
        std::string line;
    };
    for (const Case& c :
         std::vector<Case>{{{1}, "Rapid fire: gone"}, {{}, "Rapid fire: no target"}}) {
        // Both lists fail here: one names an NPC that has left the level, the other is empty and
        // gets its own message.
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 15, .level = 2});  // gone to another level
        GroundGame game = fight(f);
        game.combat->fire.rapid = c.list;
        const std::uint32_t start = game.rng_state;
        fire::resolve_fire(game);
        EXPECT_EQ(log_of(game), Log{c.line});
        // The order is dropped even though no shot was fired, so the next click starts afresh.
        EXPECT_FALSE(game.combat->fire.rapid);
        EXPECT_FALSE(game.combat->fire.reloading[0]);
        EXPECT_EQ(charge(game), 20u);
        // An unchanged generator state proves that no die was drawn before the refusal.
        EXPECT_EQ(game.rng_state, start);
    }
}

TEST(FireBurst, ReloadAfterRapidFire) {
    struct Case {
        std::uint8_t magazines;
        std::string line;
        std::uint32_t charge;
    };
    const std::vector<Case> cases = {
        {2, "Ada is reloading after rapid fire (20 rounds, 1 magazine left)", 20},
        {3, "Ada is reloading after rapid fire (20 rounds, 2 magazines left)", 20},
        {0, "Ada spends the round reloading: no magazine", 0},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene(c.magazines));
        // Empties the rifle as a volley would; together with the flag below this is the state that
        // the reload step expects.
        state::poke_far(game, *orders::hand_object(game, 0).object, 2, 0, 1);
        game.combat->fire.reloading[0] = true;
        game.combat->fire.disarmed = {1};
        fire::reload_after_rapid(game);
        EXPECT_EQ(log_of(game), Log{c.line});
        EXPECT_EQ(charge(game), c.charge);
        // A reload uses up one magazine. Zero is handled apart because 0 - 1u would wrap round to
        // a huge unsigned number.
        EXPECT_EQ(state::peek_far(game, *orders::hand_object(game, 0).object, 1, 1),
                  c.magazines == 0 ? 0u : c.magazines - 1u);
        EXPECT_TRUE(game.combat->p1.turns[0].attacked);  // the reload is the round's attack
        EXPECT_FALSE(game.combat->fire.reloading[0]);
        EXPECT_TRUE(game.combat->fire.disarmed.empty());
        EXPECT_FALSE(game.combat->p1.turns[1].attacked);
    }
}

}  // namespace

}  // namespace combat_fire_burst_test
