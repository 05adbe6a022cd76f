#include <algorithm>
#include <any>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/clock.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/state/state_loop.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"
#include "tests/kit/ground_screen.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

// The whole fight of the fight-flow tests, run by the ground loop of a screen game pass by pass.
namespace {

using namespace ks1;
using engine::input::Key;

constexpr std::uint8_t kScreenMode = 7;
constexpr std::uint16_t kSpaceKey = 0x139;
constexpr std::size_t kMostPolls = 100000;

// What a host sees of the fight at one moment.
struct Seen {
    std::uint32_t now = 0;                     // the clock
    std::optional<std::uint32_t> fight_clock;  // the combat clock
    std::uint32_t pending = 0;                 // ticks owed to it
    bool encounter = false;
    bool choosing = false;
    std::uint16_t round = 0;
    std::size_t log = 0;  // lines in the combat log
};

// Answers the combat-turn prompts as a player does: Space to the initiative question, then for
// the member whose turn it is a shot at NPC 1 and the end of the turn. It records the fight at
// every prompt and every poll, and stops the loop at its first top after the fight is over.
class FightHost : public kit::FakeHost {
public:
    GroundGame* game = nullptr;
    std::vector<Seen> prompts;  // each combat-turn prompt
    std::vector<Seen> polls;    // each input poll
    bool fought = false;
    bool ended = false;
    int tops = 0;

    bool wants_decision() override { return true; }

    void present_decision(engine::play::Decision&& d) override {
        if (d.kind == engine::play::kCombatTurn) {
            prompts.push_back(seen());
            fought = true;
            const bool choosing = game->combat->p1.encounter->choosing;
            if (choosing && events.empty()) events.emplace_back(Key{kSpaceKey});
            if (!choosing && commands.empty()) {
                commands.emplace_back(turns::TurnAction{
                    turns::action::Command{turns::Verb::Fire, order_test::npc(1)}});
                commands.emplace_back(turns::TurnAction{turns::action::EndTurn{}});
            }
        }
        FakeHost::present_decision(std::move(d));
    }

    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        polls.push_back(seen());
        // Once the fight is over a key brings the loop back to its top, where it stops.
        if (fought && !game->combat->p1.encounter && !ended) {
            ended = true;
            events.emplace_back(Key{'a'});
        }
        // A loop that waits on something the test never gives fails instead of hanging.
        if (polls.size() > kMostPolls) throw std::runtime_error("the loop keeps waiting");
        return FakeHost::poll_event(clock);
    }

    bool stop_requested() override { return ended; }

    Seen seen() const {
        const round::RoundState& p1 = game->combat->p1;
        Seen s{game->clock->now(), p1.clock, p1.pending, p1.encounter.has_value()};
        if (p1.encounter) {
            s.choosing = p1.encounter->choosing;
            s.round = p1.encounter->round;
        }
        s.log = p1.log.size();
        return s;
    }
};

// The fight-flow scene: Ada and Bo at (10, 5), Ada with a rifle, hostile NPC 1 at (10, 7) in
// view; a locked fight without escape.
struct LoopFight {
    kit::FightBuilder f = order_test::fight(false);
    kit::GroundArt art;
    GroundGame game;
    FightHost* host = nullptr;

    explicit LoopFight(std::uint32_t now) {
        f.member({.slot = 0, .name = "Ada", .hits = 60, .tactics = 1})
            .member({.slot = 1, .name = "Bo", .hits = 60});
        f.hand(1, order_test::kRifle, 3, 20);
        f.npc({.n = 1, .row = 10, .col = 7, .hits = 2}).occupant(10, 7, 1);
        f.ds_byte(0x6D20, 0).ds_byte(0x00E7, 100);  // no self-destruct counting down
        f.ds().dword(0x4BDE, 0xFFFFFFFF);           // no wait under way
        art = kit::ground_art(f.ds());
        game = f.game(now);
        art.install(static_cast<kit::FakeFiles&>(*game.files));
        auto h = std::make_unique<FightHost>();
        h->game = &game;
        host = h.get();
        game.host = std::move(h);
        game.mode = kScreenMode;
        game.rng_state = 7;
        round::Def def = kit::fight_def("d", round::boundary::Level{});
        def.end = round::ending::Locked{std::nullopt};
        def.surprise = round::Surprise::None;
        def.alerted_rounds = 5;
        game.combat->p1.defs.push_back(def);
        game.combat->p1.npcs[1].skills = {{"Tactics", 0}};
        game.combat->pools[1] = 1;
    }
};

