// The play sessions' title step over the window's title fixture: its decisions' state hashes
// (golden values from tests/app/game_road/title_hash_model.py), its answers under the kit's session
// host and the replay of a journal of them. The waits, keys and frames are the shared title loop's
// and are tested in title_pass_test.cpp; so are the chooser's cases.

#include "app/mcp/boot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "tests/app/game_road/title_fixture.h"
#include "tests/kit/play_stage.h"

namespace {

using namespace engine::play;

// The title step as the boot calls it: seeded with the clock's value cut to 16 bits.
bool boot_title(ks1::TitleState& state, engine::Clock& clock, engine::GameHost& host) {
    return app::mcp::boot::title_step(state, static_cast<std::uint16_t>(clock.now()), clock, host);
}

TEST(TitleStep, DecisionHashesFollowTheModel) {
    // title_hash_model.py prints these as the "boot" runs; at 0x12345 they are the window's.
    struct Case {
        std::uint32_t start;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {0x12345, "s:d7b5218555c5aa50", "s:6a6f71418ca0ec91"},
        {0xFFFFFFF0, "s:9b291f8b5ca81e9a", "s:9a0d268d2e16375f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const titletest::TitleRun run = titletest::run_title(boot_title, c.start, {{2, 'x'}}, true);
        EXPECT_FALSE(run.escape);
        ASSERT_EQ(run.decisions.size(), 2u);
        EXPECT_EQ(run.decisions[0].state_hash, c.first);
        EXPECT_EQ(run.decisions[1].state_hash, c.second);
        EXPECT_EQ(run.decisions[0].context.program, "title");
    }
}

// A session host whose answer hook gives `picks` in turn and then unwinds as awaiting a decision;
// the hook notes the clock and the pending decision's program at each call.
struct Hooked {
    kit::SessionHost host;
    engine::VirtualClock clock;
    std::vector<std::uint32_t> hook_ticks;
    std::vector<std::string> hook_programs;

    Hooked(std::uint32_t start, std::vector<std::string> picks) : clock(start) {
        host.session.answer_hook = [this, picks, i = std::size_t{0}](PlaySession& s) mutable {
            hook_ticks.push_back(clock.now());
            ASSERT_NE(s.pending(), nullptr);
            hook_programs.push_back(s.pending()->context.program);
            if (i == picks.size()) resume_panic(PlayError(AwaitingDecision{}));
            ASSERT_TRUE(engine::answerer::choose(s, {s.pending()->id, PickId{picks[i++]}}));
        };
    }

    bool title() {
        ks1::TitleState state = titletest::title_state();
        return boot_title(state, clock, host);
    }
};

template <typename V>
bool unwinds_with(const std::function<void()>& f, std::string* text = nullptr) {
    try {
        f();
    } catch (const PlayError& e) {
        if (text) *text = e.to_text();
        return std::holds_alternative<V>(e.value());
    }
    return false;
}

TEST(TitleStep, AnAnswerEndsTheStepAtTheFirstLogoFrame) {
    struct Case {
        const char* pick;
        bool quits;
    };
    for (const Case c : {Case{"quit", true}, Case{"start", false}}) {
        SCOPED_TRACE(c.pick);
        Hooked live(5000, {c.pick});
        EXPECT_EQ(live.title(), c.quits);
        // One decision, asked for at the first logo frame, 36 ticks after the starfield.
        EXPECT_EQ(live.hook_ticks, std::vector<std::uint32_t>{5036});
        EXPECT_EQ(live.hook_programs, std::vector<std::string>{"title"});
        EXPECT_EQ(live.host.session.sequence, 1u);
        ASSERT_EQ(live.host.session.journal.size(), 1u);
        EXPECT_EQ(live.host.session.journal[0].decision, "d:1");
        EXPECT_EQ(live.host.session.journal[0].pick, Pick{PickId{c.pick}});
    }
}

TEST(TitleStep, AJournalOfTheAnswerReplaysToTheSameHash) {
    // "start", then a second title whose first decision is the snapshot's.
    Hooked live(0x12345, {"start"});
    EXPECT_FALSE(live.title());
    EXPECT_TRUE(unwinds_with<AwaitingDecision>([&] { live.title(); }));
    const Root root{"s:0123456789abcdef", std::nullopt, "boot", 0x12345, RootKind::NewGame};
    auto snap = engine::replay::snapshot(live.host.session, root, "title", "Title", "now", "b");
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ(snap->sequence, 2u);
    ASSERT_EQ(snap->journal.entries.size(), 1u);

    // From the same start tick the journal answers d:1 and the title meets d:2 with its hash.
    kit::SessionHost host;
    ASSERT_TRUE(start_session(host.session, *snap));
    engine::VirtualClock clock(0x12345);
    ks1::TitleState first = titletest::title_state();
    EXPECT_FALSE(boot_title(first, clock, host));
    ks1::TitleState second = titletest::title_state();
    EXPECT_TRUE(unwinds_with<AwaitingDecision>([&] { boot_title(second, clock, host); }));
    ASSERT_NE(host.session.pending(), nullptr);
    EXPECT_EQ(host.session.pending()->id, "d:2");
    EXPECT_EQ(host.session.pending()->state_hash, snap->hash);
    EXPECT_EQ(host.session.journal, live.host.session.journal);
    EXPECT_FALSE(host.session.root);

    // Another start tick draws another starfield: the first decision no longer matches.
    kit::SessionHost other;
    ASSERT_TRUE(start_session(other.session, *snap));
    engine::VirtualClock later(0x12346);
    ks1::TitleState state = titletest::title_state();
    std::string text;
    EXPECT_TRUE(unwinds_with<ReplayMismatch>([&] { boot_title(state, later, other); }, &text))
        << text;
    EXPECT_NE(text.find("d:1"), std::string::npos) << text;
}

}  // namespace
