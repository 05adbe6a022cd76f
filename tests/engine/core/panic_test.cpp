#include "engine/core/panic.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Panic, ThrowsWithText) {
    try {
        engine::panic("state: broken");
        FAIL() << "panic returned";
    } catch (const engine::Panic& p) {
        EXPECT_STREQ(p.what(), "state: broken");
    }
}

TEST(PanicDeathTest, FatalPrintsLineAndExitsWithCode) {
    EXPECT_EXIT(engine::fatal(3, "ground: runaway: frames"), testing::ExitedWithCode(3),
                "^ground: runaway: frames\n$");
}

// What a game run under a scope ended with, or nothing when `body` returned.
std::optional<engine::FatalExit> run_game(const std::function<void()>& body) {
    try {
        body();
    } catch (const engine::FatalExit& e) {
        return e;
    }
    return std::nullopt;
}

TEST(FatalScope, UnwindsTheGameWithCodeAndText) {
    std::vector<std::string> unwound;
    struct Guard {
        std::vector<std::string>& log;
        ~Guard() { log.push_back("unwound"); }
    };
    const engine::FatalScope scope;
    const auto ended = run_game([&] {
        const Guard guard{unwound};
        // Stage code that catches standard exceptions does not stop the end of the game.
        try {
            engine::fatal(3, "ground: runaway: frames");
        } catch (const std::exception&) {
            ADD_FAILURE() << "swallowed as a standard exception";
        }
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code(), 3);
    EXPECT_EQ(ended->text(), "ground: runaway: frames");
    EXPECT_EQ(unwound, std::vector<std::string>{"unwound"});
}

TEST(FatalScope, AHostSinkThrowsItsOwnExceptionAndScopesNest) {
    struct GameOver {
        int code;
        std::string text;
    };
    const engine::FatalScope outer;
    {
        const engine::FatalScope inner([](int code, const std::string& text) {
            throw GameOver{code, "host: " + text};
        });
        try {
            engine::fatal(1, "T.DAT: cannot read");
            FAIL() << "fatal returned";
        } catch (const GameOver& e) {
            EXPECT_EQ(e.code, 1);
            EXPECT_EQ(e.text, "host: T.DAT: cannot read");
        }
    }
    // The inner scope has ended: the outer sink is in force again.
    const auto ended = run_game([] { engine::fatal(4, "play: time-out"); });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code(), 4);
}

TEST(FatalScopeDeathTest, EndsTheProcessOutsideTheScope) {
    // After the scope ends.
    EXPECT_EXIT(
        {
            { const engine::FatalScope scope; }
            engine::fatal(2, "after");
        },
        testing::ExitedWithCode(2), "^after\n$");
    // On another thread while this one has a scope: the sink is the installing thread's only.
    EXPECT_EXIT(
        {
            const engine::FatalScope scope;
            std::thread([] { engine::fatal(5, "other thread"); }).join();
        },
        testing::ExitedWithCode(5), "^other thread\n$");
    // A sink that returns cannot keep the game going.
    EXPECT_EXIT(
        {
            const engine::FatalScope scope([](int, const std::string&) {});
            engine::fatal(6, "returned");
        },
        testing::ExitedWithCode(6), "^returned\n$");
}

// The test binaries' own guard: a test that reaches engine::fatal outside a death test fails
// with the code and text, and the binary goes on.
TEST(FatalGuard, FailsTheTestInsteadOfEndingTheBinary) {
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                engine::fatal(3, "ground: runaway: frames");
            } catch (const engine::FatalExit&) {
            }
        },
        "engine::fatal(3, \"ground: runaway: frames\") reached");
}

}  // namespace
