/*
 * Tests the building blocks of a fight one by one: who is up or acting, which NPCs take part and
 * in what order, sight, the surprise roll, tactical points, holds, the combat clock, the leader
 * change and the cells a move can reach. Each test describes a scene with a FightBuilder, turns it
 * into a GroundGame, sets extra combat state directly in combat->p1 and then calls a single
 * function. Results are read back from return values, from the combat log or from bytes of the
 * emulated data segment. Tests with dice recompute the generator's draws from the same seed, so a
 * change in the number or order of draws shows up as a failure.
 */
#include "ks1/ground/combat/fight_queries.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/encounter.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using round::Cell;
using round::Side;
using round::Unit;

// The marching order and the party cell (10, 10) are fixed here because tests that use this scene
// count distances from that cell and expect slot 0 before slot 1.
kit::FightBuilder two_members() {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({0, 1});
    f.party(10, 10);
    return f;
}

TEST(FightQueries, MemberUpAndActingSlot) {
    kit::FightBuilder f;
    // The split value decides between slots 0 and 1: both have 5 hits, but a split of 5 leaves
    // nothing and the member is not up, while a split of 4 does. Slot 0 still counts as present,
    // so being present and being up are separate questions. Slot 5 holds nobody and must answer
    // false as well.
    f.member({.slot = 0, .hits = 5, .split = 5})
        .member({.slot = 1, .hits = 5, .split = 4})
        .member({.slot = 2, .hits = 0});
    GroundGame game = f.game();
    EXPECT_FALSE(round::member_is_up(game, 0));
    EXPECT_TRUE(round::member_present(game, 0));
    EXPECT_TRUE(round::member_is_up(game, 1));
    EXPECT_FALSE(round::member_is_up(game, 2));
    EXPECT_FALSE(round::member_is_up(game, 5));
    // The pairs fit the low three bits of the leader byte, capped at the last slot 4: 9 gives 1,
    // 12 gives 4, and 7 is cut down to 4.
    for (auto [leader, slot] : std::vector<std::pair<std::uint8_t, std::uint8_t>>{
             {0, 0}, {3, 3}, {4, 4}, {7, 4}, {9, 1}, {12, 4}}) {
        state::poke_ds_byte(game, 0x6B8F, leader);
        EXPECT_EQ(round::acting_slot(game), slot) << int{leader};
    }
}

TEST(FightQueries, NpcBlocksByAttitude) {
    struct Case {
        std::uint8_t attitude, willing, flag, offences;
        bool lets_pass;
    };
    // The last value of each case is compared directly with what npc_blocks returns. Attitudes 0
    // and 1 give false, with or without offences. Attitude 2 gives true unless the NPC is willing
    // and the byte at 0x6D18 is set too; one of the two is not enough.
    for (const Case& c : std::vector<Case>{{0, 0, 0, 0, false},
                                           {1, 0, 0, 0, false},
                                           {2, 0, 0, 0, true},
                                           {2, 1, 1, 0, false},
                                           {2, 1, 0, 0, true},
                                           {1, 0, 0, 1, false}}) {
        kit::FightBuilder f;
        f.npc({.n = 1, .row = 3, .col = 3, .attitude = c.attitude, .willing = c.willing});
        f.ds_byte(0x6D18, c.flag).ds_byte(0x6B76, c.offences);
        GroundGame game = f.game();
        EXPECT_EQ(round::npc_blocks(game, 1), c.lets_pass) << int{c.attitude};
        EXPECT_FALSE(round::npc_blocks(game, 2));  // beyond monster_count
    }
}

