/*
 * Runs round::tick on small built fights and checks what one call, or a few in a row, leaves in
 * the log, the strip, the message flag and the per-NPC alert state. A FightBuilder describes the
 * memory image, game() turns it into a playable state, and the tests then poke single bytes
 * between ticks to change one condition at a time. Because the same game is ticked again, much of
 * what is proved concerns memory across ticks: a notice or an encounter that must not repeat, and
 * counters that keep their remainder. Outside a fight the tick handles darkness, alerts,
 * following, area starts and deferred walks; with an encounter open these are expected to stand
 * still.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace combat_tick_test {

namespace {

using namespace ks1;
using Log = std::vector<std::string>;

// kLevel is an offset in the data segment, while kLights is used with the party_poke calls and so
// counts from the start of the party block; the two cannot be swapped.
constexpr std::uint16_t kLevel = 0x00E8;
constexpr std::uint16_t kLights = 0x0F82;
// NPC records are 46 bytes apart, so NPC 1 starts one record after 0x63F4.
constexpr std::uint16_t kNpc1 = 0x63F4 + 46;
constexpr std::string_view kDark = "It is dark: press L for a light";

void tick(GroundGame& game) {
    round::tick(game, {});
}

// Counts whole lines that are equal to the text, so a longer line that merely contains it does not
// add to the result.
std::size_t count(const GroundGame& game, std::string_view line) {
    return static_cast<std::size_t>(std::ranges::count(game.combat->p1.log, line));
}

std::uint32_t flag(const GroundGame& game) {
    return state::peek_ds(game, order_test::kMessageFlag, 1);
}

TEST(CombatTick, DarknessIsToldOnceAndAgainOnlyAfterOtherLines) {
    kit::FightBuilder f = order_test::fight(false);
    f.ds_byte(kLevel, 1);
    GroundGame game = f.game();
    tick(game);
    EXPECT_EQ(count(game, kDark), 1u);
    EXPECT_EQ(flag(game), 1u);
    EXPECT_TRUE(game.dark);
    // Clears the flag by hand so that the next check can tell a flag raised anew from one left
    // over from the tick before.
    state::poke_ds_byte(game, order_test::kMessageFlag, 0);
    tick(game);  // standing still
    EXPECT_EQ(count(game, kDark), 1u);
    EXPECT_EQ(flag(game), 0u);
    // Light on and off again: the line is still the last one, so only the flag says it.
    state::party_poke_word(game, kLights, 1);
    tick(game);
    EXPECT_FALSE(game.dark);
    state::party_poke_word(game, kLights, 0);
    tick(game);
    EXPECT_EQ(count(game, kDark), 1u);
    EXPECT_EQ(flag(game), 1u);
    // With another line after it, the notice comes again.
    round::push_log(game, "something else");
    // The notice is tied to light turning into dark, so the light has to go on for one tick before
    // it can be missed again. The last log line is now a different one, hence the second entry.
    state::party_poke_word(game, kLights, 1);
    tick(game);
    state::party_poke_word(game, kLights, 0);
    tick(game);
    EXPECT_EQ(count(game, kDark), 2u);
    // Level 3 is never dark.
    state::poke_ds_byte(game, kLevel, 3);
    tick(game);
    EXPECT_FALSE(game.dark);
}

TEST(CombatTick, ExplorationRoundsAndFollowSteps) {
    kit::FightBuilder f = order_test::fight(false);
    f.npc({.n = 1, .row = 10, .col = 20}).occupant(10, 20, 1);  // out of view: no sighting
    GroundGame game = f.game();
    round::RoundState& p1 = game.combat->p1;
    // One round passes in this tick and would count 4 down to 3. Finding 4 afterwards therefore
    // shows that the counter was set back to alert_full.
    p1.npcs[1].alerted = 4;
    p1.npcs[1].alert_full = 4;
    // An exploration round takes 108 ticks and the remainder is kept: 215 - 108 = 107.
    p1.explore_ticks = 215;
    // Two follow steps use up 22 of the 23, which leaves 1 and moves the NPC from column 20 to 18.
    p1.walked = 23;
    tick(game);
    EXPECT_EQ(p1.explore_ticks, 107u);
    EXPECT_EQ(p1.walked, 1u);
    EXPECT_EQ(round::npc_cell(game, 1), (round::Cell{10, 18}));  // two steps toward the party
    EXPECT_EQ(p1.npcs[1].alerted, 4);                            // within 30 cells: refreshed
    EXPECT_FALSE(p1.encounter);
}

// Checks when an alert runs out, is renewed or is dropped. Losing interest through the countdown
// is logged by name, whereas an NPC that is no longer on the level is forgotten without a line.
TEST(CombatTick, AlertedNpcsLoseInterest) {
    struct Case {
        std::string what;
        std::int16_t col;  // NPC 1's column; the party stands at column 5
        std::uint16_t alerted;
        std::uint32_t ticks;
        std::uint8_t level = 0;
        std::uint16_t id = 0;
        // Empty means that the NPC is no longer alerted, which is different from a counter of 0.
        std::optional<std::uint16_t> after;
        std::string line;  // logged; empty: nothing
    };
    // With the party at column 5, column 36 is 31 cells away and column 34 is 29. 216 ticks are
    // two rounds and take 3 to 1, 107 are not yet one, and 108 take 1 to nothing. The two cases
    // that have left use 0 ticks, so the countdown cannot be what clears them.
    const std::vector<Case> cases = {
        {"no member within 29 cells", 36, 1, 108, 0, 0, std::nullopt, "NPC 1 loses interest"},
        {"a member 29 cells away refreshes it", 34, 1, 108, 0, 0, 5, ""},
        {"two rounds count down twice", 36, 3, 216, 0, 0, 1, ""},
        {"no round: unchanged", 36, 1, 107, 0, 0, 1, ""},
        {"left the level: silently", 36, 3, 0, 2, 0, std::nullopt, ""},
        {"gone for good: silently", 36, 3, 0, 20, 0, std::nullopt, ""},
        {"a named NPC", 36, 1, 108, 0, round::kNamedNpcA, std::nullopt, "Jorvel loses interest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::FightBuilder f(3, 40);
        f.member({.slot = 0, .name = "Ada"}).order({0}).party(10, 5).view(10, 0).step_tables();
        f.npc({.n = 1, .row = 10, .col = c.col, .id = c.id, .level = c.level});
        GroundGame game = f.game();
        round::RoundState& p1 = game.combat->p1;
        p1.npcs[1].alerted = c.alerted;
        p1.npcs[1].alert_full = 5;
        p1.explore_ticks = c.ticks;
        tick(game);
        EXPECT_EQ(p1.npcs[1].alerted, c.after);
        EXPECT_EQ(p1.log.empty() ? "" : p1.log.back(), c.line);
        // At most 107 ticks are left over here, too few for another round, so a second line could
        // only come from logging the same loss twice.
        tick(game);  // logged once
        EXPECT_EQ(p1.log.size(), c.line.empty() ? 0u : 1u);
    }
}

TEST(CombatTick, TheStripCountsTheAlerted) {
    kit::FightBuilder f(3, 40);
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(10, 5).view(10, 0).step_tables();
    // Both NPCs stand 33 columns from the party, beyond the 29 cells that would renew their
    // alerts.
    f.npc({.n = 1, .row = 10, .col = 38}).npc({.n = 2, .row = 11, .col = 38});
    GroundGame game = f.game();
    round::RoundState& p1 = game.combat->p1;
    p1.npcs[1].alerted = 1;
    p1.npcs[2].alerted = 2;
    tick(game);
    EXPECT_EQ(p1.strip, "Alerted: 2");
    EXPECT_EQ(flag(game), 1u);
    state::poke_ds_byte(game, order_test::kMessageFlag, 0);
    // The strip text comes out the same as before, and the flag is raised only when it changes.
    tick(game);
    EXPECT_EQ(flag(game), 0u);  // unchanged
    // Two rounds, enough to run out both the counter of 1 and the counter of 2, so the strip
    // becomes empty and that change raises the flag again.
    p1.explore_ticks = 216;
    tick(game);
    EXPECT_EQ(p1.strip, "");
    EXPECT_EQ(flag(game), 1u);
    EXPECT_EQ(p1.log, (Log{"NPC 1 loses interest", "NPC 2 loses interest"}));
}

TEST(CombatTick, AnAreaStartsItsEncounterOnce) {
    kit::FightBuilder f = order_test::fight(false);
    f.member({.slot = 0, .name = "Ada", .tactics = 1});
    GroundGame game = f.game();
    round::Def def = kit::fight_def("gate", round::boundary::Level{});
    // The rectangle gives first row, first column, last row and last column. Its edges belong to
    // it, otherwise the party at (10, 5) would not trigger the encounter.
    def.start = round::start::Area{{10, 5, 12, 9}};  // the party on its corner cell
    game.combat->p1.defs.push_back(def);
    tick(game);
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_EQ(game.combat->p1.encounter->def, "gate");
    // The party does not move, so it still stands in the area on the next tick. What prevents a
    // restart is the name kept in done.
    round::clear_fight(game, "Encounter over", true);
    tick(game);
    EXPECT_FALSE(game.combat->p1.encounter);
    EXPECT_EQ(game.combat->p1.done, (std::vector<std::string>{"gate"}));
}

TEST(CombatTick, DuringAFightOnlyTheFightStepRuns) {
    kit::FightBuilder f = order_test::fight(false);
    f.ds_byte(kLevel, 1);
    f.npc({.n = 1, .row = 10, .col = 30, .level = 2});
    GroundGame game = f.game();
    kit::open_encounter(game, kit::fight_def("f", round::boundary::Level{}));
    round::RoundState& p1 = game.combat->p1;
    // Each value set from here on would change in a tick outside a fight: the NPC on level 2 would
    // lose its alert, 215 ticks would pay for a round and 23 for two steps.
    p1.npcs[1].alerted = 3;
    p1.explore_ticks = 215;
    p1.walked = 23;
    game.deferred_walk = GroundGame::DeferredWalk{0, 10, 8};
    tick(game);
    EXPECT_EQ(count(game, kDark), 0u);
    EXPECT_FALSE(game.dark);
    EXPECT_EQ(p1.explore_ticks, 215u);
    EXPECT_EQ(p1.walked, 23u);
    EXPECT_EQ(p1.npcs[1].alerted, 3);
    EXPECT_TRUE(game.deferred_walk);
}

TEST(CombatTick, ADeferredWalkWaitsForTheCellAhead) {
    kit::FightBuilder f = order_test::fight(true);
    f.npc({.n = 1, .row = 10, .col = 6, .attitude = 2}).occupant(10, 6, 1);
    // This game exists only to look up the direction value for a step of one column. The walker
    // needs that value in the builder, so the game under test is built afterwards.
    GroundGame probe = f.game();
    const auto east = orders::step_direction(probe, 0, 1);
    ASSERT_TRUE(east);
    f.walker(0, 10, 5, {*east, *east}, 1);
    GroundGame game = f.game();
    game.deferred_walk = GroundGame::DeferredWalk{0, 10, 8};
    tick(game);
    EXPECT_TRUE(game.deferred_walk);  // NPC 1 still stands there
    // NPC 1's position is held in two places, and both are changed: the third byte of the
    // three-byte map cell, at 3 x (10 x 40 + 6) + 2 = 1220, and the column in its own record,
    // which is in half cells.
    state::poke_ds_byte(game, kit::FightBuilder::kMapAt + 3 * (10 * 40 + 6) + 2, 0);
    state::poke_ds_word(game, kNpc1 + 0x22, 2 * 30);  // it walked off
    tick(game);
    EXPECT_FALSE(game.deferred_walk);
    EXPECT_EQ(round::member_cell(game, 0), (round::Cell{10, 8}));
    // A walk that is not the acting member's is dropped.
    game.deferred_walk = GroundGame::DeferredWalk{1, 10, 9};
    tick(game);
    EXPECT_FALSE(game.deferred_walk);
}

}  // namespace

}  // namespace combat_tick_test
