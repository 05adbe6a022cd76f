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
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state_memory.h"
#include "ks1/play/turns.h"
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

TEST(WholeFight, ExploreLog) {
    GroundGame game = game_of(scene(), locked_def());
    send(game, {});
    ASSERT_TRUE(game.combat->p1.encounter);
    EXPECT_TRUE(game.combat->p1.encounter->choosing);
    EXPECT_TRUE(round::combat_key(game, kSpace));
    for (int i = 0; i < 60 && game.combat->p1.encounter; ++i) {
        if (game.combat->p1.encounter->choosing) {
            round::combat_key(game, kSpace);
            continue;
        }
        send(game, {turns::TurnAction{turns::action::Command{turns::Verb::Fire, order_test::npc(1)}}});
        send(game, {turns::TurnAction{turns::action::EndTurn{}}});
    }
    fmt::print("{}\n", fmt::join(log_of(game), "\n"));
    fmt::print("strip: {}\n", game.combat->p1.strip);
    EXPECT_TRUE(in_order(log_of(game), {"Victory"}));
}

}  // namespace
