/*
 * Checks three extract helpers on small made-up inputs: 46-byte NPC records cut from a memory
 * image, ids picked from marked entries, and the tail of a list of texts.
 */
#include "ks1/ui/scene_copy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

TEST(SceneExtracts, NpcRecordsOfARange) {
    kit::DsImage ds;
    // Each byte holds its offset plus one, so record n starts with 46 * (n - 1) + 1; the highest
    // value, 138, still fits in a byte.
    for (std::uint16_t i = 0; i < 3 * 46; ++i)
        ds.byte(static_cast<std::uint16_t>(0x6422 + i), static_cast<std::uint8_t>(i + 1));
    const GroundGame game = ground_test::make_game(ds.image());
    const auto one = scene::npc_records(game, 1, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][0], 1);  // NPC 1 is the record at 0x6422
    EXPECT_EQ(one[0][45], 46);
    // Both ends of the range count: 2..3 gives two records, from 46 + 1 = 47 up to 3 * 46 = 138.
    const auto two = scene::npc_records(game, 2, 3);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0][0], 47);
    EXPECT_EQ(two[1][45], 138);
    // Empty ranges, also those more than one short (their size would wrap round).
    const std::pair<std::uint16_t, std::uint16_t> empty[] = {{3, 2}, {3, 1}, {65535, 0}};
    for (const auto& [first, last] : empty) {
        SCOPED_TRACE(fmt::format("{}..{}", first, last));
        EXPECT_TRUE(scene::npc_records(game, first, last).empty());
    }
}

TEST(SceneExtracts, MarkedEntriesAndLastTexts) {
    std::vector<scene::MarkedEntry> entries(3);
    // The id is the first four bytes, lowest first, so these give 0x12345678; byte 21 holds the
    // mark.
    entries[0] = {0x78, 0x56, 0x34, 0x12};
    entries[0][21] = 1;
    entries[1] = {1};
    entries[1][21] = 2;  // only 1 marks
    entries[2] = {2};
    entries[2][21] = 1;
    EXPECT_EQ(scene::marked_entry_ids(entries), (std::vector<std::uint32_t>{0x12345678, 2}));
    EXPECT_TRUE(scene::marked_entry_ids({}).empty());

    std::vector<std::string> lines;
    for (int i = 1; i <= 20; ++i) lines.push_back("line " + std::to_string(i));
    // The last 8 of 20 lines are 13 to 20, still in their original order.
    const auto last = scene::last_texts(lines, 8);
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(last.front(), "line 13");
    EXPECT_EQ(last.back(), "line 20");
    const std::vector<std::string> three(lines.begin(), lines.begin() + 3);
    // A list shorter than the limit comes back whole.
    EXPECT_EQ(scene::last_texts(three, 8), three);
}

}  // namespace
