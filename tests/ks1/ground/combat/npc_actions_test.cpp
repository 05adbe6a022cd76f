/*
 * Runs whole NPC turns through npc_turn::take_turn and resume_action and checks them by the combat
 * log, the ammunition byte in game memory and the per-NPC state. A test builds a fight with
 * scene(), may alter its bytes, opens it with fight(), and then sets rng_state so that the dice
 * are known. The turns cover whether the NPC engages, morale, movement, the choice of attack and
 * its bookkeeping. When a holding member interrupts, the rest of the action is stored in
 * p22.paused as the NPC's number and an Intent, and resume_action takes it up from there.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_npc_actions_test {

namespace {

using namespace ks1;
using fire_test::dice;
using fire_test::log_of;
using Log = std::vector<std::string>;
using round::Cell;

constexpr std::uint8_t kRifle = 7;      // 9mm rifle: magazine 20, max band 4
constexpr std::uint8_t kSmg = 12;       // 9mm submachinegun: autofire 3, max band 3
constexpr std::uint8_t kLauncher = 17;  // 4cm RAM GL-10, class 3
constexpr std::uint8_t kDagger = 26;
constexpr std::uint16_t kRecord = 0x63F4 + 46;  // NPC 1

// Ada (slot 0, the leader) and Bo (slot 1) at (10, 10); hostile NPC 1 at (10, 10 + d) holding
// the weapon with `ammo` rounds, its item record's ammunition byte set.
kit::FightBuilder scene(std::uint8_t item = kRifle, std::int16_t d = 8, std::uint8_t ammo = 20) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = static_cast<std::int16_t>(10 + d), .weapon = item})
        .occupant(10, static_cast<std::int16_t>(10 + d), 1);
    // Item records are 46 bytes long and are reached through the far pointer at 0x6D6D, so the
    // ammunition byte, number 39, of item 7 lies at kItemsAt + 46 * 7 + 39. The builder itself is
    // returned so that a test can change more bytes before fight() makes the game from it.
    f.ds().far_ptr(0x6D6D, kit::FightBuilder::kItemsAt, kDataSegment);
    f.ds().byte(static_cast<std::uint16_t>(kit::FightBuilder::kItemsAt + 46 * item + 39),
                fire::weapon_for_item(item)->ammo);
    f.ds().byte(kRecord + 30, ammo);
    return f;
}

// Tests of interrupts and held actions open the encounter on the NPC side; the others keep the
// party default.
GroundGame fight(const kit::FightBuilder& f, round::Side side = round::Side::Party) {
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}), side);
    return game;
}

std::uint32_t ammo_of(const GroundGame& game) {
    return state::peek_ds(game, kRecord + 30, 1);
}

// The roll text of a derived NPC (hits 10: skill 1) with a gun at a band, from the dice.
std::string gun_roll(std::uint8_t item, std::uint8_t band, std::int32_t d1, std::int32_t d2,
                     std::int32_t moving = 0) {
    // The expected text comes from the same squad and fire functions that grade real rolls. A test
    // using it therefore checks that the turn passed the right skill, band, movement and dice, not
    // the difficulty tables themselves. Only the band and movement differ by situation;
    // characteristic 7 and skill 1 are fixed for this NPC.
    const fire::WeaponDesc w = *fire::weapon_for_item(item);
    squad::TaskRequest r;
    r.skill = 1;
    r.characteristic = 7;
    r.band = band;
    r.moving = moving;
    r.weapon_class = w.weapon_class;
    r.alternate = w.advanced != 0;
    const fire::Task task = squad::task_of(r);
    return "skill 1 (derived), " + fire::roll_text(fire::grade_roll(d1, d2, task), task);
}

TEST(NpcTurn, WhoEngages) {
    struct Case {
        std::string what;
        std::uint8_t attitude = 0;
        std::function<void(kit::FightBuilder&)> setup = nullptr;
        std::optional<round::Side> surprised = std::nullopt;
        std::string line;  // the first line logged
        bool engaged = true;
    };
    // Attitude 0 is hostile, 1 police, 2 neutral. A hostile NPC engages unless its own side is
    // surprised. A neutral one needs both its hit mark (byte 38) and the alarm at 0x6D18, so the
    // mark alone leaves it idle. Police need a nonzero offence byte at 0x6B76. The last case gives
    // a neutral NPC wander bytes and a map view, so that it has somewhere to step.
    const std::vector<Case> cases = {
        {"hostile", 0, nullptr, std::nullopt, "NPC 1 fires the 9mm rifle at Ada: medium: "},
        {"hostile but surprised", 0, nullptr, round::Side::Npcs, "NPC 1 is surprised", false},
        {"the party surprised", 0, nullptr, round::Side::Party,
         "NPC 1 fires the 9mm rifle at Ada: medium: "},
        {"neutral", 2, nullptr, std::nullopt, "NPC 1 minds its own business", false},
        {"neutral, hit after the alarm", 2,
         [](kit::FightBuilder& f) { f.ds_byte(kRecord + 38, 1).ds_byte(0x6D18, 1); }, std::nullopt,
         "NPC 1 fires the 9mm rifle at Ada: medium: "},
        {"neutral, hit before the alarm", 2,
         [](kit::FightBuilder& f) { f.ds_byte(kRecord + 38, 1); }, std::nullopt,
         "NPC 1 minds its own business", false},
        {"police without offences", 1, nullptr, std::nullopt, "NPC 1 minds its own business",
         false},
        {"police after offences", 1, [](kit::FightBuilder& f) { f.ds_byte(0x6B76, 1); },
         std::nullopt, "NPC 1 fires the 9mm rifle at Ada: medium: "},
        {"neutral that wanders", 2,
         [](kit::FightBuilder& f) {
             f.step_tables().view(12, 20).ds_byte(kRecord + 36, 2).ds_byte(kRecord + 37, 10);
         },
         std::nullopt, "NPC 1 minds its own business (wanders 3)", false},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene();
        f.ds_byte(kRecord + 13, c.attitude);
        if (c.setup) c.setup(f);
        GroundGame game = fight(f);
        game.combat->p1.encounter->surprised = c.surprised;
        // The seed is set after the encounter is opened, so nothing drawn during setup can shift
        // the faces the turn sees.
        game.rng_state = dice({3, 4});
        npc_turn::take_turn(game, 1);
        const Log log = log_of(game);
        ASSERT_FALSE(log.empty()) << c.what;
        // Only the start is compared, because a shot's line goes on with roll text that does not
        // matter here.
        EXPECT_EQ(log[0].substr(0, c.line.size()), c.line) << c.what;
        const round::NpcSt& st = game.combat->p1.npcs[1];
        EXPECT_TRUE(st.acted);
        EXPECT_EQ(st.engaged, c.engaged) << c.what;
        EXPECT_EQ(game.combat->p1.acting, (round::Unit{round::Unit::Kind::Npc, 1}));
    }
}

TEST(NpcTurn, ATurnThatCannotActOnlyLandsItsRounds) {
    kit::FightBuilder f = scene();
    f.ds_byte(kRecord + 2, 3);  // on another level
    GroundGame game = fight(f);
    // A leftover speed of 1 shows that the turn clears last turn's movement even when the NPC is
    // on another level and can do nothing.
    game.combat->p1.npcs[1].speed = 1;
    npc_turn::take_turn(game, 1);
    EXPECT_TRUE(log_of(game).empty());
    EXPECT_TRUE(game.combat->p1.npcs[1].acted);
    EXPECT_EQ(game.combat->p1.npcs[1].speed, 0);
    EXPECT_FALSE(game.combat->p1.npcs[1].engaged);

    GroundGame none = scene().game();
    none.combat.reset();
    EXPECT_THROW(npc_turn::take_turn(none, 1), engine::Panic);
}

TEST(NpcAttack, GunFireAndItsBookkeeping) {
    GroundGame game = fight(scene());
    // clip counts rounds fired since the last reload, not rounds left. From 19, this shot brings
    // it to 20, the rifle's magazine size, which sets the reload flag. The total in the NPC's
    // record drops separately, from 20 to 19.
    game.combat->p1.npcs[1].clip = 19;
    game.combat->p1.encounter->surprised = round::Side::Party;
    game.rng_state = dice({3, 4});
    npc_turn::take_turn(game, 1);
    const Log log = log_of(game);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "NPC 1 fires the 9mm rifle at Ada: medium: " + gun_roll(kRifle, 2, 3, 4));
    EXPECT_EQ(log.back(), "The alarm is raised: surprise lost");
    EXPECT_FALSE(game.combat->p1.encounter->surprised);
    EXPECT_EQ(ammo_of(game), 19u);
    EXPECT_EQ(game.combat->p1.npcs[1].clip, 20);
    EXPECT_TRUE(game.combat->p1.npcs[1].reload);

    // The next turn is spent reloading, whatever stands next to the NPC.
    npc_turn::take_turn(game, 1);
    // Reloading takes the whole turn and only resets clip and the flag. The total stays at 19,
    // since rounds are paid for when fired.
    EXPECT_EQ(log_of(game).back(), "NPC 1 reloads");
    EXPECT_EQ(game.combat->p1.npcs[1].clip, 0);
    EXPECT_FALSE(game.combat->p1.npcs[1].reload);
    EXPECT_EQ(ammo_of(game), 19u);
}

TEST(NpcAttack, FireModes) {
    struct Case {
        std::string what;
        std::uint8_t ammo = 25;
        std::int16_t d = 8;
        std::uint8_t setting = 1;
        bool boxed = false;
        std::uint32_t ammo_left = 24;
        std::string suffix{};
        bool boxed_line = false;
    };
    // With the setting on, the NPC saves ammunition by firing one shot at 8 squares while the
    // target has a free orthogonal side. A setting of 0, a boxed target or a distance of 5 brings
    // a burst. A burst spends 10 rounds or what is left, so 25 becomes 15 and 7 becomes 0; a last
    // single round is fired as a plain shot with no burst suffix.
    const std::vector<Case> cases = {
        {"selective, a free side: one shot", 25, 8, 1, false, 24},
        {"setting off: a burst of 10", 25, 8, 0, false, 15, " (burst, 10 rounds)"},
        {"boxed at 8: a burst", 25, 8, 1, true, 15, " (burst, 10 rounds)", true},
        {"near: a burst", 25, 5, 1, false, 15, " (burst, 10 rounds)"},
        {"ammo 1: always one shot", 1, 8, 0, false, 0},
        {"ammo 7: a burst of 7", 7, 8, 0, false, 0, " (burst, 7 rounds)"},
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene(kSmg, c.d, c.ammo);
        if (c.boxed) {
            // Filling the four orthogonal neighbours of (10, 10) is enough to box the target; the
            // diagonals stay open.
            for (const Cell n : std::vector<Cell>{{9, 10}, {11, 10}, {10, 9}, {10, 11}})
                f.occupant(n.row, n.col, 9);
        }
        GroundGame game = fight(f);
        game.npc_selective_autofire = c.setting;
        game.rng_state = dice({6, 6});  // a hit on Ada: no line walk draws before the log
        npc_turn::take_turn(game, 1);
        const Log log = log_of(game);
        ASSERT_FALSE(log.empty()) << c.what;
        // A boxed target adds a line giving the reason for the burst, which moves the shot to the
        // second line.
        const std::size_t at = c.boxed_line ? 1 : 0;
        if (c.boxed_line) {
            EXPECT_EQ(log[0], "NPC 1 chooses a burst: Ada is boxed (no free orthogonal neighbour)");
        }
        ASSERT_GT(log.size(), at);
        const std::string band = c.d >= 3 ? "medium" : "short";
        EXPECT_EQ(log[at], "NPC 1 fires the 9mm submachinegun at Ada: " + band + ": " +
                               gun_roll(kSmg, 2, 6, 6) + c.suffix)
            << c.what;
        EXPECT_EQ(ammo_of(game), c.ammo_left) << c.what;
        EXPECT_EQ(game.combat->p1.npcs[1].clip, c.ammo - c.ammo_left) << c.what;
    }
}

TEST(NpcAttack, Refusals) {
    // No rounds left.
    GroundGame empty = fight(scene(kRifle, 8, 0));
    npc_turn::take_turn(empty, 1);
    EXPECT_EQ(log_of(empty), (Log{"NPC 1 has no ammunition left"}));

    // A launcher indoors: no roll, no pending round.
    kit::FightBuilder f = scene(kLauncher, 8, 3);
    f.ds_byte(0x6FB3, 'I');
    GroundGame indoors = fight(f);
    // An arbitrary state that must come back unchanged: the refusal happens before any die is
    // drawn, and no round is spent.
    indoors.rng_state = 5;
    npc_turn::take_turn(indoors, 1);
    EXPECT_EQ(log_of(indoors), (Log{"NPC 1 holds fire: no room for the 4cm RAM GL-10 indoors"}));
    EXPECT_EQ(indoors.rng_state, 5u);
    EXPECT_TRUE(indoors.combat->fire.pending.empty());
    EXPECT_EQ(ammo_of(indoors), 3u);
}

TEST(NpcAttack, LauncherRoundsWait) {
    GroundGame game = fight(scene(kLauncher, 8, 3));
    game.rng_state = dice({6, 6});
    npc_turn::take_turn(game, 1);
    const Log log = log_of(game);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].starts_with(
        "NPC 1 fires the 4cm RAM GL-10 at (10, 10): skill 1 (derived), 2D 6+6 "));
    EXPECT_TRUE(log[0].ends_with("; a marker on (10, 10)"));
    // A launcher aims at a cell instead of a member, and its round is stored with shooter, cell,
    // firing round and task rather than being resolved at once. The ammunition is still paid at
    // firing, 3 down to 2.
    ASSERT_EQ(game.combat->fire.pending.size(), 1u);
    const fire::Pending& p = game.combat->fire.pending[0];
    EXPECT_EQ(p.who, (round::Unit{round::Unit::Kind::Npc, 1}));
    EXPECT_EQ(p.cell, (Cell{10, 10}));
    EXPECT_EQ(p.round, 1);
    EXPECT_TRUE(p.launcher);
    EXPECT_EQ(p.task.target, 11);
    EXPECT_EQ(ammo_of(game), 2u);
}

TEST(NpcAttack, HandsAndBlades) {
    // A disarmed NPC two squares off closes in and strikes with its hands.
    GroundGame game = fight(scene(kDagger, 2));
    // Being in the disarmed list overrides the dagger in the NPC's record, so the log names the
    // hands. The single step from (10, 12) to (10, 11) brings it next to the party and is what
    // speed 1 records.
    game.combat->fire.disarmed.push_back(1);
    game.rng_state = dice({6, 6});
    npc_turn::take_turn(game, 1);
    Log log = log_of(game);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(round::npc_cell(game, 1), (Cell{10, 11}));
    EXPECT_TRUE(
        log[0].starts_with("NPC 1 attacks Ada with the hands: close: skill 0 (derived), 2D 6+6"))
        << log[0];
    EXPECT_EQ(game.combat->p1.npcs[1].speed, 1);

    // Held at three squares by walls all round: no step, so it only closes in.
    kit::FightBuilder f = scene(kDagger, 3);
    for (const Cell c : std::vector<Cell>{
             {9, 12}, {10, 12}, {11, 12}, {9, 13}, {11, 13}, {9, 14}, {10, 14}, {11, 14}})
        f.cell(c.row, c.col, 0, 0);
    GroundGame walled = fight(f);
    npc_turn::take_turn(walled, 1);
    EXPECT_EQ(log_of(walled), (Log{"NPC 1 closes in to strike"}));
}

TEST(NpcTurn, InterruptsHoldTheRest) {
    // Routed: a run of 20 squares; Bo holds and interrupts at the second try.
    GroundGame game = fight(scene(), round::Side::Npcs);
    game.combat->p1.npcs[1].routed = true;
    game.combat->p1.turns[1].hold = true;
    // Bo tests once after each square run. 1+1 fails after the first and 6+6 succeeds after the
    // second, so 20 - 2 = 18 squares stay held. The false in Flee marks a run; a fall-back carries
    // true.
    game.rng_state = dice({1, 1, 6, 6});
    npc_turn::take_turn(game, 1);
    const Log log = log_of(game);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "NPC 1 runs (2 squares)");
    ASSERT_TRUE(game.combat->p22.paused);
    EXPECT_EQ(game.combat->p22.paused->first, 1);
    EXPECT_EQ(game.combat->p22.paused->second, (tactics::Intent{tactics::intent::Flee{18, false}}));

    // Resuming for another NPC empties the held action and does nothing.
    const Log before = log_of(game);
    // The held action belongs to NPC 1. A mismatched number must drop it rather than keep it, or
    // it could surface in some later turn.
    npc_turn::resume_action(game, 2);
    EXPECT_FALSE(game.combat->p22.paused);
    EXPECT_EQ(log_of(game), before);
}

TEST(NpcTurn, HeldActionsResumed) {
    struct Case {
        std::string what;
        tactics::Intent held;
        Log log;  // lines before the attack's
        bool attacks;
    };
    // Zero squares left tests what follows the movement part alone. A run ends the turn as
    // cornered, with no shot. A fall-back logs its line and then attacks, and an approach goes
    // straight to the attack. The true in Attack says that the interrupt test before the shot was
    // already made.
    const std::vector<Case> cases = {
        {"a run with no squares left",
         tactics::intent::Flee{0, false},
         {"NPC 1 runs: cornered"},
         false},
        {"a fall-back with no squares left",
         tactics::intent::Flee{0, true},
         {"NPC 1 falls back"},
         true},
        {"an approach with no squares left", tactics::intent::Approach{0}, {}, true},
        {"a checked attack", tactics::intent::Attack{true}, {}, true},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene(), round::Side::Npcs);
        game.combat->p22.paused = std::pair<std::uint8_t, tactics::Intent>{1, c.held};
        game.rng_state = dice({3, 4});
        npc_turn::resume_action(game, 1);
        EXPECT_FALSE(game.combat->p22.paused) << c.what;
        Log log = log_of(game);
        ASSERT_GE(log.size(), c.log.size()) << c.what;
        EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(c.log.size())), c.log)
            << c.what;
        const bool attacked =
            log.size() > c.log.size() &&
            log[c.log.size()].starts_with("NPC 1 fires the 9mm rifle at Ada: medium: " +
                                          gun_roll(kRifle, 2, 3, 4));
        EXPECT_EQ(attacked, c.attacks) << c.what;
        EXPECT_EQ(game.combat->p1.npcs[1].speed, 0) << c.what;  // no square made
    }
}

TEST(NpcTurn, RoutAndFallBackInTheSameTurn) {
    struct Case {
        std::vector<std::uint32_t> faces;
        std::string outcome;
        std::string move;
    };
    // Three of four down puts the target at 15. With Leader 2, faces 1 and 2 total 5, far enough
    // short for a rout, while 6 and 6 total 14, one short, and give an orderly fall-back. A rout
    // runs up to 20 squares and a fall-back 10.
    const std::vector<Case> cases = {
        {{1, 2}, "ROUT", "NPC 1 runs (20 squares)"},                  // 5: two or more short
        {{6, 6}, "they fall back", "NPC 1 falls back (10 squares)"},  // 14: one short
    };
    for (const Case& c : cases) {
        kit::FightBuilder f = scene(kRifle, 8);
        // Putting NPCs 2 to 4 on level 3 makes them count as down without any fighting.
        for (std::uint8_t n = 2; n <= 4; ++n)
            f.npc({.n = n, .row = 30, .col = static_cast<std::int16_t>(n), .level = 3});
        GroundGame game = fight(f);
        game.combat->p1.defs[0].participants = std::vector<std::uint8_t>{1, 2, 3, 4};
        game.combat->p1.npcs[1].skills["Leader"] = 2;
        std::vector<std::uint32_t> faces = c.faces;
        // The morale test draws first, so its two faces lead and the 3 and 4 are left for the shot
        // after a fall-back.
        faces.insert(faces.end(), {3, 4});
        game.rng_state = fire_test::dice_of(faces);
        npc_turn::take_turn(game, 1);
        const Log log = log_of(game);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0],
                  fmt::format("Morale (3 of 4 down, Average): Formidable 15+, Leader 2: 2D "
                              "{}+{} = {} vs 15: {}",
                              c.faces[0], c.faces[1], c.faces[0] + c.faces[1] + 2, c.outcome));
        EXPECT_EQ(log[1], c.move);
        EXPECT_TRUE(game.combat->p1.encounter->withdrawing);
        EXPECT_EQ(game.combat->p1.encounter->morale_round, 1);
        EXPECT_EQ(game.combat->p1.npcs[1].routed, c.outcome == "ROUT");
        if (c.outcome != "ROUT") {
            // It falls back, then fires from where it stands, in reach at 18 squares.
            ASSERT_GE(log.size(), 3u);
            // Having moved costs the shooter, hence the -1 passed to gun_roll. The distance is the
            // original 8 squares plus the 10 fallen back, still medium range.
            EXPECT_EQ(log[2],
                      "NPC 1 fires the 9mm rifle at Ada: medium: " + gun_roll(kRifle, 2, 3, 4, -1));
            EXPECT_EQ(game.combat->p1.npcs[1].speed, 1);
        }
        // Once withdrawing no second test is made in a later round.
        game.combat->p1.encounter->round = 2;
        // The log keeps growing across turns, so the old size is the index of the first line the
        // new turn adds.
        const std::size_t lines = log_of(game).size();
        npc_turn::take_turn(game, 1);
        EXPECT_FALSE(log_of(game)[lines].starts_with("Morale"));
    }
}

TEST(NpcTurn, InterruptedApproachAndAttack) {
    // A dagger five squares off: two steps, then Bo's interrupt holds the other eight.
    GroundGame walk = fight(scene(kDagger, 5), round::Side::Npcs);
    // An approach has 10 squares. Bo's first test, 1+1, fails after one step and the second, 6+6,
    // succeeds after two, so the NPC stands at (10, 13) with Approach{8} held.
    walk.combat->p1.turns[1].hold = true;
    walk.rng_state = dice({1, 1, 6, 6});
    npc_turn::take_turn(walk, 1);
    ASSERT_TRUE(walk.combat->p22.paused);
    EXPECT_EQ(walk.combat->p22.paused->second, (tactics::Intent{tactics::intent::Approach{8}}));
    EXPECT_EQ(round::npc_cell(walk, 1), (Cell{10, 13}));
    EXPECT_EQ(log_of(walk).back(), "Bo interrupts!");

    // A rifle in reach: the test before the shot interrupts; the attack waits, checked.
    GroundGame shot = fight(scene(), round::Side::Npcs);
    shot.combat->p1.turns[1].hold = true;
    shot.rng_state = dice({6, 6});
    npc_turn::take_turn(shot, 1);
    ASSERT_TRUE(shot.combat->p22.paused);
    EXPECT_EQ(shot.combat->p22.paused->second, (tactics::Intent{tactics::intent::Attack{true}}));
    // The interrupt comes before the trigger is pulled, so the held shot has cost no ammunition
    // yet.
    EXPECT_EQ(ammo_of(shot), 20u);
}

TEST(NpcAttack, TheAlarmAndAGroupedParty) {
    constexpr std::uint8_t kLaser = 18;  // TL9 laser pistol: quiet
    struct Case {
        std::uint8_t item;
        Log tail;
    };
    // Both weapons fire while the party is surprised, and only the rifle ends the surprise. The
    // fumble keeps hit lines out of the log, so its length is exactly the shot plus the expected
    // tail.
    for (const Case& c : {Case{kLaser, {}}, Case{kRifle, {"The alarm is raised: surprise lost"}}}) {
        GroundGame game = fight(scene(c.item, 8));
        game.combat->p1.encounter->surprised = round::Side::Party;
        game.rng_state = dice({1, 1});  // a fumble: nobody struck
        npc_turn::take_turn(game, 1);
        const Log log = log_of(game);
        ASSERT_EQ(log.size(), 1u + c.tail.size()) << int{c.item};
        EXPECT_EQ(Log(log.begin() + 1, log.end()), c.tail);
        EXPECT_EQ(game.combat->p1.encounter->surprised.has_value(), c.tail.empty());
    }

    // Grouped: the log names the nearest member, Ada; the draws of 5 pick who is shot: slot 3
    // (empty), then Bo.
    std::uint32_t seed = 1;
    // Searches for a seed whose draws run in the order the turn uses them. draw(6) gives 0 to 5,
    // so two fives are the faces 6 and 6. draw(5) then picks a slot: 3 is empty and is drawn
    // again, and 1 is Bo. About one seed in 36 * 25 = 900 fits. Any change to the order or number
    // of draws in the attack breaks this test.
    for (;; ++seed) {
        fire_test::Lcg g{seed};
        if (g.draw(6) == 5 && g.draw(6) == 5 && g.draw(5) == 3 && g.draw(5) == 1) break;
    }
    GroundGame game = fight(scene(kRifle, 8));
    game.combat->p1.encounter->grouped = true;
    game.rng_state = seed;
    // Party records lie 0x100 bytes apart, slot 0 at 0x102 and slot 1 at 0x202. Byte 0x25 must
    // fall for Bo and stay put for Ada, although the log names Ada as the target.
    const std::uint32_t ada = state::party_peek_byte(game, 0x102 + 0x25);
    const std::uint32_t bo = state::party_peek_byte(game, 0x202 + 0x25);
    npc_turn::take_turn(game, 1);
    EXPECT_TRUE(log_of(game)[0].starts_with("NPC 1 fires the 9mm rifle at Ada: medium: "));
    EXPECT_EQ(state::party_peek_byte(game, 0x102 + 0x25), ada);
    EXPECT_LT(state::party_peek_byte(game, 0x202 + 0x25), bo);
}

}  // namespace

}  // namespace combat_npc_actions_test
