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
    auto h = engine::fnv::update(engine::fnv::hash(foo), bar);
    EXPECT_EQ(h, engine::fnv::hash("foobar"));
}

}  // namespace
