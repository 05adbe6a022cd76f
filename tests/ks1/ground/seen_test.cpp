/*
 * Tests the segment that remembers which map cells have been in view. The tests build a data
 * segment image, make a game from it and call mark_seen, which finds or appends the current
 * level's record and sets a bit for each cell in view. Records lie end to end, each a 7-byte
 * header and then the bits, and are read back through lookup_current or from the raw bytes.
 */
#include "ks1/ground/seen.h"

#include <gtest/gtest.h>

#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

// World key (5, 6), level 2, 12 rows of 20 columns, the view at (r0, c0) in cells.
kit::DsImage level(std::uint8_t sectors = 1, std::uint16_t columns = 20, std::uint16_t r0 = 0,
                   std::uint16_t c0 = 0, std::uint8_t lvl = 2) {
    // The view origin is stored doubled, the row with 1 added: (3, 4) goes in as the words 7 and
    // 8.
    kit::DsImage ds;
    ds.byte(0x5E1F, 5).byte(0x5E20, 6).byte(0x00E8, lvl).byte(0x5C3A, sectors);
    ds.word(0x6D2B, columns).word(0x6415, static_cast<std::uint16_t>(2 * r0 + 1));
    ds.word(0x6266, static_cast<std::uint16_t>(2 * c0));
    return ds;
}

// Mode 3 is what lets mark_seen work here; the headless case below keeps make_game's own mode and
// gets no segment.
GroundGame screen_game(const kit::DsImage& ds) {
    GroundGame game = ground_test::make_game(ds.image());
    game.mode = 3;
    return game;
}

// The seen cells of a record's bits.
std::vector<std::pair<int, int>> cells_of(const Bytes& bits, int columns) {
    // Bits count from the lowest of each byte, row after row: with 20 columns bit 64 is cell (3,
    // 4). The pairs keep that order, so columns must not be 0.
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < bits.size() * 8; ++i)
        if (bits[i / 8] & (1u << (i % 8))) out.emplace_back(i / columns, i % columns);
    return out;
}

TEST(SeenCells, TheFirstPassAppendsTheLevelsRecordAndMarksTheView) {
    GroundGame game = screen_game(level(1, 20, 3, 4));
    seen::mark_seen(game);
    const Bytes& segment = game.memory.segments.at(seen::kSeenSegment);
    // The view is 7 rows by 12 columns, here rows 3 to 9 and columns 4 to 15, hence the 84 cells
    // expected below.
    ASSERT_EQ(segment.size(), 7u + 30u);  // 240 cells
    EXPECT_EQ(Bytes(segment.begin(), segment.begin() + 7), (Bytes{5, 6, 2, 12, 0, 20, 0}));
    const Bytes bits = seen::lookup_current(game);
    EXPECT_EQ(bits, Bytes(segment.begin() + 7, segment.end()));
    const auto cells = cells_of(bits, 20);
    ASSERT_EQ(cells.size(), 7u * 12u);
    EXPECT_EQ(cells.front(), (std::pair{3, 4}));
    EXPECT_EQ(cells.back(), (std::pair{9, 15}));
    // Row 3 is bits 64..83: byte 8 holds columns 4..11 exactly.
    EXPECT_EQ(bits[8], 0xFF);
    seen::mark_seen(game);  // a second pass appends nothing
    EXPECT_EQ(game.memory.segments.at(seen::kSeenSegment).size(), 37u);
}

TEST(SeenCells, TheBottomRightCornerMarksOnlyCellsThatExist) {
    GroundGame game = screen_game(level(1, 20, 9, 15));
    // Only rows 9 to 11 and columns 15 to 19 exist. A column past 19 would otherwise mark the
    // start of the next row, as a bit's number is row * 20 + column.
    seen::mark_seen(game);
    const auto cells = cells_of(seen::lookup_current(game), 20);
    EXPECT_EQ(cells.size(), 3u * 5u);
    EXPECT_EQ(cells.back(), (std::pair{11, 19}));
    // A view origin outside the map appends the record and marks nothing.
    GroundGame outside = screen_game(level(1, 20, 12, 0));
    seen::mark_seen(outside);
    EXPECT_EQ(outside.memory.segments.at(seen::kSeenSegment).size(), 37u);
    EXPECT_TRUE(cells_of(seen::lookup_current(outside), 20).empty());
}

