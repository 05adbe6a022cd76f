/*
 * Checks how a fight is closed, what it leaves behind and what may start one. Most tests take the
 * scene of two members facing NPC 1, open an encounter whose definition carries the ending rule
 * under test, poke a few bytes and call one function. end_encounter decides whether the rule is
 * met and, if so, closes the fight with a message; clear_fight does the tidying and hands out
 * alerts, and is also called directly. The remaining tests cover the entry points after an attack,
 * after a melee and for the round key, mainly the conditions under which they must leave things
 * alone.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace combat_encounter_end_test {

namespace {

using namespace ks1;
using round::Side;
using round::Unit;

// Record of NPC 1, 46 bytes after the base. The tests change its level at offset 0x02 and its
// attitude at offset 0x0D.
constexpr std::uint16_t kNpc1 = 0x63F4 + 46;
constexpr std::uint16_t kBrokenUp = 0x6D0E;
constexpr std::uint16_t kWillingCounts = 0x6D18;
constexpr std::uint16_t kOffences = 0x6B76;

// Ada and Bo at (10, 5), hostile armed NPC 1 at (10, 7) in sight.
kit::FightBuilder scene(bool apart = false) {
    kit::FightBuilder f = order_test::fight(apart);
    f.npc({.n = 1, .row = 10, .col = 7}).occupant(10, 7, 1);
    return f;
}

// Wraps an ending rule in a definition that is otherwise the same for all tests. The 6 alerted
// rounds are the number that later turns up as the NPCs' alert counter.
round::Def def_of(round::EncounterEnd end) {
    round::Def def = kit::fight_def("e", round::boundary::Level{});
    def.end = std::move(end);
    def.alerted_rounds = 6;
    return def;
}

GroundGame open(const kit::FightBuilder& f, const round::Def& def) {
    GroundGame game = f.game();
    kit::open_encounter(game, def);
    return game;
}

// Gives an empty string for an empty log, since back() may not be called on an empty vector.
std::string last_log(const GroundGame& game) {
    return game.combat->p1.log.empty() ? "" : game.combat->p1.log.back();
}

TEST(EncounterEnd, OpenFightsCountOnlyConsecutiveQuietCountingCalls) {
    GroundGame game = open(scene(), def_of(round::ending::Open{2}));
    round::Encounter& e = *game.combat->p1.encounter;
    // One short of the 2 quiet calls the rule asks for. If the hostile NPC did not reset the
    // count, this call would already end the fight.
    e.quiet = 1;
    EXPECT_FALSE(round::end_encounter(game, true));  // NPC 1 still wants to fight
    EXPECT_EQ(game.combat->p1.encounter->quiet, 0);
    state::poke_ds_byte(game, kNpc1 + 0x0D, 2);  // neutral now
    EXPECT_FALSE(round::end_encounter(game, true));
    EXPECT_EQ(game.combat->p1.encounter->quiet, 1);
    // Passing false asks whether the fight is over without adding to the count: it stays at 1, and
    // only the next counting call brings it to 2.
    EXPECT_FALSE(round::end_encounter(game, false));  // not counted
    EXPECT_EQ(game.combat->p1.encounter->quiet, 1);
    EXPECT_TRUE(round::end_encounter(game, true));
    EXPECT_EQ(last_log(game), "Encounter over");
    EXPECT_FALSE(game.combat->p1.encounter);
    EXPECT_FALSE(round::end_encounter(game, true));  // nothing left to end
}

// Locked fights end by victory, when no NPC that counts is left, or by a member reaching the
// escape rectangle. Time without fighting plays no part.
TEST(EncounterEnd, LockedFights) {
    struct Case {
        std::string what;
        // When a list is given, NPCs outside it do not count: with {0, 33} the fight is won
        // although NPC 1 is hostile and in sight.
        std::optional<std::vector<std::uint8_t>> participants;
        std::optional<round::Rect> escape;
        std::function<void(GroundGame&)> setup;
        std::string ends;  // the closing message; empty: the fight goes on
    };
    // A rectangle of a single cell, the one the party stands on. It works because first and last
    // row and column are included.
    const round::Rect here{10, 5, 10, 5};
    const round::Rect elsewhere{0, 0, 2, 2};
    auto nothing = [](GroundGame&) {};
    auto police = [](GroundGame& g) {
        state::poke_ds_byte(g, kNpc1 + 0x0D, 1);
        state::poke_ds_byte(g, kOffences, 3);
    };
    auto routed = [](GroundGame& g) { g.combat->p1.npcs[1].routed = true; };
    auto away = [](GroundGame& g) { state::poke_ds_byte(g, kNpc1 + 0x02, 3); };
    // Level 20 stands for an NPC that is gone for good, unlike level 3, from which a listed NPC
    // may still keep the fight open.
    auto gone = [](GroundGame& g) { state::poke_ds_byte(g, kNpc1 + 0x02, 20); };
    const std::vector<Case> cases = {
        {"a hostile NPC and no way out", std::nullopt, std::nullopt, nothing, ""},
        {"a police NPC never counts", std::nullopt, std::nullopt, police, "Victory"},
        {"nor a routed one", std::nullopt, std::nullopt, routed, "Victory"},
        {"a listed NPC on another level keeps it going", std::vector<std::uint8_t>{1}, std::nullopt,
         away, ""},
        {"one on level 20 does not", std::vector<std::uint8_t>{1}, std::nullopt, gone, "Victory"},
        {"numbers above 32 are skipped", std::vector<std::uint8_t>{0, 33}, std::nullopt, nothing,
         "Victory"},
        {"a member in the rectangle gets away", std::nullopt, here, nothing, "You got away"},
        {"outside it the fight goes on", std::nullopt, elsewhere, nothing, ""},
        {"victory is tested first", std::nullopt, here, routed, "Victory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        round::Def def = def_of(round::ending::Locked{c.escape});
        def.participants = c.participants;
        GroundGame game = open(scene(), def);
        c.setup(game);
        // The answer must be the same whether the call counts or not. Once the fight has ended the
        // loop stops, because a further call would find no encounter and return false.
        for (const bool count : {false, true}) {
            EXPECT_EQ(round::end_encounter(game, count), !c.ends.empty());
            if (!c.ends.empty()) break;
        }
        if (!c.ends.empty()) {
            EXPECT_EQ(last_log(game), c.ends);
        } else {
            EXPECT_EQ(game.combat->p1.encounter->quiet, 0);  // locked fights count nothing
        }
    }
}

TEST(EncounterEnd, OnlyMembersUpCanGetAway) {
    // Broken up: Ada stands in the rectangle but is down, Bo is outside it.
    GroundGame game = open(scene(true), def_of(round::ending::Locked{round::Rect{10, 5, 10, 5}}));
    // Puts Ada down, so that the only member inside the rectangle is one who cannot get away.
    state::party_poke_byte(game, 0x102 + 0x24, 10);
    EXPECT_FALSE(round::end_encounter(game, true));
    // Bo's record follows 86 bytes after the first. Column 10 and row 20 in half cells are cell
    // (10, 5), the rectangle's only cell.
    state::poke_ds_word(game, 0x5C54 + 86 + 10, 10);  // Bo steps in (half cells)
    state::poke_ds_word(game, 0x5C54 + 86 + 8, 20);
    EXPECT_TRUE(round::end_encounter(game, false));
    EXPECT_EQ(last_log(game), "You got away");
}

// Checks the tidying in one go: who stays alerted, what the strip says, and which counters and
// turn marks go back to their start.
TEST(ClearFight, AlertsStripRegroupAndFlags) {
    kit::FightBuilder f = scene(true);
    f.npc({.n = 2, .row = 10, .col = 9, .attitude = 2});   // neutral, engaged
    f.npc({.n = 3, .row = 10, .col = 10, .attitude = 2});  // neutral, not engaged
    f.npc({.n = 4, .row = 10, .col = 11, .level = 3});     // already alerted, left the level
    // A marker value: regrouping the party must not disturb this byte, and 9 makes a change
    // visible.
    f.ds_byte(kWillingCounts, 9);
    GroundGame game = open(f, def_of(round::ending::Open{1}));
    round::RoundState& p1 = game.combat->p1;
    p1.npcs[2].engaged = true;
    p1.npcs[4].alerted = 2;
    p1.npcs[1].acted = true;
    p1.explore_ticks = 50;
    p1.walked = 7;
    p1.acting = Unit{Unit::Kind::Skyfarer, 0};
    // NPC 1 is alerted as hostile and NPC 2 because it was engaged, both for 6 rounds. NPC 3 was
    // neither, and NPC 4 loses its alert because it is on another level. That leaves the 2 in the
    // strip.
    round::clear_fight(game, "You got away", true);
    EXPECT_EQ(p1.npcs[1].alerted, 6);
    EXPECT_EQ(p1.npcs[1].last_seen, (round::Cell{10, 5}));
    EXPECT_EQ(p1.npcs[2].alerted, 6);
    // Asks with contains because indexing a map would create the missing entry.
    EXPECT_FALSE(p1.npcs.contains(3));
    EXPECT_FALSE(p1.npcs[4].alerted);
    for (const auto& [n, st] : p1.npcs) {
        EXPECT_FALSE(st.engaged);
        EXPECT_FALSE(st.acted);
    }
    EXPECT_EQ(p1.log.back(), "You got away");
    EXPECT_EQ(p1.strip, "You got away. Alerted: 2");
    EXPECT_EQ(p1.explore_ticks, 0u);
    EXPECT_EQ(p1.walked, 0u);
    EXPECT_FALSE(p1.acting);
    EXPECT_EQ(game.combat->round, 0);
    EXPECT_EQ(state::peek_ds(game, kBrokenUp, 2), 0u);       // regrouped
    EXPECT_EQ(state::peek_ds(game, kWillingCounts, 1), 9u);  // kept over the regroup
    EXPECT_EQ(state::peek_ds(game, order_test::kMessageFlag, 1), 1u);
}

// A victory hands out no new alerts. An earlier counter of 1 is neither raised to the definition's
// 6 nor cleared, and it is counted in the strip.
TEST(ClearFight, VictoryKeepsEarlierAlertsOnly) {
    for (const bool alerted : {false, true}) {
        GroundGame game = open(scene(), def_of(round::ending::Locked{}));
        if (alerted) game.combat->p1.npcs[1].alerted = 1;
        // Neutral now, so no NPC wants to fight and the locked fight counts as won.
        state::poke_ds_byte(game, kNpc1 + 0x0D, 2);
        EXPECT_TRUE(round::end_encounter(game, false));
        EXPECT_EQ(game.combat->p1.strip, alerted ? "Victory. Alerted: 1" : "Victory");
        EXPECT_EQ(game.combat->p1.npcs[1].alerted,
                  alerted ? std::optional<std::uint16_t>{1} : std::nullopt);
    }
}

TEST(AfterAttack, EngagesAndStartsAFightOnlyOutsideOneOnTheLevel) {
    // During a fight: engaged only.
    GroundGame game = open(scene(), def_of(round::ending::Open{1}));
    round::after_attack(game, 1);
    EXPECT_TRUE(game.combat->p1.npcs[1].engaged);
    // The running encounter is still "e", so the attack did not replace it with the "default" one
    // that is used outside a fight.
    EXPECT_EQ(game.combat->p1.encounter->def, "e");
    // Outside a fight, an NPC on another level: engaged only.
    kit::FightBuilder f = scene();
    f.npc({.n = 2, .row = 10, .col = 9, .level = 4});
    GroundGame out = f.game();
    out.combat->p1.npcs[1].skills = {{"Tactics", 0}};  // the round waits for the party's choice
    round::after_attack(out, 2);
    EXPECT_TRUE(out.combat->p1.npcs[2].engaged);
    EXPECT_FALSE(out.combat->p1.encounter);
    // On the level: the party attacked first, and the attacker's turn shows it.
    round::after_attack(out, 1);
    // Stops the test here if no fight was started, since the next lines read through the optional.
    ASSERT_TRUE(out.combat->p1.encounter);
    EXPECT_EQ(out.combat->p1.encounter->def, "default");
    EXPECT_TRUE(out.combat->p1.turns[0].attacked);
    EXPECT_EQ(state::peek_ds(out, order_test::kMessageFlag, 1), 1u);
    // Without the party-combat state nothing starts.
    GroundGame classic = scene().game();
    // Removes the whole combat state; the call must cope with that and must not create a new one.
    classic.combat.reset();
    round::after_attack(classic, 1);
    EXPECT_FALSE(classic.combat);
}

// Each setup breaks one condition for the acting member's turn: the turn is done, the NPCs' side
// is on, or the party is still choosing.
TEST(AfterMelee, NothingWhenTheTurnIsNotTheMembers) {
    const std::vector<std::function<void(GroundGame&)>> cases = {
        [](GroundGame& g) { g.combat->p1.turns[0].done = true; },
        [](GroundGame& g) { g.combat->p1.encounter->side = Side::Npcs; },
        [](GroundGame& g) { g.combat->p1.encounter->choosing = true; },
    };
    for (const auto& setup : cases) {
        GroundGame game = open(scene(), def_of(round::ending::Open{1}));
        setup(game);
        // A full copy taken before the call, so that the comparison catches a change in any part
        // that equality covers, not just in the turn.
        const round::RoundState before = game.combat->p1;
        round::after_melee(game);
        EXPECT_EQ(game.combat->p1, before);
    }
}

// Without an encounter the answer is only written to the log; no fight begins.
TEST(StartRoundKey, OutsideAFightStillLogsTheAnswer) {
    GroundGame game = scene().game();
    round::start_round_key(game, true);
    EXPECT_EQ(last_log(game), "Initiative: NPCs first");
    EXPECT_FALSE(game.combat->p1.encounter);
}

}  // namespace

}  // namespace combat_encounter_end_test
