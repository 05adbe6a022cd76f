#include "engine/play/hash.h"

#include <gtest/gtest.h>

#include "engine/core/fnv.h"

namespace {

using namespace engine::play;

// Golden values: a change here breaks every stored journal and snapshot.
TEST(PlayHash, FrozenForms) {
    EXPECT_EQ(format_hash(0), "s:0000000000000000");
    EXPECT_EQ(format_hash(0xABCDEF0123456789ULL), "s:abcdef0123456789");
    EXPECT_EQ(fnv1a_write(engine::fnv::kOffsetBasis, "abc"), 0xc11ab6d2519bc2b2ULL);
    EXPECT_EQ(label_hash("Move"), 0xc5654894u);
}

}  // namespace
