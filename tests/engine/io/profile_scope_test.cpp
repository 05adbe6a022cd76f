/*
 * Checks that a profile scope reports its elapsed time on stderr when it ends, and stays silent
 * while KS_PLAY_PROFILE is unset. The variable belongs to the whole process, so the tests set or
 * clear it themselves.
 */
#include "engine/io/profile_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>

namespace {

using engine::harness::profile_scope;

TEST(ProfileScope, InertWithoutVariable) {
    unsetenv("KS_PLAY_PROFILE");
    testing::internal::CaptureStderr();
    {
        // The inner block ends the scope before the captured text is read.
        auto scope = profile_scope("ground_hash");
        EXPECT_FALSE(scope.active());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProfileScope, EmptyValueSwitchesItOnAndReportsNanoseconds) {
    setenv("KS_PLAY_PROFILE", "", 1);
    testing::internal::CaptureStderr();
    {
        auto scope = profile_scope("ground_hash");
        EXPECT_TRUE(scope.active());
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
    std::string out = testing::internal::GetCapturedStderr();
    // Cleared before the assertion below, which may leave the test early.
    unsetenv("KS_PLAY_PROFILE");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex("PLAY_PROFILE ground_hash ([0-9]+)\n"))) << out;
    // Only a lower bound holds: sleeping 1500 microseconds takes at least 1500000 nanoseconds, but
    // may take longer.
    EXPECT_GE(std::stoll(m[1]), 1500000);
}

}  // namespace
