#include "engine/core/panic.h"

#include <gtest/gtest.h>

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

}  // namespace
