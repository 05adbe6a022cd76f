/*
 * Checks how play prompts are built, stamped and handed to the host. The builders give a decision
 * with no hash; raise stamps it with ground_hash of the game, sends an agent host a snapshot
 * first, and then presents it. The tests reach the host through the game that owns it, and compare
 * hashes between games built the same way by game_on.
 */
#include "ks1/ground/prompts/raise.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "tests/kit/fake_files.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground.h"
#include "tests/kit/play_stage.h"

namespace {

namespace prompts = ks1::prompts;
using engine::input::Key;

// Every call builds an equal game apart from the host type and the start time, which lets tests
// compare hashes across separate games. The clock is virtual, so time moves only when a test moves
// it.
template <typename Host = kit::FakeHost>
ks1::GroundGame game_on(std::uint32_t now = 0) {
    kit::DsImage ds;
    ds.byte(0x100, 0x42).word(0xFFFE, 0x1234);
    return ks1::state::new_game(
        ds.image(), kit::PartyBlockBuilder().block(), std::make_unique<Host>(),
        std::make_unique<engine::VirtualClock>(now), std::make_unique<kit::FakeFiles>());
}

// The cast is unchecked, so the game must have been built with a kit::FakeHost. The reference
// points into the game and must not outlive it.
kit::FakeHost& fake(ks1::GroundGame& game) {
    return static_cast<kit::FakeHost&>(*game.host);
}

// A field left set by a builder would reach every prompt, so each one is checked as empty. The
// table and offset join into the site word with a dot, t.A8F7.
TEST(Prompts, BuildersStartEmpty) {
    engine::play::Decision d = prompts::new_prompt(engine::play::kYesNo, "t", "A8F7");
    EXPECT_EQ(d.kind, engine::play::kYesNo);
    EXPECT_EQ(engine::play::site_word(d.context), "t.A8F7");
    EXPECT_TRUE(d.id.empty() && d.state_hash.empty() && d.options.empty() && !d.default_id &&
                !d.title && !d.list && !d.text && !d.time && !d.movement && !d.cell_resolver &&
                d.row_boxes.empty() && !d.context.table && !d.context.who);
    EXPECT_EQ(d.context.depth, 0u);

    EXPECT_TRUE(prompts::list_prompt("cg", "7290", engine::play::kAck, {}).options.empty());
    EXPECT_FALSE(prompts::list_prompt("cg", "7290", engine::play::kAck, {}).default_id);

    // The number in each entry becomes the key that picks the option, and the first entry becomes
    // the default. With no entries there is no default.
    const prompts::OptionEntry entries[] = {{"continue", "Continue", 32}, {"back", "Back", 27}};
    d = prompts::list_prompt("cg", "7290", engine::play::kAck, entries);
    ASSERT_EQ(d.options.size(), 2u);
    EXPECT_EQ(d.options[1].id, "back");
    EXPECT_EQ(d.options[1].label, "Back");
    EXPECT_EQ(d.options[1].input, engine::play::Events{Key{27}});
    EXPECT_TRUE(d.options[0].enabled && d.options[1].enabled && !d.options[0].action);
    EXPECT_EQ(d.default_id, "continue");
}

// Each byte is one Latin-1 character: 0xE9 becomes the two UTF-8 bytes C3 A9, while bytes below
// 0x80, up to 0x7F, stay as they are.
TEST(Prompts, Latin1Text) {
    const engine::Bytes bytes = {'A', 0xE9, 0x7F};
    EXPECT_EQ(prompts::latin1_to_string(bytes), "A\xC3\xA9\x7F");
}

TEST(Raise, PersonHostGetsTheStampedDecisionOnly) {
    ks1::GroundGame game = game_on();
    prompts::raise(game, prompts::new_prompt(engine::play::kMenu, "t", "DE5E"));
    kit::FakeHost& host = fake(game);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"agent_driven", "present_decision"}));
    ASSERT_EQ(host.presented.size(), 1u);
    EXPECT_TRUE(std::regex_match(host.presented[0].state_hash, std::regex("s:[0-9a-f]{16}")));
    // The hash is taken again after the raise, so this also shows that raising does not change the
    // state it covers.
    EXPECT_EQ(host.presented[0].state_hash, prompts::ground_hash(game));
}

