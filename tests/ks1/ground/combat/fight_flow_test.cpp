#include <any>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/encounter_end.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/ground_command.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace {

using namespace ks1;
using round::Cell;
using round::Side;
using round::Unit;
using Log = std::vector<std::string>;

constexpr std::uint8_t kSpace = 0x39;
constexpr std::uint8_t kKeyN = 0x31;

// Ada and Bo at (10, 5) with a rifle in Ada's hand; hostile armed NPC 1 at (10, 9), in view.
kit::FightBuilder scene() {
    kit::FightBuilder f = order_test::fight(false);
    f.member({.slot = 0, .name = "Ada", .hits = 60, .tactics = 1})
        .member({.slot = 1, .name = "Bo", .hits = 60});
    f.hand(1, order_test::kRifle, 3, 20);
    f.npc({.n = 1, .row = 10, .col = 7, .hits = 2}).occupant(10, 7, 1);
    f.ds_byte(0x6D20, 0);  // in the starport: the party fights as one
    return f;
}

round::Def locked_def(std::optional<round::Rect> escape = std::nullopt) {
    round::Def def = kit::fight_def("d", round::boundary::Level{});
    def.end = round::ending::Locked{escape};
    def.surprise = round::Surprise::None;
    def.alerted_rounds = 5;
    return def;
}

GroundGame game_of(const kit::FightBuilder& f, const round::Def& def, std::uint32_t seed = 7) {
    GroundGame game = f.game();
    game.rng_state = seed;
    game.combat->p1.defs.push_back(def);
    game.combat->p1.npcs[1].skills = {{"Tactics", 0}};
    game.combat->pools[1] = 1;  // one hit downs it
    return game;
}

void send(GroundGame& game, std::vector<std::any> commands) {
    auto& host = static_cast<kit::FakeHost&>(*game.host);
    for (std::any& c : commands) host.commands.push_back(std::move(c));
    round::tick(game, squad::sync_squad(game));
}

const Log& log_of(const GroundGame& game) {
    return game.combat->p1.log;
}

// Whether the lines appear in the log in this order (others between them).
bool in_order(const Log& log, const Log& lines) {
    auto it = log.begin();
    for (const std::string& line : lines) {
        it = std::find(it, log.end(), line);
        if (it == log.end()) return false;
        ++it;
    }
    return true;
}

turns::TurnAction fire_at(std::uint8_t n) {
    return turns::action::Command{turns::Verb::Fire, order_test::npc(n)};
}

turns::TurnAction end_turn() {
    return turns::action::EndTurn{};
}

// The lines that begin with the prefix.
std::size_t count_prefix(const Log& log, std::string_view prefix) {
    return static_cast<std::size_t>(
        std::ranges::count_if(log, [&](const std::string& l) { return l.starts_with(prefix); }));
}

// What a cleared fight leaves.
void expect_cleared(const GroundGame& game) {
    EXPECT_FALSE(game.combat->p1.encounter);
    EXPECT_FALSE(game.combat->encounter);
    EXPECT_EQ(game.combat->round, 0);
    EXPECT_FALSE(game.combat->p1.acting);
    for (const auto& [n, st] : game.combat->p1.npcs) EXPECT_FALSE(st.acted) << int{n};
}

