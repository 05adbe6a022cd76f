/*
 * These tests run the walk routines for bad air, air supply, the alarm and the self-destruct by
 * name, and check their result, the bytes they leave in memory and the services they call. A test
 * builds a data segment image and, where members or flags matter, a party block, and makes a game
 * from them. Where service calls count, a spy is attached before the first run, because its log
 * must hold the calls in their exact order. The spy's canned answers stand in for what a service
 * would have returned, and so pick the branch the routine takes next.
 */
#include "ks1/ground/walk/atmosphere.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/walk/service_spy.h"

namespace {

using namespace ks1;
using Log = std::vector<std::string>;

// The cell words start at 462 and are two bytes wide, so cell 19 of member 0 is at 500. Member m's
// is 256 * m further on: 756 for member 1.
constexpr std::uint16_t kCell19 = 462 + 2 * 19;

// Open ground of world 1 (atmosphere code 2, tainted), outside the starport area.
kit::DsImage open_ground() {
    // Vehicle and level are not set here, so they keep the builder's defaults. The tick tests need
    // those to count as on foot and at ground level, or no damage would be logged.
    kit::DsImage ds;
    ds.byte(walk::kOutside, 1).byte(walk::kAtmosphere, 2).byte(walk::kTaintedCodes + 2, 1);
    return ds;
}

// Hands back the routine's return value. The tick tests drop it, since they look at memory and the
// log instead.
std::uint32_t run(GroundGame& game, const char* routine) {
    return walk::run_routine(game, routine);
}

// The cast to a byte keeps comparisons such as the one with 255 below free of sign trouble.
std::uint8_t party_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, at));
}

