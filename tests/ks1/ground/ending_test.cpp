/*
 * Drives show_ending to each of its ways out: GameEnded after Esc on the code screen, or a fatal
 * exit with code 1 when there is no screen and code 3 on a failure. An EndingGame boots a world,
 * then swaps in a scripted host and a virtual clock and sets the mode. The script answers three
 * closing messages and the code screen in turn, and what is left of it tells how far the ending
 * got. Dumps are counted through the host's on_step hook.
 */
#include "ks1/ground/ending.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "engine/io/step.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/screen.h"

namespace {

using namespace ks1;
using engine::input::Key;
using engine::input::KeyUp;

kit::BootWorld ending_world(bool picture = true) {
    kit::BootWorld world = kit::boot_world();
    if (picture) kit::add_ending_picture(world);
    return world;
}

struct EndingGame {
    GroundGame game;
    // Borrowed: game.host owns the object, so this pointer is good until that host is replaced.
    kit::ScreenKeysHost* host;

    EndingGame(const kit::BootWorld& world, std::uint8_t mode, std::uint32_t now = 0)
        : game(kit::boot_game(world)) {
        auto keys = std::make_unique<kit::ScreenKeysHost>();
        // Taken before the move below, which leaves keys empty.
        host = keys.get();
        game.host = std::move(keys);
        game.clock = std::make_unique<engine::VirtualClock>(now);
        game.mode = mode;
    }
};

constexpr std::uint8_t kGround = 3;

TEST(WinningCode, TwoTicksDifferOnlyInTheFourTickDigits) {
    // The low four hex digits, 12AB and CD34, differ in each place, so every position that depends
    // on them shows up in the comparison. The high word 7FFF leaves no trace in the code.
    const std::string a = ending::winning_code(0x12AB);
    const std::string b = ending::winning_code(0x7FFFCD34);
    ASSERT_EQ(a.size(), 28u);
    ASSERT_EQ(b.size(), 28u);
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(a[i])) ||
                    std::isxdigit(static_cast<unsigned char>(a[i])))
            << a;
        if (a[i] != b[i]) differ.push_back(i);
    }
    EXPECT_EQ(differ, (std::vector<std::size_t>{8, 9, 18, 19}));
    // High then low digit of the low byte, then of the high byte.
    EXPECT_EQ(a.substr(8, 2) + a.substr(18, 2), "AB12");
    EXPECT_EQ(b.substr(8, 2) + b.substr(18, 2), "34CD");
}

TEST(Ending, OnlyEscLeavesAndTheCodeOfTheTickIsShown) {
    kit::TextLogOn log_on;
    // The clock starts at the tick that the code is expected to encode.
    EndingGame e(ending_world(), kGround, 0x4321);
    // Three closing messages, then the code screen, where other keys do nothing.
    e.host->script = {'a', 'b', 'c', 'x', 13, ' ', 27, 'z'};
    EXPECT_THROW(ending::show_ending(e.game, 2, 3, 4), walk::GameEnded);
    EXPECT_TRUE(e.game.game_ended);
    // Esc was the last key read: x, Enter and space were consumed without leaving the screen, and
    // z is still waiting.
    EXPECT_EQ(e.host->script, std::deque<std::uint16_t>{'z'});
    EXPECT_EQ(e.game.mode, 0);  // the picture screen

    // The code screen is printed on the page shown last.
    const auto page = menu::page_of_cell(e.game, render::shown_cell(e.game));
    const std::string shown = kit::text_of(engine::textlog::page_text(e.game.screen, page).shown);
    EXPECT_NE(shown.find(ending::winning_code(0x4321)), std::string::npos) << shown;
    // The expected strings keep words run together, such as winningcode and toreturn, because they
    // must match the page text exactly as text_of returns it.
    EXPECT_NE(shown.find("Here is your special winningcode number!:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Record it and press ESC toreturn to DOS"), std::string::npos) << shown;
}