TEST(FightQueries, NpcsByDistanceOrdersByDistanceThenNumber) {
    kit::FightBuilder f = two_members();
    // A diagonal step counts as one, so NPC 2 at (12, 12) and NPC 3 at (8, 10) are both 2 cells
    // from the party and their numbers decide. NPC 1 is 4 away and comes last. NPCs 4 and 5 stand
    // nearest, at distance 1, so a missing filter would put them at the front.
    f.npc({.n = 1, .row = 14, .col = 10})
        .npc({.n = 2, .row = 12, .col = 12})
        .npc({.n = 3, .row = 8, .col = 10})
        .npc({.n = 4, .row = 11, .col = 11, .weapon = 0})  // unarmed
        .npc({.n = 5, .row = 11, .col = 11, .level = 3});  // another level
    GroundGame game = f.game();
    EXPECT_TRUE(round::npcs_by_distance(game).empty());  // no encounter
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    EXPECT_EQ(round::npcs_by_distance(game), (std::vector<std::uint8_t>{2, 3, 1}));
    // Nobody acts: every distance is the same, number order.
    state::party_poke_byte(game, 0, 0);
    EXPECT_EQ(round::npcs_by_distance(game), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FightQueries, BoundariesAndDefinitions) {
    kit::FightBuilder f = two_members();
    f.view(10, 4);  // rows 5..11, columns 2..13
    GroundGame game = f.game();
    const auto in = [&](round::EncounterBoundary b, std::int16_t r, std::int16_t c) {
        return round::area_contains(game, kit::fight_def("x", b), r, c);
    };
    // Radius 0 holds just the party's own cell. Radius 2 takes in the corner (12, 8), two rows and
    // two columns away, so the area is a square and not a circle.
    EXPECT_TRUE(in(round::boundary::Radius{0}, 10, 10));
    EXPECT_FALSE(in(round::boundary::Radius{0}, 10, 11));
    EXPECT_TRUE(in(round::boundary::Radius{2}, 12, 8));
    // The rectangle includes its far edge: row 2 is inside and row 3 is the first one out.
    EXPECT_TRUE(in(round::boundary::Area{{1, 1, 2, 2}}, 2, 1));
    EXPECT_FALSE(in(round::boundary::Area{{1, 1, 2, 2}}, 3, 1));
    EXPECT_TRUE(in(round::boundary::Screen{}, 5, 2));
    EXPECT_TRUE(in(round::boundary::Screen{}, 11, 13));
    EXPECT_FALSE(in(round::boundary::Screen{}, 12, 13));
    EXPECT_FALSE(in(round::boundary::Screen{}, 4, 2));
    // The first visible row is half the stored word: 10 gave row 5, and -4 gives row -2. Read as
    // unsigned, the word would be 65532 and the view would start at row 32766, so the check on row
    // -2 would fail.
    state::poke_ds_word(game, 0x6415, static_cast<std::uint16_t>(-4));  // signed: rows -2..4
    EXPECT_TRUE(in(round::boundary::Screen{}, -2, 2));
    EXPECT_FALSE(in(round::boundary::Screen{}, 5, 2));

    // No definitions: the built-in one.
    EXPECT_EQ(round::def_for_npc(game, 1), round::default_def());
    EXPECT_TRUE(std::holds_alternative<round::boundary::Screen>(round::default_def().boundary));
    round::Def listed = kit::fight_def("listed", round::boundary::Level{});
    listed.participants = std::vector<std::uint8_t>{3};
    // The first definition that accepts the NPC wins, so their order matters. NPC 3 is on the list
    // of the first one; NPC 2 is not and falls through to the second, which names no participants
    // and therefore takes anyone.
    game.combat->p1.defs = {listed, kit::fight_def("any", round::boundary::Level{})};
    EXPECT_EQ(round::def_for_npc(game, 3).id, "listed");
    EXPECT_EQ(round::def_for_npc(game, 2).id, "any");
}

TEST(FightQueries, LineOfSightTestsOnlyTheCellsBetween) {
    kit::FightBuilder f;
    f.cell(0, 1, 0, 50);  // a wall between (0,0) and (0,2)
    f.cell(5, 5, 0, 50);  // end cells are never tested
    GroundGame game = f.game();
    // The target here is the wall cell itself. Neighbouring cells have nothing between them, so
    // the line is clear.
    EXPECT_TRUE(round::line_of_sight(game, {0, 0}, {0, 1}));
    EXPECT_FALSE(round::line_of_sight(game, {0, 0}, {0, 2}));
    EXPECT_TRUE(round::line_of_sight(game, {1, 0}, {1, 2}));
    EXPECT_TRUE(round::line_of_sight(game, {5, 5}, {5, 7}));
    EXPECT_TRUE(round::line_of_sight(game, {5, 3}, {5, 5}));
    // Going up, floor division puts the middle cell of (2,2)-(0,1) at (1,2) (truncation would
    // name the end cell (2,2))...
    f.cell(1, 2, 0, 50);
    // A new game is needed because the wall was added to the builder after the first game was
    // built. The earlier walls are in this one too.
    GroundGame g2 = f.game();
    EXPECT_FALSE(round::line_of_sight(g2, {2, 2}, {0, 1}));
    // ...and a line leaving the map is blocked.
    EXPECT_FALSE(round::line_of_sight(g2, {0, 0}, {-2, 0}));
}

TEST(FightQueries, SightReachIs29Cells) {
    for (auto [col, seen] : std::vector<std::pair<std::int16_t, bool>>{{29, true}, {30, false}}) {
        kit::FightBuilder f;
        f.member({.slot = 0}).party(1, 0);
        f.npc({.n = 1, .row = 1, .col = col});
        GroundGame game = f.game();
        // An NPC that sees no member gets an empty optional, not an empty list. The two columns
        // lie on either side of the limit: 29 cells away is still seen, 30 is not.
        EXPECT_EQ(round::members_by_distance(game, 1).has_value(), seen) << col;
    }
}

TEST(FightQueries, TurnQueueInterleavesFromTheSideToAct) {
    kit::FightBuilder f = two_members();
    for (std::uint8_t n : {4, 7, 9})
        f.npc({.n = n, .row = 10, .col = static_cast<std::int16_t>(10 + n)});
    // NPC 8 is 8 cells away, between NPC 7 and NPC 9. Once it is marked as acted below, the queue
    // must skip it without disturbing the alternation.
    f.npc({.n = 8, .row = 10, .col = 18});
    GroundGame game = f.game();
    EXPECT_TRUE(round::npc_markers(game).empty());
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}), Side::Npcs);
    game.combat->p1.npcs[8].acted = true;
    // The queue holds units of both sides, taken in turn and starting with the side to act. The
    // party runs out after its two members, so NPC 9 closes the queue with no member after it.
    const std::vector<Unit> want = {{Unit::Kind::Npc, 4},
                                    {Unit::Kind::Skyfarer, 0},
                                    {Unit::Kind::Npc, 7},
                                    {Unit::Kind::Skyfarer, 1},
                                    {Unit::Kind::Npc, 9}};
    EXPECT_EQ(round::npc_markers(game), want);
}