TEST(Raise, AgentHostGetsTheSnapshotFirst) {
    ks1::GroundGame game = game_on(1234);
    kit::FakeHost& host = fake(game);
    host.agent = true;
    std::optional<prompts::DecisionSnapshot> seen;
    host.on_notify = [&](engine::AnyRef v) {
        // Copied out so that it can be checked after raise has returned.
        if (auto* s = v.get<prompts::DecisionSnapshot>()) seen = *s;
    };
    prompts::raise(game, prompts::new_prompt(engine::play::kMenu, "t", "DE5E"));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"agent_driven", "notify", "present_decision"}));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->clock, 1234u);
    EXPECT_TRUE(seen->npc_hits.empty() && !seen->cg_state && !seen->encounter && !seen->space);
}

TEST(GroundHash, CoversTheImageAndThePollFields) {
    // Two games built separately must agree, so nothing that differs between runs, such as an
    // address, may enter the hash.
    const std::string base = prompts::ground_hash(game_on());
    EXPECT_EQ(prompts::ground_hash(game_on()), base);
    struct Case {
        const char* name;
        std::function<void(ks1::GroundGame&)> change;
    };
    // Each change must alter the hash by itself. Some test presence rather than content: an empty
    // extra segment, an empty pending_start and a fixed_seed of 0 must each differ from having
    // none. The party block case indexes byte 3973 directly, so new_game must have placed at least
    // 3974 bytes in segment 0x9000.
    const std::vector<Case> cases = {
        {"data segment", [](ks1::GroundGame& g) { g.memory.ds[0x8000] ^= 1; }},
        {"party block", [](ks1::GroundGame& g) { g.memory.segments[0x9000][3973] = 1; }},
        {"extra segment", [](ks1::GroundGame& g) { g.memory.segments[0x5000] = {}; }},
        {"bios ticks", [](ks1::GroundGame& g) { g.memory.bios_ticks = 1; }},
        {"generator", [](ks1::GroundGame& g) { g.rng_state = 1; }},
        {"palette", [](ks1::GroundGame& g) { g.screen.palette[3] = 9; }},
        {"key wait", [](ks1::GroundGame& g) { g.in_key_wait = true; }},
        {"resume phase", [](ks1::GroundGame& g) { g.resume_phase = 1; }},
        {"last key", [](ks1::GroundGame& g) { g.last_key = 0x148; }},
        {"key toggle", [](ks1::GroundGame& g) { g.key_toggle = 1; }},
        {"mouse present", [](ks1::GroundGame& g) { g.mouse_seen = true; }},
        {"mouse values",
         [](ks1::GroundGame& g) {
             g.mouse_seen = true;
             g.mouse_event[3] = 7;
         }},
        {"announce", [](ks1::GroundGame& g) { g.announce_unit = 2; }},
        {"landed", [](ks1::GroundGame& g) { g.landed = true; }},
        {"launch", [](ks1::GroundGame& g) { g.launch_requested = true; }},
        {"pending start", [](ks1::GroundGame& g) { g.pending_start = engine::Bytes{}; }},
        {"fixed seed", [](ks1::GroundGame& g) { g.fixed_seed = 0; }},
    };
    for (const auto& c : cases) {
        // A fresh game for each case keeps an earlier change from hiding a field that the hash
        // leaves out.
        ks1::GroundGame g = game_on();
        c.change(g);
        EXPECT_NE(prompts::ground_hash(g), base) << c.name;
    }
    // The save image holds the clock, so a tick later is another state.
    ks1::GroundGame later = game_on();
    later.clock->wait_tick();
    EXPECT_NE(prompts::ground_hash(later), base);
}

TEST(Raise, RegistersThroughASessionHost) {
    ks1::GroundGame game = game_on<kit::SessionHost>();
    auto& host = static_cast<kit::SessionHost&>(*game.host);
    const prompts::OptionEntry entries[] = {{"yes", "Yes", 'y'}};
    // Taken before the raise, because the session puts its own hash in the pending decision and
    // the ground hash can no longer be read from it.
    const std::string hash = prompts::ground_hash(game);
    prompts::raise(game, prompts::list_prompt("t", "6923", engine::play::kYesNo, entries));
    ASSERT_NE(host.session.pending(), nullptr);
    EXPECT_EQ(host.session.pending()->id, "d:1");
    // Rebuilds the decision as raise hands it over, ground hash included, then hashes it against
    // an empty session as number 1, the same number as in the id d:1.
    engine::play::Decision as_raised =
        prompts::list_prompt("t", "6923", engine::play::kYesNo, entries);
    as_raised.state_hash = hash;
    EXPECT_EQ(host.session.pending()->state_hash,
              engine::play::decision_hash(engine::play::PlaySession{}, as_raised, 1));
}

}  // namespace
