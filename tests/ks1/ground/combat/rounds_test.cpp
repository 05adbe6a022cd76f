/*
 * Checks how a fight between the party and NPCs moves through a round: who goes first, who is
 * asked next, when a turn ends and when a new round begins. scene() lays out the map, fight()
 * opens an encounter on it, and begin() starts the round with the question of who goes first
 * already settled. The tests then change turn state by hand, call next_round, after_action or
 * combat_key, and read the strip, the log and the members' turns from the shared combat state.
 * update_reach has to come before next_round, because it starts the round and resets the turns.
 */
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/fire_test_kit.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace {

using namespace ks1;
using round::Side;
using round::Unit;
using Log = std::vector<std::string>;

// Offset in the data segment of the byte that names the leading member, counted from 0: it reads 1
// once Bo leads.
constexpr std::uint16_t kLeader = 0x6B8F;

// Ada (Tactics 1) and Bo at (10, 5); with `npc`, hostile NPC 1 at (10, 7) with Tactics `t`.
kit::FightBuilder scene(bool npc) {
    // The builder is handed back unfinished, so a test can still add NPCs before it calls game(),
    // as the out-of-reach test does.
    kit::FightBuilder f = order_test::fight(false);
    if (npc) f.npc({.n = 1, .row = 10, .col = 7}).occupant(10, 7, 1);
    return f;
}

// An open fight that counts five quiet rounds, begun by the round start.
GroundGame fight(const kit::FightBuilder& f, std::int32_t npc_tactics = 0) {
    GroundGame game = f.game();
    // The skill is set before the encounter opens, so that the first round reckons its pools from
    // it. The assignment replaces the whole skill list and leaves Tactics alone in it.
    game.combat->p1.npcs[1].skills = {{"Tactics", npc_tactics}};
    round::Def def = kit::fight_def("r", round::boundary::Level{});
    def.end = round::ending::Open{5};
    kit::open_encounter(game, def);
    return game;
}

// Dereferences without a test, so an encounter has to be open. The key cases that reset the
// encounter or the combat state stay clear of it.
round::Encounter& enc(GroundGame& game) {
    return *game.combat->p1.encounter;
}

// Begins the round with the party first and its choice made.
void begin(GroundGame& game) {
    // update_reach starts the round and may leave it waiting for the party's answer, in which
    // state next_round does nothing. Clearing the flag by hand settles the matter without a key
    // press.
    round::update_reach(game);
    enc(game).choosing = false;
}

TEST(Rounds, InitiativeFromTheTacticsPools) {
    struct Case {
        std::int32_t npc_tactics;
        Side side;
        bool choosing;
        std::string strip;
    };
    const std::string party = "Round 1 - initiative: party (Tactics 1 vs ";
    // Ada's Tactics of 1 is the party's pool. Against 0 the party wins and may choose, against 1
    // the tie goes to the party without a choice, and against 2 the NPCs begin.
    const Case cases[] = {
        {0, Side::Party, true, party + "0). We go first? Space = yes, N = they go first"},
        {1, Side::Party, false, party + "1)"},
        {2, Side::Npcs, false, "Round 1 - initiative: NPCs (Tactics 1 vs 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.npc_tactics);
        GroundGame game = fight(scene(true), c.npc_tactics);
        // Leftovers of an earlier turn are planted in the three places that the round start has to
        // reset: the NPC's acted flag, a member's turn and the acting unit. Afterwards the turn
        // has to equal a fresh one with 10 points.
        game.combat->p1.npcs[1].acted = true;
        game.combat->p1.turns[0] = round::Turn{.moved = true, .done = true, .hold = true};
        game.combat->p1.acting = Unit{Unit::Kind::Skyfarer, 1};
        round::update_reach(game);
        EXPECT_EQ(enc(game).side, c.side);
        EXPECT_EQ(enc(game).first, c.side);
        EXPECT_EQ(enc(game).choosing, c.choosing);
        EXPECT_EQ(enc(game).pools, (std::pair<std::int32_t, std::int32_t>{1, c.npc_tactics}));
        EXPECT_EQ(game.combat->p1.strip, c.strip);
        // The log keeps the strip up to its first full stop, without the question after it. The
        // other two strips have no full stop, so find returns npos and substr yields the whole
        // text.
        EXPECT_EQ(game.combat->p1.log.back(), c.strip.substr(0, c.strip.find('.')));
        EXPECT_EQ(game.combat->p1.turns[0], (round::Turn{.mp = 10}));
        EXPECT_FALSE(game.combat->p1.npcs[1].acted);
        EXPECT_FALSE(game.combat->p1.acting);
        // Until the answer the fight step does nothing and the movement keys are refused.
        if (c.choosing) {
            round::next_round(game);
            EXPECT_EQ(game.combat->p1.strip, c.strip);
            EXPECT_TRUE(round::combat_key(game, 0x48));
        }
    }
}

// With no NPC in the scene, the two holders are the last units left, and waiting would leave
// nobody to act. next_round therefore logs the releases in member order and asks the first member.
TEST(Rounds, HoldsAreReleasedWhenOnlyHoldersAreLeft) {
    GroundGame game = fight(scene(false));
    begin(game);
    game.combat->p1.turns[0].hold = true;
    game.combat->p1.turns[1].hold = true;
    round::next_round(game);
    const Log& log = game.combat->p1.log;
    // Guards the iterators below: end() - 2 on a shorter log would lie before its beginning.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"Ada: hold released", "Bo: hold released"}));
    EXPECT_EQ(game.combat->p1.strip, "Your move: Ada");
    EXPECT_EQ(game.combat->p1.acting, (Unit{Unit::Kind::Skyfarer, 0}));
}

TEST(Rounds, AFreeMemberIsMadeLeaderWhileTheLeaderHolds) {
    GroundGame game = fight(scene(true), 1);  // equal pools: the party first, no choice
    round::update_reach(game);
    game.combat->p1.turns[0].hold = true;
    // Ada holds and Bo is free, so this call moves the leader byte to Bo as well as asking him.
    round::next_round(game);
    EXPECT_EQ(state::peek_ds(game, kLeader, 1), 1u);
    EXPECT_EQ(game.combat->p1.strip, "Your move: Bo");
    EXPECT_TRUE(game.combat->p1.turns[0].hold);  // an NPC is still to act: no release
}

TEST(Rounds, ASurprisedPartyStartsAttackedUntilTheAlarmSucceeds) {
    struct Case {
        // The alarm has to reach 11 with 2D plus two skills. 5 + 5 + 0 + 0 = 10 misses and 6 + 5 +
        // 0 + 0 = 11 just succeeds, so the two cases sit on either side of the limit.
        std::uint32_t d1, d2;
        std::string result;
        bool still;
    };
    for (const Case& c :
         {Case{5, 5, "still surprised", true}, Case{6, 5, "surprise lost", false}}) {
        GroundGame game = fight(scene(false));
        // The surprise has to be in place before begin(), because it is the round start that marks
        // the turns as attacked.
        enc(game).surprised = Side::Party;
        begin(game);
        EXPECT_TRUE(game.combat->p1.turns[0].attacked);
        for (round::Turn& t : game.combat->p1.turns) t.done = true;
        // Set right before next_round, so that the alarm's two dice are the first numbers drawn
        // from this state. pending is read late for the same reason: the 108 belongs to this one
        // step.
        game.rng_state = fire_test::dice({c.d1, c.d2});
        const std::uint32_t pending = game.combat->p1.pending;
        round::next_round(game);  // nobody left to act: a new round
        EXPECT_EQ(enc(game).round, 2);
        EXPECT_EQ(game.combat->round, 2);
        EXPECT_EQ(game.combat->p1.pending, pending + 108);
        const Log& log = game.combat->p1.log;
        // The line is looked for anywhere in the log, so lines that the new round writes after it
        // do no harm.
        EXPECT_NE(std::ranges::find(log, fmt::format("Alarm (party): 2D {}+{} + Leader 0 + Recon 0 "
                                                     "vs 11: {}",
                                                     c.d1, c.d2, c.result)),
                  log.end());
        EXPECT_EQ(enc(game).surprised.has_value(), c.still);
        // While the surprise lasts, the new round again starts with the attack used up. Once it is
        // lost the attack is free. The points are 10 in both cases.
        EXPECT_EQ(game.combat->p1.turns[0].attacked, c.still);
        EXPECT_EQ(game.combat->p1.turns[0].mp, 10);
    }
}

TEST(Rounds, BookingMovesAndAttacks) {
    struct Case {
        std::string what;
        bool grouped;
        std::vector<bool> actions;  // attacked, in order
        bool done;
    };
    const Case cases[] = {
        {"a move prompts the member again", false, {false}, false},
        {"an attack too", false, {true}, false},
        {"move and attack end the turn", false, {false, true}, true},
        {"attack and move end it too", false, {true, false}, true},
        {"grouped: an attack after the group moved ends it", true, {false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame game = fight(scene(false));
        begin(game);
        enc(game).grouped = c.grouped;
        round::next_round(game);
        // after_action books the action for the member being asked and then prompts by itself, so
        // no next_round call is needed between two actions.
        for (const bool attacked : c.actions) round::after_action(game, attacked);
        EXPECT_EQ(game.combat->p1.turns[0].done, c.done);
        // A done turn passes to the NPCs, who have nobody: Bo is asked next.
        EXPECT_EQ(game.combat->p1.strip, c.done ? "Your move: Bo" : "Your move: Ada");
    }
    // A member who moved in a grouped party: the next member's attack ends its turn at once.
    GroundGame game = fight(scene(false));
    begin(game);
    enc(game).grouped = true;
    // Ada has booked no move of her own; the group's move counts for her. One attack therefore
    // ends her turn, although her 10 points are untouched.
    enc(game).group_moved = true;
    round::after_action(game, true);
    EXPECT_TRUE(game.combat->p1.turns[0].done);
    EXPECT_EQ(game.combat->p1.turns[0].mp, 10);
}

// A refusal stays the hover text for the rest of its turn; the next member's turn, or the next
// round's start, hands the hover text to the target the pointer rests on, as the new actor sees
// it (the pointer sends no new hover while it rests).
TEST(Rounds, ARefusalLastsForItsTurn) {
    const std::string refusal = "Converse: no Attack left";
    struct Case {
        std::optional<ks1::orders::Target> hovered;
        std::string next_turn;
    };
    const Case cases[] = {
        {std::nullopt, ""},  // the initiative strip's empty part hovers on nothing
        {ks1::orders::target::Object{2}, "Take"},
        {Unit{Unit::Kind::Skyfarer, 0}, "Ada: has acted"},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(scene(false));
        begin(game);
        round::next_round(game);
        // The target is given first so that the refusal is the later of the two texts. The target
        // is still remembered and supplies the text again when Bo's turn begins.
        ks1::orders::hover_target(game, c.hovered);
        round::log_text(game, refusal);
        round::after_action(game, false);  // Ada moved: still her turn
        EXPECT_EQ(game.combat->p1.strip, "Your move: Ada");
        EXPECT_EQ(game.combat->orders.hover, refusal);
        // The attack follows her move and so completes the turn. The hover text is then worked out
        // anew for Bo, which is why pointing at Ada now says that she has acted.
        round::after_action(game, true);
        EXPECT_EQ(game.combat->p1.strip, "Your move: Bo");
        EXPECT_EQ(game.combat->orders.hover, c.next_turn);
    }
    // A round that waits for the party's choice of who goes first.
    GroundGame game = fight(scene(true), 0);
    // Tactics 1 against 0 leaves the choice open, so no member is being asked. The second
    // update_reach starts a round again and has to remove the refusal; nothing was hovered, so the
    // text ends up empty.
    round::update_reach(game);
    ASSERT_TRUE(enc(game).choosing);
    round::log_text(game, refusal);
    round::update_reach(game);
    EXPECT_EQ(game.combat->orders.hover, "");
}

TEST(Rounds, AnInterruptedNpcResumesOnceTheMemberIsDone) {
    GroundGame game = fight(scene(true), 1);
    round::update_reach(game);
    // The pair names the NPC and the member, both number 1 here: NPC 1 was stopped, and Bo, who is
    // member 1, acts in between.
    enc(game).interrupt = std::pair<std::uint8_t, std::uint8_t>{1, 1};
    const std::uint32_t seq = game.combat->p1.fx.seq;
    round::next_round(game);
    EXPECT_EQ(game.combat->p1.strip, "Bo interrupts: your move");
    EXPECT_EQ(game.combat->p1.acting, (Unit{Unit::Kind::Skyfarer, 1}));
    game.combat->p1.turns[1].done = true;
    round::next_round(game);
    EXPECT_FALSE(enc(game).interrupt);
    // Exactly one effect more: the stopped NPC walks once, starting from the cell it stood on, and
    // the same next_round call goes on to ask Ada.
    EXPECT_EQ(game.combat->p1.fx.seq, seq + 1);
    EXPECT_EQ(game.combat->p1.fx.unit, (Unit{Unit::Kind::Npc, 1}));
    EXPECT_EQ(game.combat->p1.fx.walk.front(), (round::Cell{10, 7}));
    EXPECT_EQ(game.combat->p1.strip, "Your move: Ada");  // then the party side again
}

TEST(Rounds, OutOfReachListsParticipantsOnTheLevelOutsideTheFight) {
    // Four NPCs take part, but the log has to name NPC 3 alone: NPC 1 is in the fight, NPC 2 is on
    // another level and NPC 4 is routed.
    kit::FightBuilder f = scene(true);
    f.npc({.n = 2, .row = 10, .col = 9, .level = 3});    // another level
    f.npc({.n = 3, .row = 10, .col = 10, .weapon = 0});  // unarmed: not in the fight
    f.npc({.n = 4, .row = 10, .col = 11, .weapon = 0});
    GroundGame game = f.game();
    round::Def def = kit::fight_def("p", round::boundary::Level{});
    def.participants = std::vector<std::uint8_t>{1, 2, 3, 4};
    kit::open_encounter(game, def);
    // Set before the reach is worked out. NPC 4 is unarmed like NPC 3, so without the rout it
    // would belong in the list too.
    game.combat->p1.npcs[4].routed = true;
    round::update_reach(game);
    EXPECT_EQ(game.combat->p1.log.back(),
              "Round 1: out of reach: NPC 3 (beyond the fight's extent, no turn)");
}

TEST(Rounds, RoundKeys) {
    struct Case {
        std::string what;
        // Runs after begin(), so it can undo what the round start settled, such as the choice.
        std::function<void(GroundGame&)> setup;
        std::uint8_t key;
        // Whether the key is used up. A refused movement key counts as used, so nothing else acts
        // on it; false passes the key on.
        bool used;
        std::string log;  // the last log line afterwards; empty: unchecked
    };
    auto choosing = [](GroundGame& game) { enc(game).choosing = true; };
    auto none = [](GroundGame&) {};
    const std::vector<Case> cases = {
        {"O answers the choice", choosing, 0x18, true, "Initiative: party first"},
        {"Space answers it", choosing, 0x39, true, "Initiative: party first"},
        {"N: the NPCs first", choosing, 0x31, true, "Initiative: NPCs first"},
        {"N without a choice is still used up", none, 0x31, true, ""},
        {"Space without a choice is not", none, 0x39, false, ""},
        {"a movement key is passed on", none, 0x48, false, ""},
        {"refused on the NPCs' side", [](GroundGame& g) { enc(g).side = Side::Npcs; }, 0x47, true,
         ""},
        {"refused with the turn done", [](GroundGame& g) { g.combat->p1.turns[0].done = true; },
         0x51, true, ""},
        {"refused without points", [](GroundGame& g) { g.combat->p1.turns[0].mp = 0; }, 0x4D, true,
         ""},
        {"refused for a member down",
         [](GroundGame& g) { state::party_poke_byte(g, 0x102 + 0x24, 10); }, 0x4B, true, ""},
        {"other keys are not used", none, 0x20, false, ""},
        {"O outside a fight while together", [](GroundGame& g) { g.combat->p1.encounter.reset(); },
         0x18, false, ""},
        {"O outside a fight while broken up",
         [](GroundGame& g) {
             g.combat->p1.encounter.reset();
             // With this word at 1, O is used up even though no encounter is open. The case before
             // leaves the word alone and expects the key to be passed on.
             state::poke_ds_word(g, 0x6D0E, 1);
         },
         0x18, true, ""},
        {"no party-combat state", [](GroundGame& g) { g.combat.reset(); }, 0x31, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame game = fight(scene(false));
        begin(game);
        c.setup(game);
        EXPECT_EQ(round::combat_key(game, c.key), c.used);
        // The log is checked for the three keys that answer the choice. The test for an empty text
        // also keeps enc() away from the cases that have no encounter or no combat state left.
        if (!c.log.empty()) {
            ASSERT_TRUE(game.combat);
            auto& log = game.combat->p1.log;
            EXPECT_NE(std::ranges::find(log, c.log), log.end());
            EXPECT_FALSE(enc(game).choosing);
        }
    }
}

}  // namespace