TEST(FightQueries, LogKeepsSixtyFourAndCountsAll) {
    round::RoundState s;
    // The 65th line pushes out the oldest, so "2" is at the front. The logged counter is not
    // capped, which lets a caller notice new lines even when the log's size stays at 64.
    for (int i = 1; i <= 65; ++i) round::push_log_line(s, std::to_string(i));
    EXPECT_EQ(s.log.size(), 64u);
    EXPECT_EQ(s.log.front(), "2");
    EXPECT_EQ(s.logged, 65u);
}

TEST(NpcRecords, NamesRolesAndSkills) {
    EXPECT_EQ(round::npc_display_name("NPC 7", 7), "NPC 7");
    EXPECT_EQ(round::npc_display_name("Guard", 7), "Guard (NPC 7)");
    EXPECT_EQ(round::npc_display_name("Jorvel", 7), "Jorvel");
    kit::FightBuilder f;
    f.npc({.n = 1, .row = 2, .col = 2}).npc({.n = 2, .row = 2, .col = 3, .id = 321});
    GroundGame game = f.game();
    // Without a name of its own the NPC is labelled by its number, which then appears twice after
    // the role. NPC 2 has the record id 321 and shows that record's name instead.
    EXPECT_EQ(round::npc_label(game, 1, "Hostile"), "Hostile (NPC 1, NPC 1)");
    EXPECT_EQ(round::npc_label(game, 2, "Police"), "Police (Brenna Stolte)");
    EXPECT_EQ(round::npc_record(game, 2).label, "Brenna Stolte");

    game.combat->p1.npcs[1].role = "none";
    game.combat->p1.npcs[1].skills = {{"Tactics", 3}, {"Leader", -2}};
    EXPECT_EQ(round::npc_record(game, 1).tactics, 3);
    // A role that is not known does not hide the skills set on the NPC itself: Tactics stays 3,
    // and the negative Leader comes through unchanged.
    game.combat->p1.npcs[1].role = "no-such-role";
    EXPECT_EQ(round::npc_record(game, 1).tactics, 3);
    EXPECT_EQ(round::npc_record(game, 1).leader, -2);
}

TEST(NpcRecords, PoolsAndBestSkills) {
    kit::FightBuilder f;
    f.member({.slot = 0, .tactics = 2, .leader = 1})
        .member({.slot = 1, .hits = 3, .split = 3, .tactics = 1});
    f.party(10, 10);
    f.npc({.n = 1, .row = 10, .col = 12}).npc({.n = 2, .row = 10, .col = 13});
    f.npc({.n = 3, .row = 10, .col = 30});  // outside the radius
    GroundGame game = f.game();
    round::Def def = kit::fight_def("r", round::boundary::Radius{5});
    kit::open_encounter(game, def);
    for (std::uint8_t n : {1, 2, 3}) game.combat->p1.npcs[n].skills = {{"Tactics", 4}};
    game.combat->p1.npcs[1].skills["Leader"] = -3;
    game.combat->p1.npcs[2].routed = true;
    // Three of the five must not count: slot 1 is not up because its split equals its hits, NPC 2
    // is routed, and NPC 3 is 20 cells away with a radius of 5. Adding everyone up would give 3
    // and 12 instead of 2 and 4.
    EXPECT_EQ(round::tactics_pools(game), (std::pair<std::int32_t, std::int32_t>{2, 4}));
    EXPECT_EQ(round::side_best_skills(game, Side::Party),
              (std::pair<std::int32_t, std::int32_t>{1, 0}));
    // Erasing the entry drops the routed flag along with the skills, so the next line starts NPC 2
    // from a fresh state and it counts again.
    game.combat->p1.npcs.erase(2);
    game.combat->p1.npcs[2].skills = {{"Leader", -5}, {"Recon", -1}};
    // The best Leader of -3 and -5 is -3, so a side's best can be negative and is not raised to 0.
    // NPC 1 has no Recon entry, which counts as 0 and beats the -1 of NPC 2.
    EXPECT_EQ(round::side_best_skills(game, Side::Npcs),
              (std::pair<std::int32_t, std::int32_t>{-3, 0}));
}

