/*
 * Checks the text that orders::hover_info builds for a target in a fight, the count of dice pairs
 * behind its percentage, and the pause taken before an NPC moves. scene() writes a small fight
 * into game memory, tests poke further bytes where needed, and results are compared as whole
 * lines. The planned-shot test takes its numbers from orders::check_actor, so the hover text must
 * agree with the plan. A refused shot still names the target, while something that is no valid
 * target gives a default HoverInfo.
 */
#include "ks1/ground/combat/hover.h"

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"

namespace combat_hover_test {

namespace {

using namespace ks1;
using round::Cell;
using round::Unit;

constexpr std::uint8_t kRifle = 7;       // penetration 4, halved every two bands past the first
constexpr std::uint8_t kBodyPistol = 3;  // penetration 0

// Ada at (10, 5) with a weapon, hostile NPC 1 `distance` cells east with armour `armour`.
GroundGame scene(std::int16_t distance, std::uint8_t armour, std::uint8_t weapon = kRifle) {
    kit::FightBuilder f;
    f.member({.slot = 0, .name = "Ada"}).order({0}).party(10, 5).hand(0, weapon, 3, 20);
    f.npc({.n = 1, .row = 10, .col = static_cast<std::int16_t>(5 + distance)});
    // Records start at 0x63F4, take 46 bytes each and are indexed by NPC number, so NPC 1 begins
    // at 0x63F4 + 46; its armour is byte 11 of that record.
    f.ds().byte(0x63F4 + 46 + 11, armour);
    return f.game();
}

std::optional<orders::Target> npc(std::uint8_t n) {
    return orders::Target{Unit{Unit::Kind::Npc, n}};
}

TEST(Hover, ChanceOnTwoDice) {
    struct Case {
        std::int32_t target, dm, count, percent;
    };
    // Counts are out of the 36 pairs of two dice. Target 8 with DM +1 needs 7 or more, which 21
    // pairs reach, and 2100 / 36 is cut to 58. Target 2 yields 35, not 36, because a double one
    // fails anyway.
    for (const Case& c : std::vector<Case>{
             {8, 1, 21, 58}, {14, 0, 0, 0}, {2, 0, 35, 97}, {7, 0, 21, 58}, {12, -1, 0, 0}}) {
        orders::FirePlan plan;
        plan.target = c.target;
        plan.dm = c.dm;
        const std::int32_t count = orders::count_2d_successes({1, 6}, 0, plan);
        EXPECT_EQ(count, c.count) << c.target << " " << c.dm;
        EXPECT_EQ(count * 100 / 36, c.percent);
    }
    orders::FirePlan plan;
    plan.target = 2;
    // The braces give the first and last face counted for one die. Faces 2 and 3 give 2 * 6 = 12
    // pairs, none a double one, and the start count of 4 makes 16.
    EXPECT_EQ(orders::count_2d_successes({2, 3}, 4, plan), 16);  // a start count, a short range
    EXPECT_EQ(orders::count_2d_successes({4, 3}, 0, plan), 0);   // an empty range
    EXPECT_EQ(orders::squares_text(1), "1 square");
    EXPECT_EQ(orders::squares_text(0), "0 squares");
    EXPECT_EQ(orders::squares_text(2), "2 squares");
}

TEST(Hover, LinesOfAPlannedShot) {
    GroundGame game = scene(5, 0);
    const orders::HoverInfo info = orders::hover_info(game, npc(1));
    const orders::PlanResult plan = orders::check_actor(game, 0, 1, 0);
    ASSERT_TRUE(plan);
    const std::int32_t count = orders::count_2d_successes({1, 6}, 0, *plan);
    // The floor of 3 in the needs line follows from the failing double one: a DM that brings the
    // target down to 2 or less still leaves 3 to roll.
    const std::vector<std::string> lines = {
        "Hostile (NPC 1, NPC 1)",
        fmt::format("Medium: {} {}+",
                    squad::difficulty_name(static_cast<std::uint8_t>(plan->difficulty)),
                    plan->target),
        fmt::format("DM {:+}: skill 0, Dex +0, unskilled", plan->dm),  // no skill, Dex 0
        fmt::format("needs {}+ on 2D ({}%){}", std::max(plan->target - plan->dm, 3),
                    count * 100 / 36, count == 0 ? ": no chance" : ""),
        "High pen: full damage on a hit"};
    EXPECT_EQ(info.lines, lines);
    EXPECT_EQ(info.from, (Cell{10, 5}));
    EXPECT_EQ(info.to, (Cell{10, 10}));
    EXPECT_EQ(info.reach, 2);
    EXPECT_TRUE(info.sight);
    EXPECT_EQ(info.cover, 0);  // planned, no cover
}

TEST(Hover, PenetrationNotes) {
    struct Case {
        std::int16_t distance;
        std::uint8_t armour, weapon;
        std::string note;
    };
    // At 5 cells penetration is 4: armour 2 is at most half of it (high), 3 is between half and
    // all (low), 5 exceeds it (zero). At 30 cells penetration 2 turns armour 2 low. The pistol's 0
    // against armour 0 counts as low, not high.
    for (const Case& c :
         std::vector<Case>{{5, 0, kRifle, "High pen: full damage on a hit"},
                           {5, 2, kRifle, "High pen: full damage on a hit"},
                           {5, 3, kRifle, "Low pen: half damage"},
                           {5, 5, kRifle, "Zero pen: only an exceptional hit grazes"},
                           {30, 2, kRifle, "Low pen: half damage"},  // band 3: penetration 2
                           {30, 1, kRifle, "High pen: full damage on a hit"},
                           {5, 0, kBodyPistol, "Low pen: half damage"}}) {
        const orders::HoverInfo info =
            orders::hover_info(scene(c.distance, c.armour, c.weapon), npc(1));
        ASSERT_GE(info.lines.size(), 5u) << c.distance << " " << int{c.armour};
        EXPECT_EQ(info.lines[4], c.note) << c.distance << " " << int{c.armour};
    }
}

TEST(Hover, RefusedAndEmptyResults) {
    GroundGame game = scene(0, 0, kRifle);
    state::poke_ds_word(game, 0x5C54 + 2, 0);       // hand 0 in use
    state::party_poke_byte(game, 0x102 + 0xF6, 0);  // and empty
    orders::HoverInfo info = orders::hover_info(game, npc(1));
    EXPECT_EQ(info.lines,
              (std::vector<std::string>{"Hostile (NPC 1, NPC 1)", "no weapon in hand"}));
    EXPECT_EQ(info.cover, 0);
    EXPECT_EQ(info.reach, 0);
    state::poke_ds_byte(game, 0x63F4 + 46 + 0x0D, 1);
    EXPECT_EQ(orders::hover_info(game, npc(1)).lines[0], "Police (NPC 1, NPC 1)");
    state::poke_ds_byte(game, 0x63F4 + 46 + 0x0D, 3);
    EXPECT_EQ(orders::hover_info(game, npc(1)).lines[0], "Neutral (NPC 1, NPC 1)");
    const orders::HoverInfo empty;
    // In turn: no target, NPC number 0, an NPC the scene does not place, a bare cell, and a unit
    // of another kind.
    for (const std::optional<orders::Target>& t :
         {std::optional<orders::Target>{}, npc(0), npc(2),
          std::optional<orders::Target>{Cell{10, 5}},
          std::optional<orders::Target>{Unit{Unit::Kind::Skyfarer, 0}}})
        EXPECT_EQ(orders::hover_info(game, t), empty);
    game.combat.reset();
    EXPECT_EQ(orders::hover_info(game, npc(1)), empty);
}

TEST(Hover, AnnounceAndWaitLogsAndWaitsEighteenTicks) {
    GroundGame game = scene(3, 0);
    game.recording = true;
    game.trace_host_calls = true;
    static_cast<kit::FakeHost&>(*game.host).dumps = true;
    game.clock->set(40);
    game.combat->orders.path = {{Cell{1, 1}, 0}};
    round::announce_and_wait(game, 1);
    EXPECT_EQ(game.combat->p1.log, (std::vector<std::string>{"Waiting for NPC 1 to move"}));
    EXPECT_EQ(game.combat->orders.hover, "waiting");
    EXPECT_TRUE(game.combat->orders.path.empty());
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
    EXPECT_EQ(game.clock->now(), 58u);
    const std::string trace = static_cast<kit::FakeHost&>(*game.host).file_text("boot.jsonl");
    EXPECT_NE(trace.find("\"name\":\"get_ticks\",\"args\":[],\"tick\":40"), std::string::npos)
        << trace;
    // Without a party-combat state the line is dropped; the flag and the wait stay.
    game.combat.reset();
    // Clearing the flag first means only the second call can have set it again. The clock runs on
    // from 58, so 18 more ticks give 76.
    state::poke_ds_byte(game, 0x6D17, 0);
    round::announce_and_wait(game, 1);
    EXPECT_EQ(state::peek_ds(game, 0x6D17, 1), 1u);
    EXPECT_EQ(game.clock->now(), 76u);
}

}  // namespace

}  // namespace combat_hover_test
