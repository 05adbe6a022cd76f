/*
 * Checks key_scancode against a table of key words, including words that have no scan code.
 */
#include "engine/io/scancode.h"

#include <gtest/gtest.h>

namespace {

using engine::harness::key_scancode;

TEST(KeyScancode, MapsKeyWordsToSetOneScanCodes) {
    struct Case {
        std::uint16_t word;
        std::optional<std::uint8_t> scan;
    };
    // Letter case does not matter, but '!' and '~' have no code although '1' and '`' do. Words
    // 0x100, 0x148 and 0x1FF give their low byte, so 0x100 yields a real 0, which differs from no
    // value.
    const Case cases[] = {
        {'a', 30},
        {'A', 30},
        {'q', 16},
        {'m', 50},
        {'Z', 44},
        {'1', 2},
        {'9', 10},
        {'0', 11},
        {'-', 12},
        {'=', 13},
        {'[', 26},
        {']', 27},
        {';', 39},
        {'\'', 40},
        {'`', 41},
        {'\\', 43},
        {',', 51},
        {'.', 52},
        {'/', 53},
        {8, 14},
        {9, 15},
        {13, 28},
        {27, 1},
        {' ', 57},
        {'*', 55},
        {'+', 78},
        {0x148, 0x48},
        {0x100, 0},
        {0x1FF, 0xFF},
        {0x248, std::nullopt},
        {'~', std::nullopt},
        {0, std::nullopt},
        {1, std::nullopt},
        {'!', std::nullopt},
        {0xFF, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(key_scancode(c.word), c.scan) << c.word;
}

}  // namespace