TEST(SeenCells, RecordsAreKeyedByLevelAndDimensions) {
    GroundGame game = screen_game(level(1, 20));
    seen::mark_seen(game);
    state::poke_ds_word(game, 0x6D2B, 8);  // same key, other dimensions
    seen::mark_seen(game);
    const Bytes& segment = game.memory.segments.at(seen::kSeenSegment);
    // The second record starts at 37, and its 96 cells take 12 bytes. find_record returns where
    // the bits start, not the header: 0 + 7 and 37 + 7.
    ASSERT_EQ(segment.size(), 37u + 7u + 12u);
    EXPECT_EQ(Bytes(segment.begin() + 37, segment.begin() + 44), (Bytes{5, 6, 2, 12, 0, 8, 0}));
    const seen::Key key{5, 6, 2};
    EXPECT_EQ(seen::find_record(segment, key, 12, 20), 7u);
    EXPECT_EQ(seen::find_record(segment, key, 12, 8), 44u);
    EXPECT_EQ(seen::find_record(segment, key, 24, 20), std::nullopt);
    EXPECT_EQ(seen::find_record(Bytes{5, 6, 2, 12, 0, 20}, key, 12, 20), std::nullopt);
    state::poke_ds_byte(game, 0x00E8, 3);
    EXPECT_TRUE(seen::lookup_current(game).empty());  // never marked
}

TEST(SeenCells, NothingWithoutASceneOrAMap) {
    GroundGame headless = ground_test::make_game(level().image());
    seen::mark_seen(headless);
    EXPECT_FALSE(headless.memory.segments.contains(seen::kSeenSegment));
    // No sectors or no columns leaves no cells, and 12 rows of 0xFFF0 columns would need 98280
    // bytes of bits, more than a segment holds.
    for (const kit::DsImage& ds : {level(0, 20), level(1, 0), level(1, 0xFFF0)}) {
        GroundGame game = screen_game(ds);
        seen::mark_seen(game);
        const auto it = game.memory.segments.find(seen::kSeenSegment);
        EXPECT_TRUE(it == game.memory.segments.end() || it->second.empty());
    }
}

TEST(SeenCells, NoRecordTakesTheSegmentPast65536Bytes) {
    // One record of another level fills the segment to `size` bytes (8 rows of n columns: n
    // bytes of bits); the new level's record takes 37 bytes.
    const auto filled = [](std::size_t size) {
        const auto n = static_cast<std::uint16_t>(size - 7);
        Bytes bytes{9, 9, 9, 8, 0, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
        bytes.resize(size, 0);
        return bytes;
    };
    GroundGame fits = screen_game(level(1, 20));
    fits.memory.segments[seen::kSeenSegment] = filled(seen::kSegmentLimit - 37);
    seen::mark_seen(fits);
    EXPECT_EQ(fits.memory.segments.at(seen::kSeenSegment).size(), seen::kSegmentLimit);
    EXPECT_EQ(cells_of(seen::lookup_current(fits), 20).size(), 84u);

    GroundGame full = screen_game(level(1, 20));
    // One byte too few is left: 65500 + 37 = 65537, so nothing is appended, not even a header.
    full.memory.segments[seen::kSeenSegment] = filled(seen::kSegmentLimit - 36);
    seen::mark_seen(full);
    EXPECT_EQ(full.memory.segments.at(seen::kSeenSegment).size(), seen::kSegmentLimit - 36);
    EXPECT_TRUE(seen::lookup_current(full).empty());  // that level stays unremembered
}

}  // namespace