TEST(FightLoop, TheLoopRunsTheWholeFightPassByPass) {
    LoopFight fight(100);
    state::run_main_loop(fight.game, false);
    const FightHost& host = *fight.host;
    GroundGame& game = fight.game;
    const std::vector<Seen>& prompts = host.prompts;
    ASSERT_GE(prompts.size(), 6u);

    // The pass that saw NPC 1 offered nothing: its prompt came before the tick that opened the
    // fight. The next pass asks the initiative question of the state that tick left.
    EXPECT_EQ(prompts.front().now, 100u);
    EXPECT_TRUE(prompts.front().choosing);
    EXPECT_EQ(prompts.front().round, 1);
    EXPECT_EQ(prompts.front().log, 4u);  // the opening lines up to the initiative roll

    for (std::size_t i = 0; i < prompts.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen& b = prompts[i];
        // Every prompt finds the clock pinned at the combat clock's tick.
        ASSERT_TRUE(b.fight_clock);
        EXPECT_EQ(b.now, *b.fight_clock);
        if (i == 0) continue;
        const Seen& a = prompts[i - 1];
        // Each pass pays at most 18 of the ticks owed into the combat clock; each new round owes
        // 108 more. What is owed and what is paid always add up.
        const std::uint32_t paid = *b.fight_clock - *a.fight_clock;
        EXPECT_EQ(paid, std::min<std::uint32_t>(18, a.pending + 108u * (b.round - a.round)));
        EXPECT_EQ(*b.fight_clock + b.pending,
                  *a.fight_clock + a.pending + 108u * (b.round - a.round));
    }
    // From round 2 on, a round is three passes: the initiative answer (Space), Ada's shot and
    // her end of turn, Bo's; each answer is taken by the tick of the pass that prompted it.
    for (std::uint16_t r = 2; r < prompts.back().round; ++r) {
        SCOPED_TRACE(r);
        std::vector<bool> choosing;
        for (const Seen& s : prompts)
            if (s.round == r) choosing.push_back(s.choosing);
        EXPECT_EQ(choosing, (std::vector<bool>{true, false, false}));
    }
    const Seen& second = *std::ranges::find(prompts, std::uint16_t{2}, &Seen::round);
    EXPECT_EQ(*second.fight_clock, 118u);  // 100 + 18: one pass since round 1's 108 were owed
    EXPECT_EQ(second.pending, 90u);

    // While a decision is up the combat clock stands still: the polls between two prompts (the
    // waits of the shot animations among them) never move it.
    for (const Seen& p : host.polls)
        if (p.encounter && p.choosing) {
            EXPECT_EQ(p.now, *p.fight_clock);
        }

    // The fight ends as the fight-flow test's does, and the loop's next passes pay what is owed.
    const std::vector<std::string>& log = game.combat->p1.log;
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "NPC 1 is dead");
    EXPECT_EQ(log.back(), "Victory");
    EXPECT_FALSE(game.combat->p1.encounter);
    EXPECT_FALSE(game.combat->encounter);
    EXPECT_EQ(game.combat->round, 0);
    const Seen& last = host.polls.back();
    ASSERT_TRUE(last.fight_clock);
    EXPECT_LT(last.pending, prompts.back().pending);
}

}  // namespace
