#include "ks1/build_info.h"

#include <gtest/gtest.h>

namespace {

// The build id is a frozen value: saves and snapshots carry it.
TEST(BuildInfo, FrozenMarks) {
    EXPECT_EQ(ks1::kBuildId, "dc04ab2827cc");
    EXPECT_EQ(ks1::kVersion, "v0.9.2-beta");
}

}  // namespace
