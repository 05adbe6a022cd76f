/*
 * Tests the reading and writing of the game's memory image by segment and offset. The image
 * consists of the data segment, a map of extra segments and the BIOS tick doubleword, and peek and
 * poke have to find the right one for each byte. Most tests start from sample_game, whose few
 * known bytes sit at the edges where offsets wrap or buffers end. The write tests compare the
 * whole image before and after, so a stray write shows up as well.
 */
#include "ks1/machine/memory_access.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/ks1/ground/game_fixture.h"

namespace {

using ground_test::make_game;
using ks1::GroundGame;
using ks1::GroundMemory;
namespace state = ks1::state;

constexpr std::uint16_t kDs = ks1::kDataSegment;
constexpr std::uint16_t kSmall = 0x5000;  // a two-byte extra segment

// Values are stored low byte first, so the data segment starts with 34 56 78 9A and ends with 12
// at 0xFFFF, ready for reads that wrap. The 0x33 at 3973 is the last byte of the party block.
GroundGame sample_game() {
    kit::DsImage ds;
    ds.byte(0xFFFF, 0x12).dword(0, 0x9A785634);
    kit::PartyBlockBuilder party;
    party.word(0, 0x2211).byte(3973, 0x33);
    GroundGame game = make_game(ds.image(), party.block(), 0xA1B2C3D4);
    game.memory.segments[kSmall] = {0xAA, 0xBB};
    return game;
}

TEST(Peek, WidthsWrapAndSegmentsOutsideTheImage) {
    const GroundGame game = sample_game();
    struct Case {
        std::uint16_t segment, offset;
        unsigned width;
        std::uint32_t want;
    };
    // A value is put together byte by byte, with the place looked up anew for each: at 0040:006A
    // the first two bytes have no place and read 0, the next two are D4 and C3 from the ticks,
    // which gives 0xC3D40000.
    const Case cases[] = {
        {kDs, 0x0000, 1, 0x34},
        {kDs, 0xFFFF, 2, 0x3412},      // low byte at 0xFFFF, high byte at 0
        {kDs, 0xFFFF, 4, 0x78563412},  // wraps within the segment
        {kDs, 0x0000, 6, 0x9A785634},  // widths above 4 read 4 bytes
        {kDs, 0x0000, 0, 0},
        {0x0040, 0x006C, 4, 0xA1B2C3D4},  // the BIOS tick doubleword
        {0x0040, 0x006A, 4, 0xC3D40000},  // no buffer for 0x40: only the tick bytes read
        {0x0040, 0x006F, 2, 0x00A1},
        {0x9000, 0x0000, 2, 0x2211},    // the party block
        {0x9000, 3972, 4, 0x00003300},  // past the end of the buffer reads 0
        {kSmall, 0xFFFF, 2, 0xAA00},    // wraps to the buffer's first byte
        {0x1234, 0x0000, 4, 0},         // not in the map
        {0xA000, 0x0000, 4, 0},         // video memory is not part of the image
    };
    for (const Case& c : cases)
        EXPECT_EQ(state::peek(game, c.segment, c.offset, c.width), c.want)
            << std::hex << c.segment << ":" << c.offset << " width " << c.width;
}

// Every byte of the image that differs, as (segment, position, new value); the tick
// doubleword counts as 0040:006C..006F.
using Change = std::tuple<std::uint16_t, std::uint32_t, std::uint8_t>;
// The result has a fixed order: the data segment by position, then the extra segments in map
// order, then the ticks. Expected lists must follow it, so a write that wraps lists position 0
// before 0xFFFF.
std::vector<Change> changes(const GroundMemory& before, const GroundMemory& after) {
    std::vector<Change> out;
    for (std::uint32_t i = 0; i < after.ds.size(); ++i)
        if (before.ds[i] != after.ds[i]) out.emplace_back(kDs, i, after.ds[i]);
    for (const auto& [segment, bytes] : after.segments) {
        const engine::Bytes& old = before.segments.at(segment);
        EXPECT_EQ(old.size(), bytes.size()) << std::hex << segment;
        for (std::uint32_t i = 0; i < bytes.size(); ++i)
            if (old[i] != bytes[i]) out.emplace_back(segment, i, bytes[i]);
    }
    // The loop above visits the segments found afterwards, so a segment that has vanished is
    // noticed only by this count.
    EXPECT_EQ(before.segments.size(), after.segments.size());
    // Splits the doubleword into its four bytes, lowest first, to match the addresses 0x6C to
    // 0x6F.
    for (unsigned i = 0; i < 4; ++i) {
        const auto b = static_cast<std::uint8_t>(before.bios_ticks >> (8 * i));
        const auto a = static_cast<std::uint8_t>(after.bios_ticks >> (8 * i));
        if (a != b) out.emplace_back(0x0040, 0x6C + i, a);
    }
    return out;
}

TEST(Poke, WritesOnlyWhereTheImageHasRoom) {
    struct Case {
        std::uint16_t segment, offset;
        std::uint32_t value;
        unsigned width;
        std::vector<Change> want;
    };
    // A byte is reported only if its value changes, so the values written must differ from those
    // in sample_game. Bytes without a place are dropped one at a time: 0xCCDD at offset 0xFFFF of
    // the two-byte segment loses DD, and CC wraps round to position 0.
    const std::vector<Case> cases = {
        {kDs, 0xFFFF, 0x1234, 2, {{kDs, 0, 0x12}, {kDs, 0xFFFF, 0x34}}},
        {kDs,
         0x0010,
         0x11223344,
         6,
         {{kDs, 0x10, 0x44}, {kDs, 0x11, 0x33}, {kDs, 0x12, 0x22}, {kDs, 0x13, 0x11}}},
        {kDs, 0x0010, 0xFFFF, 0, {}},
        {0x0040,
         0x006C,
         0x01020304,
         4,
         {{0x40, 0x6C, 0x04}, {0x40, 0x6D, 0x03}, {0x40, 0x6E, 0x02}, {0x40, 0x6F, 0x01}}},
        {0x0040, 0x006B, 0x0000FF00, 2, {{0x40, 0x6C, 0xFF}}},  // 0040:006B has no place
        {0x9000, 3973, 0xEEFF, 2, {{0x9000, 3973, 0xFF}}},      // the rest is past the end
        {kSmall, 0xFFFF, 0xCCDD, 2, {{kSmall, 0, 0xCC}}},
        {0x1234, 0x0000, 0xFFFFFFFF, 4, {}},
        {0xA000, 0x0000, 0xFFFFFFFF, 4, {}},
    };
    for (const Case& c : cases) {
        GroundGame game = sample_game();
        // A full copy of the memory, taken before the write, so that later changes to the game
        // don't reach it.
        const GroundMemory before = game.memory;
        state::poke(game, c.segment, c.offset, c.value, c.width);
        EXPECT_EQ(changes(before, game.memory), c.want)
            << std::hex << c.segment << ":" << c.offset << " width " << c.width;
    }
}

TEST(Poke, WritesReadBackThroughPeek) {
    GroundGame game = sample_game();
    state::poke(game, 0x0040, 0x006C, 0xDEADBEEF, 4);
    EXPECT_EQ(game.memory.bios_ticks, 0xDEADBEEFu);
    EXPECT_EQ(state::peek(game, 0x0040, 0x006C, 4), 0xDEADBEEFu);
    // The doubleword straddles the end of the segment: 88 and 77 go to 0xFFFE and 0xFFFF, 66 and
    // 55 to 0 and 1.
    state::poke_ds_dword(game, 0xFFFE, 0x55667788);
    EXPECT_EQ(state::peek(game, kDs, 0xFFFE, 4), 0x55667788u);
}

TEST(Poke, EveryWriteIsTracedWhateverItsTarget) {
    GroundGame game = sample_game();
    game.trace.on = true;
    // Writes are noted in an open trace entry, and no routine is running here to open one.
    game.trace.open.emplace_back();
    const GroundMemory before = game.memory;
    state::poke(game, 0x1234, 0x0002, 0xBBAA, 2);
    EXPECT_TRUE(changes(before, game.memory).empty());
    ASSERT_EQ(game.trace.open[0].writes.size(), 1u);
    // The write changed nothing in memory, yet its target and its bytes, low byte first, are in
    // the trace.
    const ks1::TraceWrite& w = game.trace.open[0].writes[0];
    EXPECT_EQ(std::tie(w.segment, w.offset, w.bytes),
              std::make_tuple(std::uint16_t{0x1234}, std::uint16_t{2}, engine::Bytes{0xAA, 0xBB}));
}

TEST(PartyBlock, ReachedThroughItsFarPointer) {
    GroundGame game = sample_game();
    // A FarPtr lists the offset first and the segment second.
    EXPECT_EQ(state::peek_far_ptr(game, ks1::kPartyPointer), (state::FarPtr{0, 0x9000}));
    EXPECT_EQ(state::party_peek_word(game, 0), 0x2211u);
    state::party_poke_byte(game, 5, 0x77);
    EXPECT_EQ(state::segment_9000(game)[5], 0x77);

    // The index is added to the pointer's offset with 16-bit wrap-around.
    state::poke_far_ptr(game, ks1::kPartyPointer, {0xFFFF, 0x9000});
    // 0xFFFF + 1 wraps to 0, so index 1 finds the first word of the block; index 2 in the write
    // below lands on offset 1 in the same way.
    EXPECT_EQ(state::party_peek_word(game, 1), 0x2211u);
    state::party_poke_word(game, 2, 0x4455);
    EXPECT_EQ(state::peek(game, 0x9000, 1, 2), 0x4455u);

    // A pointer into a segment outside the image reads 0 and drops writes.
    state::poke_far_ptr(game, ks1::kPartyPointer, {0, 0x8000});
    state::party_poke_byte(game, 0, 1);
    EXPECT_EQ(state::party_peek_byte(game, 0), 0u);
    // The dropped write must not create the segment either. The check uses contains because
    // indexing the map would add the entry itself.
    EXPECT_FALSE(game.memory.segments.contains(0x8000));
}

TEST(PeekCString, StopsAtZeroOrAfterAWholeSegment) {
    GroundGame game = make_game();
    const std::uint8_t text[] = {'c', 'a', 'f', 0xE9, 0};
    state::write_bytes(game, kDs, 0xFFFE, text);  // wraps past 0xFFFF
    // The text is read across the wrap, two bytes at the end of the segment and the rest from
    // offset 0. The byte 0xE9 comes out as the two UTF-8 bytes of its Latin-1 character.
    EXPECT_EQ(state::peek_c_string(game, kDs, 0xFFFE), "caf\xC3\xA9");
    // A segment that isn't in the map reads as zero, so the string ends at once.
    EXPECT_EQ(state::peek_c_string(game, 0x1234, 0), "");

    // With no zero byte in the segment, the length limit has to end the loop: reading starts at
    // 0x8000, wraps, and stops after 0x10000 characters.
    game.memory.segments[kSmall] = engine::Bytes(0x10000, 'A');
    EXPECT_EQ(state::peek_c_string(game, kSmall, 0x8000), std::string(0x10000, 'A'));
}

TEST(ReadU32At, PositionsWrapAndBytesPastTheSliceReadZero) {
    const engine::Bytes three = {1, 2, 3};
    // Bytes 2 and 3 are followed by two positions past the end, which count as 0. The full-size
    // slice below shows the other rule, where position 0x10000 wraps to 0.
    EXPECT_EQ(state::read_u32_at(three, 1), 0x00000302u);
    engine::Bytes full(0x10000, 0);
    full[0xFFFF] = 0x11;
    full[0] = 0x22;
    EXPECT_EQ(state::read_u32_at(full, 0xFFFF), 0x00002211u);
}

TEST(Segments, AllocReplacesAndTheMapKeepsAscendingOrder) {
    GroundGame game = sample_game();
    state::alloc_segment(game, 0x8800, 1024);
    state::alloc_segment(game, kSmall, 3);
    // The old bytes AA BB are gone: the new segment is zero throughout and takes nothing over from
    // the one it replaces.
    EXPECT_EQ(game.memory.segments.at(kSmall), engine::Bytes(3, 0));
    std::vector<std::uint16_t> order;
    for (const auto& entry : game.memory.segments) order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::uint16_t>{kSmall, 0x8800, 0x9000}));

    game.memory.segments.erase(0x9000);
    // Without the party segment the accessor gives an empty result instead of failing.
    EXPECT_TRUE(state::segment_9000(game).empty());
}

}  // namespace
