#include "app/play_store/delta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace ps = app::play_store;
using engine::Bytes;

Bytes patterned(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return out;
}

// A delta gives back the image it was made for, from the base it was made on, and holds little
// more than the blocks that changed.
TEST(ImageDelta, TurnsTheBaseIntoTheImage) {
    const Bytes base = patterned(10000, 1);
    Bytes one = base;
    one[4321] ^= 0x40;
    Bytes ends = base;
    ends.front() ^= 1;
    ends.back() ^= 1;
    Bytes longer = base;
    longer.insert(longer.end(), 300, 0x77);
    longer[100] = 0;
    const Bytes shorter(base.begin(), base.begin() + 6000);
    struct Case {
        std::string name;
        Bytes base;
        Bytes image;
        std::size_t at_most;  // bytes of the delta
    };
    const std::vector<Case> cases = {
        {"unchanged", base, base, 40},       {"one byte", base, one, 120},
        {"first and last", base, ends, 200}, {"grown", base, longer, 500},
        {"shrunk", base, shorter, 40},       {"from nothing", {}, base, 10100},
        {"to nothing", base, {}, 40},        {"all new", base, patterned(10000, 2), 10100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes delta = ps::make_delta(c.base, c.image);
        EXPECT_LE(delta.size(), c.at_most);
        Bytes image = c.base;
        ASSERT_TRUE(ps::apply_delta(image, delta).has_value());
        EXPECT_EQ(image, c.image);
    }
}

// A damaged delta, or one made on a base of another size, leaves the image as it was.
TEST(ImageDelta, ADamagedDeltaChangesNothing) {
    const Bytes base = patterned(5000, 3);
    Bytes image = base;
    image[2500] ^= 0xFF;
    image.push_back(9);
    const Bytes delta = ps::make_delta(base, image);
    Bytes flipped = delta;
    flipped[delta.size() / 2] ^= 1;
    const Bytes cut(delta.begin(), delta.end() - 1);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"flipped", flipped}, {"cut", cut}, {"empty", {}}};
    for (const auto& [name, bad] : cases) {
        SCOPED_TRACE(name);
        Bytes at = base;
        const auto applied = ps::apply_delta(at, bad);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(), ps::kBadDelta);
        EXPECT_EQ(at, base);
    }
    Bytes other = patterned(4999, 3);
    const Bytes before = other;
    EXPECT_FALSE(ps::apply_delta(other, delta).has_value());
    EXPECT_EQ(other, before);
}

}  // namespace
