/*
 * Checks what happens as the party loses its members: who counts as conscious, who takes the lead,
 * how the screen shakes, and how a lost game ends. The earlier tests set up memory and read back
 * the marching order, the clock or a log of spied calls; the last ones boot a world with the
 * closing texts in its data image and let game_over run. With a screen that routine throws
 * GameEnded after a key; without one it writes a dump and ends the process with code 1.
 */
#include "ks1/ground/walk/party_alive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "engine/io/step.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/walk/service_spy.h"

namespace {

using namespace ks1;
using Log = std::vector<std::string>;

constexpr std::uint16_t kReason = 0x4E00;
constexpr std::uint16_t kFailed = 0x4E40;

// Hits and hits_split of the five members.
kit::PartyBlockBuilder party_of(const std::array<std::pair<std::uint8_t, std::uint8_t>, 5>& m) {
    kit::PartyBlockBuilder party;
    for (unsigned k = 0; k < 5; ++k)
        party.member_byte(k, 37, m[k].first).member_byte(k, 36, m[k].second);
    return party;
}

// A member is conscious only with hits above hits_split: 1 over 0 keeps the game going, while 5
// over 5 and 3 over 7 are both down.
TEST(PartyAlive, GameOverOnlyWhenNobodyIsConscious) {
    struct Case {
        const char* what;
        std::array<std::pair<std::uint8_t, std::uint8_t>, 5> members;
        bool over;
    };
    const Case cases[] = {
        {"nobody has hits", {}, true},
        {"one member with 1 over a split of 0", {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}}, false},
        {"hits equal to the split count as down", {{{5, 5}, {3, 7}, {0, 0}, {9, 9}, {1, 1}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ground_test::ServiceSpy spy({"game_over"});
        GroundGame game =
            ground_test::make_game(kit::DsImage().image(), party_of(c.members).block());
        spy.attach(game);
        walk::run_routine(game, "check_party_alive");
        EXPECT_EQ(spy.log, c.over ? Log{"game_over 4c7b 3062"} : Log{});
    }
}

// The expected orders fit a front that is judged once, before the other positions are visited: if
// it is down, each conscious member found at positions 1 to 4 is swapped with whoever is in front
// by then. {0, 1, 3, 2, 4} with 1 and 3 up becomes {1, 0, 3, 2, 4}, then {3, 0, 1, 2, 4}; stopping
// at the first conscious member would fail.
TEST(PartyAlive, CheckDeathsVisitsAllFourPositions) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 5> order;
        std::array<bool, 5> up;  // by member number
        std::array<std::uint8_t, 5> after;
    };
    const Case cases[] = {
        {"a conscious leader stays",
         {2, 0, 1, 3, 4},
         {false, true, true, false, false},
         {2, 0, 1, 3, 4}},
        // [down, A, B, down, down] with A = 1 and B = 3.
        {"the last conscious member leads",
         {0, 1, 3, 2, 4},
         {false, true, false, true, false},
         {3, 0, 1, 2, 4}},
        {"nobody conscious", {4, 3, 2, 1, 0}, {}, {4, 3, 2, 1, 0}},
        {"only the last position",
         {0, 1, 2, 3, 4},
         {false, false, false, false, true},
         {4, 1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::PartyBlockBuilder party;
        for (unsigned j = 0; j < 5; ++j) party.byte(1 + j, c.order[j]);
        for (unsigned k = 0; k < 5; ++k)
            party.member_byte(k, 37, c.up[k] ? 8 : 2).member_byte(k, 36, 2);
        kit::DsImage ds;
        // A value no member has, so the check of kLeader below shows that it is rewritten even
        // when the order stays the same.
        ds.byte(walk::kLeader, 0xEE);
        GroundGame game = ground_test::make_game(ds.image(), party.block());
        walk::WalkCall call = walk::top_level(game);
        walk::call_routine_wide(call, "check_deaths");
        std::array<std::uint8_t, 5> after{};
        for (unsigned j = 0; j < 5; ++j)
            after[j] = static_cast<std::uint8_t>(
                state::party_peek_byte(game, static_cast<std::uint16_t>(1 + j)));
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(state::peek_ds(game, walk::kLeader, 1), c.after[0]);
    }
}

// Each shake draws twice, one column to the right and then back at 40, and takes 2 ticks, so 2
// shakes take 4. The shake flag is set only for the first draw of a pair and only with a scene;
// when recording, the draws remain but the clock stands still.
TEST(ShakeScreen, ShakesTheViewAndComesBack) {
    struct Case {
        const char* what;
        std::uint16_t beeps, shakes;
        std::uint8_t mode;
        bool recording;
        Log redraws;
        std::uint32_t ticks;
    };
    const std::vector<Case> cases = {
        {"nothing", 0, 0, 3, false, {}, 0},
        {"with a scene the flag follows the view",
         1,
         2,
         3,
         false,
         {"41 1", "40 0", "41 1", "40 0"},
         4},
        {"without a scene the flag stays clear", 0, 1, kModeHeadless, false, {"41 0", "40 0"}, 2},
        {"recorded draws do not wait", 3, 1, 3, true, {"41 1", "40 0"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ground_test::ServiceSpy spy({"redraw"});
        Log redraws;
        spy.answers["redraw"] = [&redraws](GroundGame& g, std::span<const std::uint16_t>) {
            redraws.push_back(std::to_string(state::peek_ds(g, walk::kViewCol, 2)) + " " +
                              std::to_string(g.shake));
            return 0u;
        };
        kit::DsImage ds;
        ds.word(walk::kViewCol, 40).byte(walk::kSoundSetting, 1);
        GroundGame game = ground_test::make_game(ds.image(), kit::PartyBlockBuilder().block(), 500);
        game.mode = c.mode;
        game.recording = c.recording;
        spy.attach(game);
        walk::WalkCall call = walk::top_level(game);
        walk::call_routine_wide(call, "shake_screen", {c.beeps, c.shakes});
        EXPECT_EQ(redraws, c.redraws);
        EXPECT_EQ(state::peek_ds(game, walk::kViewCol, 2), 40u);
        EXPECT_EQ(game.shake, 0);
        EXPECT_EQ(game.clock->now(), 500 + c.ticks);
    }
}

// The boot world with the reason (with a Latin-1 letter and blanks around it) and the 1990
// "You have failed." in its data image.
kit::BootWorld game_over_world() {
    kit::BootWorld world = kit::boot_world();
    // These are 15 bytes with the terminator, so the reason ends well before kFailed, 0x40 bytes
    // on. Blanks on both sides and the byte 0xE9, which is C3 A9 in UTF-8, let the tests tell
    // trimmed from raw text.
    world.ds.bytes(kReason, kit::Bytes{' ', ' ', 'A', 'i', 'r', ' ', 'g', 'o', 'n', 'e', 0xE9, '.',
                                       ' ', '\t', 0});
    const std::string failed = "You have failed.";
    world.ds.bytes(kFailed, kit::Bytes(failed.begin(), failed.end()));
    return world;
}

// Notes handed to an agent-driven host: the texts of the messages shown.
struct Notes {
    std::vector<std::string> texts;
    void attach(GroundGame& game) {
        // Works on the host the game has now, so it must be called after a test replaces the host.
        // The callback holds this, so the Notes object must outlive the calls.
        auto& host = ground_test::host_of(game);
        host.agent = true;
        host.on_notify = [this](engine::AnyRef v) {
            if (const auto* n = v.get<engine::TextNote>()) texts.push_back(n->text);
        };
    }
};

TEST(GameOver, WithAScreenLogsTheReasonWaitsForAKeyAndUnwinds) {
    GroundGame game = kit::boot_game(game_over_world());
    auto keys = std::make_unique<kit::ScreenKeysHost>();
    // Taken before the pointer moves into the game, which then owns the host; the object itself
    // stays put, so the script can still be checked afterwards.
    kit::ScreenKeysHost& host = *keys;
    host.script = {'a'};
    game.host = std::move(keys);
    game.mode = 3;
    game.combat.emplace();
    Notes notes;
    notes.attach(game);

    EXPECT_THROW(walk::game_over(game, kReason, kDataSegment), walk::GameEnded);
    EXPECT_TRUE(game.game_ended);
    // With a screen the reason is trimmed and joined to the second text in one line; without one,
    // the next test gets both as separate notes with their blanks kept.
    const std::string line1 = "Air gone\xC3\xA9. You have failed.";
    EXPECT_EQ(game.combat->p1.log, std::vector<std::string>{line1 + " Press a key or click."});
    EXPECT_EQ(game.combat->p1.strip, line1 + " Press a key or click.");
    // The message box shows line 1 byte for byte: the note is its UTF-8 form.
    ASSERT_FALSE(notes.texts.empty());
    EXPECT_EQ(notes.texts.back(), line1);
    // One key was waited for: a second wait would have found the script used up.
    EXPECT_TRUE(host.script.empty());
}

TEST(GameOver, WithoutAScreenShowsBothTextsWritesTheDumpAndExits) {
    GroundGame game = kit::boot_game(game_over_world());
    Notes notes;
    notes.attach(game);
    std::vector<std::uint32_t> dumps;
    ground_test::host_of(game).on_step = [&dumps](const engine::StepRecord& r) {
        dumps.push_back(r.counter);
    };
    // While this scope is alive the fatal exit arrives as a FatalExit exception, so the test can
    // check the code and go on. Without it the process really ends, as in the death test.
    engine::FatalScope scope;
    try {
        walk::game_over(game, kReason, kDataSegment);
        FAIL() << "game_over returned";
    } catch (const engine::FatalExit& e) {
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_EQ(notes.texts,
              (std::vector<std::string>{"  Air gone\xC3\xA9. \t", "You have failed."}));
    EXPECT_EQ(dumps, std::vector<std::uint32_t>{100});
    EXPECT_FALSE(game.game_ended);
}

TEST(GameOverDeathTest, TheProcessEndsWithCodeOneAfterTheDump) {
    // The threadsafe style runs the statement in a freshly started copy of the test binary. Its
    // memory is not visible here, so the dump is reported on stderr, where the pattern also fixes
    // that it comes before the closing message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GroundGame game = kit::boot_game(game_over_world());
            game.recording = false;
            ground_test::host_of(game).on_step = [](const engine::StepRecord& r) {
                std::fprintf(stderr, "party dump at tick %u with %zu files\n", r.counter,
                             r.files.size());
            };
            walk::game_over(game, kReason, kDataSegment);
        },
        ::testing::ExitedWithCode(1),
        "party dump at tick 100 with [0-9]+ files\nground: game over");
}

}  // namespace