TEST(WholeFight, SightingSpaceFireAndVictory) {
    GroundGame game = game_of(scene(), locked_def());
    send(game, {});  // NPC 1 sees the party
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_TRUE(game.combat->p1.encounter->choosing);
    EXPECT_EQ(game.combat->p1.strip,
              "Round 1 - initiative: party (Tactics 1 vs 0). We go first? "
              "Space = yes, N = they go first");
    EXPECT_TRUE(round::combat_key(game, 0x4B));  // the movement keys wait for the answer
    EXPECT_TRUE(round::combat_key(game, kSpace));
    EXPECT_EQ(game.combat->p1.strip.rfind("Your move: Ada", 0), 0u);
    EXPECT_EQ(game.combat->p1.acting, (Unit{Unit::Kind::Skyfarer, 0}));
    EXPECT_EQ(log_of(game),
              (Log{"Encounter! No way out but through.",
                   "The party fights as one (no room to break)", "No surprise",
                   "Round 1 - initiative: party (Tactics 1 vs 0)", "Initiative: party first"}));
    for (int i = 0; i < 100 && game.combat->p1.encounter; ++i) {
        if (game.combat->p1.encounter->choosing) {
            EXPECT_TRUE(round::combat_key(game, kSpace));
            continue;
        }
        send(game, {fire_at(1)});
        if (game.combat->p1.encounter) send(game, {end_turn()});
    }
    ASSERT_FALSE(game.combat->p1.encounter);
    const Log& log = log_of(game);
    // A round: Ada, then the NPC, then Bo; the next round waits for the answer again.
    EXPECT_TRUE(
        in_order(log, {"Initiative: party first", "Ada continues", "Ada: turn over", "Bo continues",
                       "Bo: turn over", "Round 7 - initiative: party (Tactics 1 vs 0)",
                       "Initiative: party first", "NPC 1 is dead", "Victory"}))
        << fmt::format("{}", fmt::join(log, "\n"));
    EXPECT_GT(count_prefix(log, "NPC 1 fires the "), 0u);  // NPC turns ran between them
    EXPECT_EQ(log.back(), "Victory");
    // The fight closed inside the tick's commands, so the same tick went on outside it: with
    // nobody alerted the strip is cleared, and the dead NPC starts nothing.
    EXPECT_EQ(game.combat->p1.strip, "");
    expect_cleared(game);
    EXPECT_FALSE(game.combat->p1.npcs[1].alerted);  // a victory alerts nobody
    EXPECT_EQ(state::peek_ds(game, order_test::kMessageFlag, 1), 1u);
}

TEST(WholeFight, NpcsFirstByNThenTheEscape) {
    GroundGame game = game_of(scene(), locked_def(round::Rect{9, 0, 11, 3}));
    send(game, {});
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_TRUE(round::combat_key(game, kKeyN));
    const Log& log = log_of(game);
    EXPECT_TRUE(
        in_order(log, {"Round 1 - initiative: party (Tactics 1 vs 0)", "Initiative: NPCs first"}));
    ASSERT_GT(count_prefix(log, "NPC 1 "), 0u);  // the NPC acted before the party
    EXPECT_EQ(game.combat->p1.strip.rfind("Your move: Ada", 0), 0u);
    // The walk into the escape rectangle, as the tick's first step runs it.
    orders::run_orders(game, squad::GroundCommand::run_op(
                                 orders::Op::moving(orders::MoveMode::Auto), Cell{10, 3}));
    ASSERT_FALSE(game.combat->p1.encounter) << fmt::format("{}", fmt::join(log, "\n"));
    EXPECT_EQ(log.back(), "You got away");
    EXPECT_EQ(game.combat->p1.strip, "You got away. Alerted: 1");
    expect_cleared(game);
    const round::NpcSt& st = game.combat->p1.npcs[1];
    EXPECT_EQ(st.alerted, 5);
    EXPECT_EQ(st.alert_full, 5);
    EXPECT_EQ(st.last_seen, (Cell{10, 3}));
    // The rest of the tick: the alerted NPC still sees the party and starts a fight at once.
    round::tick(game, {});
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_TRUE(in_order(log, {"You got away", "Encounter! No way out but through.",
                               "The party fights as one (no room to break)",
                               "No surprise: they were expecting you"}));
}

TEST(WholeFight, EncounterOverOnceNobodyWantsToFight) {
    // A police NPC fights while the party has offences; paid up, it has no reason to go on.
    kit::FightBuilder f = scene();
    f.npc({.n = 1, .row = 10, .col = 7, .attitude = 1}).ds_byte(0x6B76, 1);
    round::Def def = kit::fight_def("o", round::boundary::Level{});
    def.surprise = round::Surprise::None;
    def.alerted_rounds = 4;
    GroundGame game = game_of(f, def);
    send(game, {});
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_EQ(log_of(game).front(), "Encounter!");
    state::poke_ds_byte(game, 0x6B76, 0);
    EXPECT_TRUE(round::combat_key(game, kSpace));
    send(game, {end_turn()});
    ASSERT_TRUE(game.combat->p1.encounter);
    send(game, {end_turn()});
    ASSERT_FALSE(game.combat->p1.encounter) << fmt::format("{}", fmt::join(log_of(game), "\n"));
    EXPECT_TRUE(in_order(log_of(game), {"Ada: turn over", "Bo: turn over", "Encounter over"}));
    EXPECT_EQ(log_of(game).back(), "Encounter over");
    EXPECT_EQ(game.combat->p1.strip, "");  // the tick went on: nobody alerted
    expect_cleared(game);
    EXPECT_FALSE(game.combat->p1.npcs[1].alerted);  // neither hostile nor engaged
}

}  // namespace