TEST(Ending, WithoutAScreenTheDumpIsWrittenAndTheProcessEnds) {
    EndingGame e(ending_world(), kModeHeadless);
    e.host->script = {'a', 'b', 'c', 27};
    std::size_t dumps = 0;
    e.host->on_step = [&dumps](const engine::StepRecord&) { ++dumps; };
    // While a scope is alive a fatal exit arrives as a FatalExit exception. The death test below
    // has no scope, so there the process really ends.
    engine::FatalScope scope;
    try {
        ending::show_ending(e.game, 2, 3, 4);
        FAIL() << "the ending returned";
    } catch (const engine::FatalExit& x) {
        EXPECT_EQ(x.code(), 1);
    }
    EXPECT_EQ(dumps, 1u);
    // All four keys were consumed, so the exit comes after the Esc and not in place of the
    // messages.
    EXPECT_TRUE(e.host->script.empty());
}

TEST(Ending, FailuresEndWithCodeThreeAfterTheDump) {
    struct Case {
        const char* what;
        bool picture;
        // Edits the files before the world is booted. A plain function pointer is enough because
        // the lambdas capture nothing.
        void (*change)(kit::BootWorld&);
        std::uint16_t first;
        // A prefix, so the detail that follows "A2.PIC: " is left open.
        std::string text;
    };
    const Case cases[] = {
        {"A2.PIC missing", false, [](kit::BootWorld&) {}, 2, "ground: ending: missing A2.PIC"},
        {"A2.PIC unreadable", true,
         [](kit::BootWorld& w) {
             w.files.put("A2.PIC", kit::Bytes{1, 2});
         },
         2, "ground: ending: A2.PIC: "},
        {"a message that does not exist", true, [](kit::BootWorld&) {}, 40,
         "ground: dialogue: invalid message index 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::BootWorld world = ending_world(c.picture);
        c.change(world);
        EndingGame e(world, kGround);
        e.host->script = {'a', 'b', 'c', 27};
        std::size_t dumps = 0;
        e.host->on_step = [&dumps](const engine::StepRecord&) { ++dumps; };
        engine::FatalScope scope;
        try {
            ending::show_ending(e.game, c.first, 3, 4);
            FAIL() << "the ending returned";
        } catch (const engine::FatalExit& x) {
            EXPECT_EQ(x.code(), 3);
            EXPECT_EQ(x.text().substr(0, c.text.size()), c.text);
        }
        EXPECT_EQ(dumps, 1u);
        // The flag belongs to the Esc path; a failed ending must not pass for a finished game.
        EXPECT_FALSE(e.game.game_ended);
    }
}

TEST(EndingDeathTest, MissingPictureExitsWithCodeThree) {
    // In this style the child process runs the test binary anew up to the statement, instead of
    // going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EndingGame e(ending_world(false), kGround);
            ending::show_ending(e.game, 2, 3, 4);
        },
        ::testing::ExitedWithCode(3), "ground: ending: missing A2.PIC");
}

TEST(Ending, TheKeyThatLedHereIsLetGoFirst) {
    struct Case {
        const char* what;
        bool release;
        std::uint32_t min_ticks;
    };
    // A Fire key ('f') stays in the key byte on release: the release itself, or else the poll
    // limit, lets the ending go on.
    const Case cases[] = {{"released", true, 0}, {"held", false, ending::kReleasePolls}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndingGame e(ending_world(), kGround);
        // Both key bytes are set as if F, scan code 0x21, were still down when the ending starts.
        state::poke_ds_byte(e.game, state::kKeyByte, 0x21);
        state::poke_ds_byte(e.game, state::kRawKey, 0x21);
        if (c.release) e.host->events.push_back(KeyUp{'f'});
        e.host->script = {'a', 'b', 'c', 27};
        EXPECT_THROW(ending::show_ending(e.game, 2, 3, 4), walk::GameEnded);
        EXPECT_TRUE(e.host->script.empty());
        EXPECT_GE(e.game.clock->counter(), c.min_ticks);
        // The 100 ticks leave room for the rest of the ending. In the held case the count must
        // first reach kReleasePolls, which shows that the limit ended the wait.
        EXPECT_LT(e.game.clock->counter(), c.min_ticks + 100);
    }
}

}  // namespace