TEST(Atmosphere, HostileAndTaintedTests) {
    // The two answers are separate: hostility follows the code (2 and 3 are hostile here, 4 is
    // not), taint follows the flag stored for that code. A vehicle, the starport area or level 2
    // turns both off, whatever the air is.
    struct Case {
        const char* what;
        std::uint8_t vehicle, outside, level, code, tainted;
        bool hostile, taint;
    };
    const Case cases[] = {
        {"open ground", 0, 1, 0, 2, 1, true, true},
        {"in a vehicle", 3, 1, 0, 2, 1, false, false},
        {"inside the starport area", 0, 0, 0, 2, 1, false, false},
        {"level 2", 0, 1, 2, 2, 1, false, false},
        {"level 1", 0, 1, 1, 2, 1, true, true},
        {"level -1 counts as below 1", 0, 1, 0xFF, 2, 1, true, true},
        {"code 4 is breathable but may be tainted", 0, 1, 0, 4, 1, false, true},
        {"code 3 untainted", 0, 1, 0, 3, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DsImage ds;
        ds.byte(walk::kVehicle, c.vehicle).byte(walk::kOutside, c.outside);
        ds.byte(walk::kLevel, c.level).byte(walk::kAtmosphere, c.code);
        // The taint flags form a table indexed by atmosphere code, so the flag goes to the entry
        // of this case's own code. For code 4 it is written to kTaintedCodes + 4, and a routine
        // that read a fixed entry would fail.
        ds.byte(static_cast<std::uint16_t>(walk::kTaintedCodes + c.code), c.tainted);
        GroundGame game = ground_test::make_game(ds.image());
        EXPECT_EQ(run(game, "atmosphere_hostile"), c.hostile ? 1u : 0u);
        EXPECT_EQ(run(game, "atmosphere_tainted"), c.taint ? 1u : 0u);
    }
}

// Member 0 conscious without an item in cell 19, member 1 conscious with one, member 2 down with
// one, member 3 without hits, member 4 conscious without an item.
kit::PartyBlockBuilder taint_party(std::uint8_t timer) {
    // Byte 37 of a member holds the hits, and byte 36 gets 5 for all five. Against that 5, hits of
    // 10 count as conscious and 3 as down, while 0 leaves the member out altogether.
    kit::PartyBlockBuilder party;
    party.byte(walk::kAtmosphereTimer, timer);
    const std::uint8_t hits[] = {10, 10, 3, 0, 10};
    for (unsigned m = 0; m < 5; ++m) party.member_byte(m, 37, hits[m]).member_byte(m, 36, 5);
    // The values 7 and 8 matter only as being non-zero, which marks cell 19 as filled.
    party.word(kCell19 + 256 * 1, 7).word(kCell19 + 256 * 2, 8);
    return party;
}

TEST(Atmosphere, TickDamagesEveryThirtiethCallAndWarnsOnce) {
    ground_test::ServiceSpy spy(
        {"damage", "show_message", "check_deaths", "redraw", "status_panel"});
    // A timer of 2 puts one quiet call before the first damaging one.
    GroundGame game = ground_test::make_game(open_ground().image(), taint_party(2).block());
    spy.attach(game);

    run(game, "atmosphere_tick");
    EXPECT_TRUE(spy.log.empty());
    EXPECT_EQ(party_byte(game, walk::kAtmosphereTimer), 1);

    // The first call after the timer stood at 1: the warning follows the first conscious
    // member's damage; the member who is down is damaged despite the item in cell 19.
    run(game, "atmosphere_tick");
    // Member 1 is missing because a conscious member with the item is spared, member 3 because
    // there are no hits to lose. The message arguments are hexadecimal words, offset then segment.
    EXPECT_EQ(spy.log, (Log{"damage 0 64 1", "show_message 4c48 3062", "damage 2 64 1",
                            "damage 4 64 1", "redraw", "status_panel"}));
    EXPECT_EQ(party_byte(game, walk::kAtmosphereTimer), 30);
    // This flag outlasts the round. It is why the second round below logs the same damage without
    // a message.
    EXPECT_EQ(state::peek_ds(game, walk::kTaintWarned, 1), 1u);

    // The spy keeps adding to its log, so it is emptied to see the next round alone. From 30, 29
    // calls bring the timer down to 1 without effect, and the thirtieth finds it at 1 and does the
    // damage.
    spy.log.clear();
    for (int i = 0; i < 29; ++i) run(game, "atmosphere_tick");
    EXPECT_TRUE(spy.log.empty());
    run(game, "atmosphere_tick");
    EXPECT_EQ(spy.log,
              (Log{"damage 0 64 1", "damage 2 64 1", "damage 4 64 1", "redraw", "status_panel"}));
}

TEST(Atmosphere, TickCasesByPlaceTaintAndDeaths) {
    // The timer starts at 1 in each case, so one call is enough to reach the damage. damage_result
    // is what the spy answers for a hit, and timer_after tells a round that ran (30) from a call
    // that left the timer alone (1).
    struct Case {
        const char* what;
        bool outside;
        bool tainted;
        std::uint32_t damage_result;
        Log log;
        std::uint8_t timer_after;
    };
    const std::vector<Case> cases = {
        {"inside the starport area the timer stands", false, true, 0, {}, 1},
        {"untainted air hurts only the member who is down",
         true,
         false,
         0,
         {"damage 2 64 1", "redraw", "status_panel"},
         30},
        {"a death (take_hit's 2) runs check_deaths before the redraw",
         true,
         false,
         2,
         {"damage 2 64 1", "check_deaths", "redraw", "status_panel"},
         30},
        {"a member knocked out (take_hit's 3) is no death",
         true,
         false,
         3,
         {"damage 2 64 1", "redraw", "status_panel"},
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DsImage ds = open_ground();
        // These writes replace what open_ground set for the same two bytes. With the taint flag
        // cleared the air still has hostile code 2, and that is enough to hurt the member who is
        // down but not the conscious ones.
        ds.byte(walk::kOutside, c.outside ? 1 : 0).byte(walk::kTaintedCodes + 2, c.tainted);
        ground_test::ServiceSpy spy(
            {"damage", "show_message", "check_deaths", "redraw", "status_panel"});
        spy.answers["damage"] = [&c](GroundGame&, std::span<const std::uint16_t>) {
            return c.damage_result;
        };
        GroundGame game = ground_test::make_game(ds.image(), taint_party(1).block());
        spy.attach(game);
        run(game, "atmosphere_tick");
        EXPECT_EQ(spy.log, c.log);
        EXPECT_EQ(party_byte(game, walk::kAtmosphereTimer), c.timer_after);
    }
}

TEST(AirTick, PaceOfAirUseByEnduranceSkillAndCounter) {
    // Endurance is divided as an integer, so 4 gives pace 0 and 5 gives pace 1. A higher pace
    // needs more low bits set in the lowered counter, which makes air use rarer: 25 / 5 is pace 5,
    // and a counter of 8 drops to 7, which is due, while 4 drops to 3, which is not.
    struct Case {
        std::uint8_t endurance, skill, counter_before;
        bool uses;
    };
    // Pace = endurance / 5 + skill; the counter is lowered first (1 becomes 135).
    const Case cases[] = {
        {4, 0, 10, true},   // pace 0: every tick
        {5, 0, 4, true},    // pace 1: odd counters (3)
        {5, 0, 5, false},   // pace 1: 4 is even
        {10, 0, 4, true},   // pace 2: counter 3, c & 3 = 3
        {0, 4, 8, true},    // pace 4: counter 7
        {0, 4, 6, false},   // pace 4: counter 5
        {25, 0, 8, true},   // pace 5: counter 7
        {25, 0, 4, false},  // pace 5: counter 3 is not 7 mod 8
        {20, 3, 16, true},  // pace 7: counter 15
        {25, 0, 1, true},   // pace 5: counter 1 becomes 135 = 7 mod 8
        {25, 0, 2, false},  // pace 5: counter 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int{c.endurance} << "/" << int{c.skill} << " at " << int{c.counter_before});
        ground_test::ServiceSpy spy({"both_hands_air", "char_dies", "use_air", "air_panel"});
        // A non-zero answer means the air items are there. With 0 the member would die and the
        // pace would never be seen.
        spy.answers["both_hands_air"] = [](GroundGame&, std::span<const std::uint16_t>) {
            return 1u;
        };
        spy.answers["use_air"] = [](GroundGame&, std::span<const std::uint16_t>) { return 1u; };
        kit::PartyBlockBuilder party;
        party.byte(walk::kAirCounter, c.counter_before);
        // Only member 0 is given hits, so the log speaks of a single member. Bytes 22 and 110 are
        // the endurance and skill that make up the pace.
        party.member_byte(0, 37, 9).member_byte(0, 22, c.endurance).member_byte(0, 110, c.skill);
        GroundGame game = ground_test::make_game(kit::DsImage().image(), party.block());
        spy.attach(game);
        run(game, "air_tick");
        const Log uses{"both_hands_air 0", "use_air 0", "air_panel 1"};
        // The air items are checked even on a tick that uses no air; the pace decides only about
        // the two calls after it.
        EXPECT_EQ(spy.log, c.uses ? uses : Log{"both_hands_air 0"});
    }
    // The counter: 1 wraps to 135, others count down.
    for (const auto& [before, after] :
         {std::pair{1, 135}, std::pair{136, 135}, std::pair{0, 255}}) {
        // No member has hits and no spy is attached, so the counter is all that moves. A counter
        // that reaches 0 is set to 135, but one that starts at 0 has already passed that point and
        // wraps to 255 as a byte.
        kit::PartyBlockBuilder party;
        party.byte(walk::kAirCounter, static_cast<std::uint8_t>(before));
        GroundGame game = ground_test::make_game(kit::DsImage().image(), party.block());
        run(game, "air_tick");
        EXPECT_EQ(party_byte(game, walk::kAirCounter), after) << before;
    }
}

TEST(AirTick, MissingAirItemsKillAndRunningOutStopsTheTick) {
    ground_test::ServiceSpy spy({"both_hands_air", "char_dies", "use_air", "air_panel"});
    // Member 0 lacks an air item; member 1 runs out; member 2 is never reached; member 3 has
    // no hits.
    spy.answers["both_hands_air"] = [](GroundGame&, std::span<const std::uint16_t> a) {
        // The first argument is the member number, as in the log.
        return a[0] == 0 ? 0u : 1u;
    };
    // An answer of 2 means the air has run out. It ends the loop over the members, whereas the
    // death of member 0 does not: member 1 is still handled after it.
    spy.answers["use_air"] = [](GroundGame&, std::span<const std::uint16_t>) { return 2u; };
    kit::PartyBlockBuilder party;
    // Lowered to 9, the counter is odd, so air is due for members without endurance or skill.
    party.byte(walk::kAirCounter, 10);
    for (unsigned m : {0u, 1u, 2u}) party.member_byte(m, 37, 9);
    GroundGame game = ground_test::make_game(kit::DsImage().image(), party.block());
    spy.attach(game);
    run(game, "air_tick");
    EXPECT_EQ(spy.log, (Log{"both_hands_air 0", "char_dies 0", "both_hands_air 1", "use_air 1",
                            "air_panel 1"}));
}

TEST(AlarmTick, CountdownAndTheNpcItCalls) {
    // The first alarm needs world 1 with flag 0x40 clear and sets the flag; the second needs world
    // 5 with the flag set. In either case the countdown runs out to 0, even when nothing is armed.
    struct Case {
        const char* what;
        std::uint16_t countdown;
        std::uint8_t flags, system;
        std::uint16_t count_after;
        std::uint8_t armed, npc, flags_after;
    };
    // NPC kinds: 5, 248, 303, 248; four NPCs.
    const Case cases[] = {
        {"still counting", 2, 0, 1, 1, 0, 0, 0},
        {"first alarm in world 1", 1, 0, 1, 0, 1, 1, 0x40},
        {"first alarm already gone off", 1, 0x40, 1, 0, 0, 0, 0x40},
        {"second alarm in world 5", 1, 0x40, 5, 0, 1, 2, 0x40},
        {"no alarm in world 5 before the first", 1, 0, 5, 0, 0, 0, 0},
        {"no alarm elsewhere", 1, 0, 2, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::DsImage ds;
        ds.word(walk::kCountdown, c.countdown).byte(walk::kMonsterCount, 4);
        // Kind 248 stands at 1 and 3, and the expected NPC is 1, so the search stops at the first
        // match. 303 does not fit a byte, so kinds must be compared as words.
        const std::uint16_t kinds[] = {5, 248, 303, 248};
        for (std::uint16_t i = 0; i < 4; ++i)
            ds.word(static_cast<std::uint16_t>(walk::kMonsters + walk::kMonsterBytes * i),
                    kinds[i]);
        kit::PartyBlockBuilder party;
        party.byte(6, c.system).byte(walk::kShipFlags, c.flags);
        GroundGame game = ground_test::make_game(ds.image(), party.block());
        run(game, "alarm_tick");
        EXPECT_EQ(state::peek_ds(game, walk::kCountdown, 2), c.count_after);
        EXPECT_EQ(state::peek_ds(game, walk::kTrapArmed, 1), c.armed);
        EXPECT_EQ(state::peek_ds(game, walk::kTrapNpc, 1), c.npc);
        EXPECT_EQ(party_byte(game, walk::kShipFlags), c.flags_after);
    }
    // The kind beyond the NPC count is not found.
    kit::DsImage ds;
    // With a count of 1 only entry 0 is searched, though entry 1 holds the wanted kind. As no NPC
    // is found, the flag stays clear too, so it is tied to the find and not to the countdown.
    ds.word(walk::kCountdown, 1).byte(walk::kMonsterCount, 1);
    ds.word(walk::kMonsters + walk::kMonsterBytes, 248);
    kit::PartyBlockBuilder party;
    party.byte(6, 1);
    GroundGame game = ground_test::make_game(ds.image(), party.block());
    run(game, "alarm_tick");
    EXPECT_EQ(state::peek_ds(game, walk::kTrapArmed, 1), 0u);
    EXPECT_EQ(party_byte(game, walk::kShipFlags), 0);
}

// A bomb byte of 0 does not mean that there is no bomb: the call that finds 0 ends the game. The
// log is not cleared between the runs, so the leading redraw in the last check belongs to the
// first call.
TEST(SelfDestructTick, CountsDownThenShakesAndEndsTheGame) {
    ground_test::ServiceSpy spy({"redraw", "shake_screen", "game_over"});
    kit::DsImage ds;
    ds.byte(walk::kBomb, 1);
    GroundGame game = ground_test::make_game(ds.image());
    spy.attach(game);
    run(game, "self_destruct_tick");
    EXPECT_EQ(state::peek_ds(game, walk::kBomb, 1), 0u);
    EXPECT_EQ(spy.log, Log{"redraw"});
    run(game, "self_destruct_tick");
    EXPECT_EQ(spy.log, (Log{"redraw", "shake_screen 4 32", "game_over e19 3062"}));
}

}  // namespace