// The draws of the game's generator from a seed, as the trace keeps them.
std::vector<std::uint16_t> raw_draws(std::uint32_t seed, int n) {
    std::vector<std::uint16_t> out;
    for (int i = 0; i < n; ++i) {
        // The 32-bit seed wraps around, and each draw is bits 16 to 30 of the new seed, a number
        // from 0 to 32767. This must stay identical to the game's generator, since the tests
        // compare whole lists of draws.
        seed = seed * 22695477u + 1u;
        out.push_back(static_cast<std::uint16_t>((seed >> 16) & 0x7FFF));
    }
    return out;
}

TEST(EncounterStart, SurpriseRollAgainstEleven) {
    constexpr std::uint32_t kSeed = 1234;
    const std::vector<std::uint16_t> draws = raw_draws(kSeed, 2);
    // Each die is a draw modulo 6, plus 1. With seed 1234 the draws are 1356 and 29133, which make
    // a 1 and a 4, so the dice add up to 5.
    const int dice = draws[0] % 6 + 1 + draws[1] % 6 + 1;
    struct Case {
        int total;
        const char* outcome;
        std::optional<Side> surprised;
    };
    // The totals are neighbours around the target: 11 reaches it and the party is surprised, 10
    // surprises nobody, and 9 turns the surprise against the NPCs.
    for (const Case& c : std::vector<Case>{{10, "No surprise", std::nullopt},
                                           {11, "Surprised!", Side::Party},
                                           {9, "Surprise: the party", Side::Npcs}}) {
        // The NPCs attack: their best Leader lifts the total to the case's.
        kit::FightBuilder f;
        // The party wins the initiative and the round waits for its choice.
        f.member({.slot = 0, .tactics = 1, .leader = 1}).party(5, 5).view(0, 0);
        f.npc({.n = 1, .row = 5, .col = 6});
        f.ds_byte(0x6D20, 0);  // in the starport: no break-up
        GroundGame game = f.game();
        game.rng_state = kSeed;
        game.recording = true;
        // The total is dice + NPC Leader - the party's Leader of 1, so the Leader needed is total
        // - dice + 1. With dice of 5, the case for 11 needs Leader 7: 5 + 7 - 1 = 11. Tactics 0
        // keeps the NPCs below the party's 1, so the initiative goes to the party.
        game.combat->p1.npcs[1].skills = {{"Leader", c.total - dice + 1}, {"Tactics", 0}};
        round::start_encounter(game, round::default_def(), false);
        // Exactly two draws are expected, so the surprise roll is the only one made up to here;
        // the initiative line is settled without dice.
        EXPECT_EQ(game.rng_draws, draws);
        // The first round begins after these lines.
        const std::vector<std::string>& log = game.combat->p1.log;
        ASSERT_GE(log.size(), 5u);
        EXPECT_TRUE(log[4].starts_with("Round 1 - initiative: "));
        EXPECT_EQ(log[0], "Encounter!");
        EXPECT_EQ(log[1], "The party fights as one (no room to break)");
        EXPECT_EQ(log[2],
                  fmt::format("Surprise (NPCs rolls): 2D {}+{} + Leader {} + Recon 0 - 1 "
                              "- 0 = {} vs 11",
                              draws[0] % 6 + 1, draws[1] % 6 + 1, c.total - dice + 1, c.total));
        EXPECT_EQ(log[3], c.outcome);
        EXPECT_EQ(game.combat->p1.encounter->surprised, c.surprised);
        EXPECT_TRUE(game.combat->p1.encounter->grouped);
        EXPECT_EQ(game.combat->p1.encounter->npc_start, (std::vector<std::uint8_t>{1}));
    }
}

