/*
 * Tests the morale check that npc_turn::morale_test makes for the NPC side, and the small queries
 * beneath it. side() builds a fight in which chosen NPCs count as down because they stand on
 * another level, then gives out roles and a Leader skill. Each case fixes the dice and compares
 * the full log line, the encounter's withdrawing state and whether NPC 1 is routed. The check runs
 * at most once per round, tracked by morale_round.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/combat/squad.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"

namespace combat_npc_morale_test {

namespace {

using namespace ks1;
using fire_test::dice;
using fire_test::log_of;
using Log = std::vector<std::string>;

// NPCs 1..count on the map, those of `gone` on another level, with roles and leaders.
struct Side {
    std::uint8_t count = 4;
    std::vector<std::uint8_t> gone;
    std::vector<std::optional<compendium::Morale>> roles{};  // by NPC, from NPC 1
    std::int32_t leader = 0;                                 // NPC 1's Leader
};

GroundGame side(const Side& s) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(10, 10);
    for (std::uint8_t n = 1; n <= s.count; ++n) {
        const bool out = std::ranges::find(s.gone, n) != s.gone.end();
        f.npc({.n = n,
               .row = 20,
               .col = static_cast<std::int16_t>(2 * n),
               .level = static_cast<std::uint8_t>(out ? 3 : 0)});
    }
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    std::vector<std::uint8_t> all;
    for (std::uint8_t n = 1; n <= s.count; ++n) all.push_back(n);
    // The share of losses is taken against this starting list, so it must include the NPCs that
    // are already gone; 1 of 4 down needs all four here.
    game.combat->p1.encounter->npc_start = all;
    // Entry i belongs to NPC i + 1. An entry without a value leaves that NPC with no role at all,
    // which is different from an Average one.
    for (std::size_t i = 0; i < s.roles.size(); ++i) {
        if (!s.roles[i]) continue;
        const std::string id = "role" + std::to_string(i);
        compendium::RoleEntry entry;
        entry.id = id;
        entry.label = "Guard";
        entry.morale = *s.roles[i];
        game.combat->compendium.edit().roles[id] = entry;
        game.combat->p1.npcs[static_cast<std::uint8_t>(i + 1)].role = id;
    }
    if (s.leader != 0) game.combat->p1.npcs[1].skills["Leader"] = s.leader;
    return game;
}

TEST(NpcMorale, TheTestAndItsOutcomes) {
    using M = compendium::Morale;
    struct Case {
        std::string what;
        Side side;
        std::vector<std::uint32_t> faces;
        std::string line;  // empty: no test
        bool withdrawing = false;
        bool rout = false;
    };
    // A quarter down is the least that calls for a test and sets 7; one in five is 20 per cent, so
    // nothing is rolled. Each further full quarter adds 4, giving 7 + 3 * 4 = 19 when all are
    // gone. Low morale adds 4 and High takes 4 off. Meeting the target holds, one short falls
    // back, two or more rout. A double one fails even when the total beats the target.
    const std::vector<Case> cases = {
        {"a quarter down",
         {4, {2}},
         {3, 4},
         "Morale (1 of 4 down, Average): Routine 7+, Leader 0: 2D 3+4 = 7 vs 7: they hold"},
        {"a third down: no step past 25 yet",
         {3, {3}},
         {3, 3},
         "Morale (1 of 3 down, Average): Routine 7+, Leader 0: 2D 3+3 = 6 vs 7: they fall back",
         true},
        {"one in five down: no test", {5, {5}}, {1, 1}, ""},
        {"everyone gone",
         {4, {1, 2, 3, 4}},
         {6, 6},
         "Morale (4 of 4 down, Average): Impossible 19+, Leader 0: 2D 6+6 = 12 vs 19: ROUT",
         true,
         true},
        {"a natural 2 fails whatever the leader",
         {4, {2}, {}, 12},
         {1, 1},
         "Morale (1 of 4 down, Average): Routine 7+, Leader 12: 2D 1+1 = 10 vs 7: they fall back",
         true},
        {"two short routs",
         {4, {2}},
         {2, 3},
         "Morale (1 of 4 down, Average): Routine 7+, Leader 0: 2D 2+3 = 5 vs 7: ROUT",
         true,
         true},
        {"the lowest morale standing counts",
         {4, {4}, {M::High, M::Low, std::nullopt, M::VeryLow}},
         {5, 6},
         "Morale (1 of 4 down, Low): Difficult 11+, Leader 0: 2D 5+6 = 11 vs 11: they hold"},
        {"high morale",
         {4, {4}, {M::High}},
         {1, 2},
         "Morale (1 of 4 down, High): Simple 3+, Leader 0: 2D 1+2 = 3 vs 3: they hold"},
    };
    for (const Case& c : cases) {
        GroundGame game = side(c.side);
        game.rng_state = fire_test::dice_of(c.faces);
        npc_turn::morale_test(game);
        const round::Encounter& e = *game.combat->p1.encounter;
        if (c.line.empty()) {
            EXPECT_TRUE(log_of(game).empty()) << c.what;
            EXPECT_EQ(e.morale_round, 0) << c.what;
            continue;
        }
        EXPECT_EQ(log_of(game), (Log{c.line})) << c.what;
        EXPECT_EQ(e.morale_round, 1) << c.what;
        EXPECT_EQ(e.withdrawing, c.withdrawing) << c.what;
        // NPC 1 can only be routed while it still stands, so the case in which everyone is gone
        // expects no mark on it despite the ROUT line.
        EXPECT_EQ(game.combat->p1.npcs[1].routed,
                  c.rout && !c.side.gone.empty() && c.side.gone[0] != 1)
            << c.what;
        // Once per round.
        npc_turn::morale_test(game);
        EXPECT_EQ(log_of(game).size(), 1u) << c.what;
    }
}

TEST(NpcMorale, Queries) {
    using M = compendium::Morale;
    GroundGame game = side({5, {2, 4}, {M::Average, M::VeryLow, std::nullopt, M::Low}, 3});
    // Numbers with no NPC on the map, here 0 and 9, count as gone, and the input order is kept.
    EXPECT_EQ(npc_turn::collect_gone(game, {0, 1, 2, 3, 4, 5, 9}),
              (std::vector<std::uint8_t>{0, 2, 4, 9}));
    EXPECT_EQ(npc_turn::collect_standing({1, 2, 3, 4, 5}, {2, 4}),
              (std::vector<std::uint8_t>{1, 3, 5}));
    // VeryLow is level 0, Low 1 and Average 2. An NPC without a role gives 4, so it cannot pull
    // the minimum down. The last argument of lowest_morale and best_leader is a starting value
    // that wins when nobody listed goes beyond it.
    EXPECT_EQ(npc_turn::morale_level(game, 2), 0);
    EXPECT_EQ(npc_turn::morale_level(game, 3), 4);
    EXPECT_EQ(npc_turn::lowest_morale(game, {1, 3, 5}, 4), 2);
    EXPECT_EQ(npc_turn::lowest_morale(game, {1, 4}, 4), 1);
    EXPECT_EQ(npc_turn::lowest_morale(game, {3, 5}, 4), 4);
    EXPECT_EQ(npc_turn::lowest_morale(game, {1}, 0), 0);
    EXPECT_EQ(npc_turn::best_leader(game, {1, 2}, 0), 3);
    EXPECT_EQ(npc_turn::best_leader(game, {2, 3}, 5), 5);
    // An NPC on the gone level 20 is out even on level 20.
    kit::FightBuilder f(3, 40);
    f.npc({.n = 1, .row = 5, .col = 5, .level = 20}).ds_byte(0x00E8, 20);
    EXPECT_EQ(npc_turn::collect_gone(f.game(), {1}), (std::vector<std::uint8_t>{1}));
}

}  // namespace

}  // namespace combat_npc_morale_test
