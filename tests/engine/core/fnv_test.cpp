/*
 * Checks the 64-bit FNV-1a hash against fixed values, then that hashing in pieces, or from two
 * starting states at once, gives the same results as hashing the joined text.
 */
#include "engine/core/fnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Fnv, KnownVectors) {
    struct Case {
        std::string text;
        std::uint64_t want;
    };
    const std::vector<Case> cases = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::fnv::hash(c.text), c.want) << c.text;
}

TEST(Fnv, UpdateContinuesAcrossBuffers) {
    std::vector<std::uint8_t> foo = {'f', 'o', 'o'}, bar = {'b', 'a', 'r'};
    // The hash of "foo" is itself the state to continue from, so a finishing step added to hash()
    // would break this.
    auto h = engine::fnv::update(engine::fnv::hash(foo), bar);
    EXPECT_EQ(h, engine::fnv::hash("foobar"));
}

TEST(Fnv, TwoHashesInOnePass) {
    const std::vector<std::uint8_t> bar = {'b', 'a', 'r'};
    const std::uint64_t foo = engine::fnv::hash("foo");
    const auto [plain, continued] = engine::fnv::update_two(engine::fnv::kOffsetBasis, foo, bar);
    EXPECT_EQ(plain, 0x003934191339461aULL);      // "bar"
    EXPECT_EQ(continued, 0x85944171f73967e8ULL);  // "foobar"
    // Without input both states come back unchanged, in argument order.
    const auto [a, b] = engine::fnv::update_two(1, 2, {});
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
}

}  // namespace