TEST(EncounterStart, ExpectedNoneAndDefinitionsLists) {
    kit::FightBuilder f;
    f.member({.slot = 0, .tactics = 1}).party(5, 5).npc({.n = 1, .row = 5, .col = 6});
    GroundGame game = f.game();
    game.combat->p1.npcs[1].skills = {{"Tactics", 0}};  // the round waits for the party's choice
    round::Def def = kit::fight_def("a", round::boundary::Level{});
    def.start = round::start::Area{{0, 0, 9, 9}};
    def.surprise = round::Surprise::None;
    round::start_encounter(game, def, false);
    const std::vector<std::string>& log = game.combat->p1.log;
    EXPECT_NE(std::ranges::find(log, "No surprise"), log.end());
    // The id of a definition that starts by area is noted in done when its encounter starts.
    EXPECT_EQ(game.combat->p1.done, (std::vector<std::string>{"a"}));
    game.combat->p1.npcs[1].alerted = 3;
    // The log is emptied because the first start left a plain "No surprise" line, which would
    // spoil the count at the end.
    game.combat->p1.log.clear();
    round::start_encounter(game, def, false);
    // Starting the same definition twice leaves one entry in defs, so a definition already there
    // is not added again.
    EXPECT_EQ(game.combat->p1.defs.size(), 1u);
    EXPECT_NE(std::ranges::find(log, "No surprise: they were expecting you"), log.end());
    EXPECT_EQ(std::count(game.combat->p1.log.begin(), game.combat->p1.log.end(), "No surprise"), 0);
}

TEST(Tactics, DeclareAndSpend) {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada", .tactics = 2}).party(5, 5);
    GroundGame game = f.game();
    EXPECT_FALSE(tactics::declare(game, 1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics: not in a fight");
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    // The pool is set by hand to 3 while Ada's level is 2, so the two limits can be told apart.
    // The number left falls with each declaration, 3 to 2 to 1, and the third try is refused by
    // the level although a point remains.
    game.combat->p1.encounter->pools = {3, 0};
    EXPECT_FALSE(tactics::declare(game, -1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics: nothing declared");
    EXPECT_TRUE(tactics::declare(game, 1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics +1 declared for the next roll (2 left)");
    EXPECT_TRUE(tactics::declare(game, 1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics +2 declared for the next roll (1 left)");
    EXPECT_FALSE(tactics::declare(game, 1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics: maximum 2 (the highest single level)");
    // Spending uses up both declared points and clears the declaration, so one more may be
    // declared. That takes the last point, and the next refusal comes from the empty pool and not
    // from the level.
    tactics::spend_point(game, 0);
    EXPECT_EQ(game.combat->p1.log.back(), "Ada spends 2 tactical points (1 left this round)");
    EXPECT_TRUE(tactics::declare(game, 1));
    EXPECT_FALSE(tactics::declare(game, 1));
    EXPECT_EQ(game.combat->p1.log.back(), "Tactics: pool empty");
    // A new round: the old declaration lapses.
    game.combat->p1.encounter->round = 2;
    // The counter is compared, not the last line, because it shows that nothing at all was logged:
    // the point declared in round 1 may not be spent in round 2.
    const auto logged = game.combat->p1.logged;
    tactics::spend_point(game, 0);
    EXPECT_EQ(game.combat->p1.logged, logged);
}

TEST(Holds, RefusalsAndTheHoldLines) {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .hits = 0}).party(5, 5);
    GroundGame game = f.game();
    // Slot and health are checked before the fight: all three calls run outside an encounter, yet
    // only the healthy member gets that reason.
    EXPECT_EQ(tactics::hold_refusal(game, 5), "no such Skyfarer");
    EXPECT_EQ(tactics::hold_refusal(game, 1), "down");
    EXPECT_EQ(tactics::hold_refusal(game, 0), "not in a fight");
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    round::Turn& turn = game.combat->p1.turns[0];
    round::Encounter& e = *game.combat->p1.encounter;
    e.choosing = true;
    EXPECT_EQ(tactics::hold_refusal(game, 0), "choose who goes first: Space = us, N = them");
    e.choosing = false;
    e.side = Side::Npcs;
    EXPECT_EQ(tactics::hold_refusal(game, 0), "not your turn");
    e.side = Side::Party;
    turn.moved = true;
    EXPECT_EQ(tactics::hold_refusal(game, 0), "has moved");
    turn.moved = false;
    turn.attacked = true;
    EXPECT_EQ(tactics::hold_refusal(game, 0), "has attacked");
    // The attacked flag is still set, so this also shows that a finished turn is reported ahead of
    // an attack.
    turn.done = true;
    EXPECT_EQ(tactics::hold_refusal(game, 0), "has acted");
    turn = {};
    // The 5 is not a slot: slot 5 was refused above, and the member who holds is Ada in slot 0.
    // Resetting the turn just before matters, since the done and attacked flags would still refuse
    // the hold.
    tactics::hold(game, 5);
    const std::vector<std::string>& log = game.combat->p1.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Ada holds");
    EXPECT_EQ(log.back(), "Ada holds (running): interrupts at 2D + 2 >= 7");
    EXPECT_EQ(turn.mp, 20);
    // This ends the combat state that turn, e and log refer to, so none of them may be used after
    // it.
    game.combat.reset();
    EXPECT_EQ(tactics::hold_refusal(game, 0), "Classic 1990 combat");
}

TEST(Holds, InterruptsRollInMarchingOrder) {
    // Seeds whose first attempt fails for the first holder: find one by the model.
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada"}).member({.slot = 1, .name = "Bo"}).order({1, 0});
    f.walker(0, 5, 5).walker(1, 5, 6).party(5, 5);
    f.npc({.n = 3, .row = 5, .col = 10});
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        const std::vector<std::uint16_t> d = raw_draws(seed, 4);
        const int first = d[0] % 6 + d[1] % 6 + 2 + 1;   // Bo walks
        const int second = d[2] % 6 + d[3] % 6 + 2 + 2;  // Ada runs
        // The seed must make Bo miss and Ada succeed. The bonuses are their speeds, 1 and 2, so
        // the same dice can do both: a 2 and a 3 give Bo 6, below the target of 7, and Ada exactly
        // 7.
        if (first >= 7 || second < 7) continue;
        GroundGame game = f.game();
        game.rng_state = seed;
        game.recording = true;
        kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}), Side::Npcs);
        game.combat->p1.turns[0] = {.hold = true, .speed = 2};
        game.combat->p1.turns[1] = {.hold = true, .speed = 1};
        EXPECT_TRUE(tactics::try_interrupt(game, 3));
        // Four draws mean two dice for each holder, Bo first because the marching order is 1, 0.
        // Rolling in slot order would give the first pair to Ada.
        EXPECT_EQ(game.rng_draws, d);
        const std::vector<std::string>& log = game.combat->p1.log;
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], fmt::format("Interrupt (Bo on NPC 3, speed 1): 2D {}+{} + 1 = {} vs 7: "
                                      "fails, the hold stays",
                                      d[0] % 6 + 1, d[1] % 6 + 1, first));
        EXPECT_EQ(log[2], "Ada interrupts!");
        // A failed attempt costs nothing and Bo keeps the hold, while Ada's is used up by
        // succeeding. The interrupt pair then names the NPC first and the member's slot second.
        EXPECT_TRUE(game.combat->p1.turns[1].hold);
        EXPECT_FALSE(game.combat->p1.turns[0].hold);
        EXPECT_EQ(game.combat->p1.encounter->interrupt,
                  (std::pair<std::uint8_t, std::uint8_t>{3, 0}));
        EXPECT_EQ(game.combat->p1.strip, "Ada interrupts: your move");
        EXPECT_FALSE(tactics::try_interrupt(game, 3));  // one in progress
        return;
    }
    FAIL() << "no seed found";
}

TEST(FightClock, PinWaitsOnlyAShortWay) {
    for (std::uint32_t ahead : {10u, 100000u}) {
        kit::FightBuilder f;
        GroundGame game = f.game(50);
        game.combat->p1.clock = 50 + ahead;
        round::pin_clock_for_prompt(game);
        // The machine's tick count must land exactly on the combat clock however far ahead that
        // is: 60 in one case, 100050 in the other.
        EXPECT_EQ(game.memory.bios_ticks, 50 + ahead) << ahead;
    }
    kit::FightBuilder f;
    GroundGame game = f.game(7);
    round::pin_clock_for_prompt(game);  // nothing pinned
    EXPECT_EQ(game.memory.bios_ticks, 7u);
}

TEST(FightLeader, MakeLeaderKeepsTheQueuedWalk) {
    kit::FightBuilder f;
    f.member({.slot = 0}).member({.slot = 1}).party(5, 5);
    f.walker(0, 5, 5).walker(1, 6, 6, {1, 2, 3}, 9);
    GroundGame game = f.game();
    round::make_leader(game, 1);
    EXPECT_EQ(state::peek_ds(game, 0x6B8F, 1), 1u);
    // Walker records are 86 bytes apart, so this is slot 1. The route length is at +22 and its
    // steps start at +23; read as one little-endian number, the steps 1, 2, 3 give 0x030201.
    const std::uint16_t at = 0x5C54 + 86;
    EXPECT_EQ(state::peek_ds(game, at + 22, 1), 3u);
    EXPECT_EQ(state::peek_ds(game, at + 23, 3), 0x030201u);
    EXPECT_EQ(state::peek_ds(game, at + 3, 1), 9u);
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
}

TEST(FightClock, APromptInAFightSeesThePinnedTick) {
    kit::FightBuilder f;
    GroundGame game = f.game(50);
    game.combat->p1.clock = 60;
    kit::FakeHost& host = ground_test::host_of(game);
    host.agent = true;
    std::vector<std::uint32_t> seen;
    // Notices of other kinds give a null pointer here and are passed over, so seen holds the clock
    // of decision snapshots alone.
    host.on_notify = [&](engine::AnyRef v) {
        if (auto* s = v.get<prompts::DecisionSnapshot>()) seen.push_back(s->clock);
    };
    prompts::raise(game, engine::play::Decision{});
    // The game starts at tick 50 and the combat clock stands at 60. A snapshot with 60 proves that
    // the clock is moved before the host is told, and the single entry that it is told once.
    EXPECT_EQ(seen, std::vector<std::uint32_t>{60});
    EXPECT_EQ(game.memory.bios_ticks, 60u);
    ASSERT_EQ(host.presented.size(), 1u);
}

TEST(FightLeader, MakeLeaderRestoresWhatSetLeaderScrambles) {
    // A set_leader that overwrites the new leader's route, its length and byte +3.
    walk::RoutineTable table;
    // The 40 bytes from the start of the record cover +3, the length at +22 and the three steps
    // from +23, so whatever reads back correctly afterwards was put back by make_leader.
    table.by_name["set_leader"] = [](walk::WalkCall& call, std::span<const std::uint16_t> a) {
        const auto at = static_cast<std::uint16_t>(0x5C54 + 86 * walk::arg(a, 0));
        for (std::uint16_t i = 0; i < 40; ++i)
            state::poke_ds_byte(call.game, static_cast<std::uint16_t>(at + i), 0xAA);
        return 0u;
    };
    for (std::uint8_t kept : {std::uint8_t{9}, std::uint8_t{0}}) {
        kit::FightBuilder f;
        f.member({.slot = 0}).member({.slot = 1}).party(5, 5);
        f.walker(0, 5, 5).walker(1, 6, 6, {1, 2, 3}, kept);
        GroundGame game = f.game();
        // The game keeps a plain pointer to the table, so the table is declared outside the loop
        // and outlives each game.
        game.routines = &table;
        round::make_leader(game, 1);
        const std::uint16_t at = 0x5C54 + 86;
        EXPECT_EQ(state::peek_ds(game, at + 22, 1), 3u);
        EXPECT_EQ(state::peek_ds(game, at + 23, 3), 0x030201u);
        // A kept byte of 0 is not written back: the routine's value stays.
        EXPECT_EQ(state::peek_ds(game, at + 3, 1), kept != 0 ? kept : 0xAAu);
        EXPECT_EQ(state::peek_ds(game, 0x6B8F, 1), 1u);
    }
}

TEST(FightSnapshot, NpcHitsHasKeysOneToThirtyTwo) {
    kit::FightBuilder f;
    f.npc({.n = 2, .row = 1, .col = 1, .hits = 12}).npc({.n = 3, .row = 1, .col = 2, .hits = 255});
    GroundGame game = f.game();
    // NPC 2 has 12 hits but a pool of 5, and the snapshot must show the pool. NPC 3 has no pool
    // entry and comes out as an empty value, though its key is still there.
    game.combat->pools[2] = 5;
    const prompts::DecisionSnapshot s = prompts::anchor_snapshot(game, 0);
    ASSERT_EQ(s.npc_hits.size(), 32u);
    EXPECT_EQ(s.npc_hits.begin()->first, 1);
    EXPECT_EQ(s.npc_hits.rbegin()->first, 32);
    EXPECT_EQ(s.npc_hits.at(2), 5);
    EXPECT_EQ(s.npc_hits.at(3), std::nullopt);
}

// The cells a movement reaches, against a plain breadth-first search written here: open ground,
// a maze, cells walled off from the start, a start outside the grid and a grid whose cell bytes
// run out early, each at several step limits.
TEST(FightQueries, ReachableCellsAreThoseWithinTheLimit) {
    const auto model = [](const orders::ReachGrid& g, std::uint32_t limit) {
        limit = std::min(limit, orders::kMaxReach);
        // The map is sorted by row and then column, which gives the result its order; the vectors
        // are compared element by element, so reachable_cells must list its cells the same way.
        // The start goes in untested, so it may be a wall or lie off the grid.
        std::map<std::pair<int, int>, std::uint32_t> depth{{{g.start.row, g.start.col}, 0}};
        std::vector<std::pair<int, int>> queue{{g.start.row, g.start.col}};
        for (std::size_t head = 0; head < queue.size(); ++head) {
            // The cell is copied, not referenced, because adding to the queue below can move its
            // storage.
            const auto [r0, c0] = queue[head];
            const std::uint32_t d = depth[{r0, c0}];
            // Cells at the limit are part of the result but are not expanded any further.
            if (d >= limit) continue;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    const int r = r0 + dr, c = c0 + dc;
                    // A negative row or column makes this index meaningless, which does no harm:
                    // the range tests come first in the condition and skip the cell before the
                    // index is used.
                    const std::size_t i = static_cast<std::size_t>(r) * g.width + c;
                    if (r < 0 || c < 0 || r >= g.height || c >= g.width || depth.contains({r, c}) ||
                        i >= g.cells.size() || g.cells[i] == 0)
                        continue;
                    depth[{r, c}] = d + 1;
                    queue.emplace_back(r, c);
                }
        }
        std::vector<Cell> out;
        // The start has depth 0 and is left out of the result, even when other cells could lead
        // back to it.
        for (const auto& [cell, d] : depth)
            if (cell != std::pair{int{g.start.row}, int{g.start.col}})
                out.push_back({static_cast<std::int16_t>(cell.first),
                               static_cast<std::int16_t>(cell.second)});
        return out;
    };
    const auto grid = [](std::vector<std::string> rows, Cell start) {
        // The width comes from the first row, so there must be one and the others must be as long:
        // cells are stored row after row and found at row * width + column.
        orders::ReachGrid g{static_cast<std::uint16_t>(rows[0].size()),
                            static_cast<std::uint16_t>(rows.size()),
                            {},
                            start,
                            true};
        for (const std::string& row : rows)
            for (const char c : row) g.cells.push_back(c == '#' ? 0 : 1);
        return g;
    };
    std::vector<std::string> open(30, std::string(40, '.'));
    std::vector<std::string> maze(21, std::string(31, '.'));
    // Every odd row is a wall with one gap, at column 30 in rows 1, 5, 9 and at column 0 in rows
    // 3, 7, 11, so the way winds from side to side. From (0, 0) the first gap takes 30 steps and
    // the second 60.
    for (int r = 1; r < 21; r += 2)
        for (int c = 0; c < 31; ++c)
            if (c != (r % 4 == 1 ? 30 : 0)) maze[r][c] = '#';
    // Row 12 is closed from edge to edge, and a move changes the row by at most one, so nothing
    // below it can be reached from (3, 3).
    std::vector<std::string> walled = open;
    for (int c = 0; c < 40; ++c) walled[12][c] = '#';
    struct Case {
        const char* name;
        orders::ReachGrid grid;
    };
    std::vector<Case> cases = {
        {"open ground", grid(open, {15, 20})},
        {"open ground from a corner", grid(open, {0, 0})},
        {"a maze", grid(maze, {0, 0})},
        {"a start on a wall", grid(maze, {1, 5})},
        {"cells walled off", grid(walled, {3, 3})},
        {"a start outside", grid(open, {-1, 10})},
        {"a start far outside", grid(open, {-5, -5})},
    };
    // Rows of more than 64 cells: walls on the last and first columns of a word, each with one
    // gap, so that the ways round them cross from word to word.
    std::vector<std::string> wide(20, std::string(150, '.'));
    // The gaps are in rows 17 and 2, so crossing both walls means changing rows as well. From (10,
    // 5) the first gap at (17, 63) is 58 steps away, as diagonal steps cover the 7 rows on the
    // way.
    for (int r = 0; r < 20; ++r) {
        if (r != 17) wide[r][63] = '#';
        if (r != 2) wide[r][128] = '#';
    }
    cases.push_back({"a wide map across words", grid(wide, {10, 5})});
    cases.push_back({"a wide map from the right", grid(wide, {0, 149})});
    // With 65 columns the last one is alone in a second word, and the search starts there, at
    // column 64.
    cases.push_back(
        {"rows of 65 cells", grid(std::vector<std::string>(9, std::string(65, '.')), {4, 64})});
    Case short_cells{"cell bytes that run out", grid(open, {5, 5})};
    // This leaves 292 bytes: rows 0 to 6 in full and columns 0 to 11 of row 7. The height still
    // says 30, so cells beyond the bytes must count as closed and not be read.
    short_cells.grid.cells.resize(7 * 40 + 12);
    cases.push_back(short_cells);
    for (const Case& c : cases)
        for (const std::uint32_t limit : {1u, 2u, 7u, 30u, 62u, 100u})
            EXPECT_EQ(orders::reachable_cells(c.grid, limit), model(c.grid, limit))
                << c.name << ", limit " << limit;
    // A limit of 0 leaves only the start, which is never listed.
    EXPECT_TRUE(orders::reachable_cells(cases[0].grid, 0).empty());
}

}  // namespace
