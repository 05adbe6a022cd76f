/*
 * Checks that a character record survives decoding and encoding byte for byte, and that a roster
 * is a count byte followed by such records. The kit builds the raw bytes independently of the code
 * under test, so its output serves both as input to the decoder and as the expected output of the
 * encoder.
 */
#include "engine/data/chars.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/records.h"

namespace {

namespace bin = engine::bin;
namespace chars = engine::chars;
using engine::Bytes;

TEST(CharRecord, DecodesEveryFieldInPlaceAndWritesItBack) {
    // Past the name, byte i holds 0x10 + i modulo 256, so a field's value tells which offset it
    // was read from: value20 starts with 0x24, which is 0x10 + 20.
    Bytes raw = kit::char_record("Zed", 0x10);
    kit::poke_u16(raw, 204, 0xBEEF);  // the first item slot
    kit::poke_u16(raw, 240, 0x1234);  // the last item slot
    auto rec = bin::parse_exact(raw, chars::read_record);
    ASSERT_TRUE(rec) << rec.error().to_text();

    EXPECT_EQ(rec->name_group[0], 'Z');
    EXPECT_EQ(rec->name_group[3], 0);
    EXPECT_EQ(rec->name_group[19], 0x10 + 19);  // bytes after the name's zero are kept
    EXPECT_EQ(rec->value20, 0x27262524u);
    EXPECT_EQ(rec->value24, 0x2928);
    EXPECT_EQ(rec->value30, 0x2F2E);
    EXPECT_EQ(rec->bytes32[9], 0x10 + 41);
    EXPECT_EQ(rec->value113, 0x8887868584838281u);
    EXPECT_EQ(rec->item_slots[0], 0xBEEF);
    // Slots are two bytes wide, so slot 18 lies at 204 + 18 * 2 = 240, right before the words at
    // 242.
    EXPECT_EQ(rec->item_slots[18], 0x1234);
    EXPECT_EQ(rec->words242[4], 0x0B0A);  // bytes 250 and 251: 0x10 + i wrapped

    Bytes back;
    chars::write_record(*rec, back);
    // Comparing the whole record also covers the fields not checked one by one above.
    EXPECT_EQ(back, raw);
}

TEST(CharRecord, ShortRecordsFailAtTheGroupThatDoesNotFit) {
    struct Case {
        std::size_t length;
        std::string text;
    };
    // The need shows how much is read at once: 6 bytes together at 20, but item slots word by
    // word, so 207 bytes fail at the second slot, 206.
    const std::vector<Case> cases = {
        {255, "Short { at: 252, need: 4, have: 3 }"},
        {23, "Short { at: 20, need: 6, have: 3 }"},
        {35, "Short { at: 35, need: 1, have: 0 }"},  // the ten bytes are read one at a time
        {207, "Short { at: 206, need: 2, have: 1 }"},
    };
    const Bytes raw = kit::char_record("Ann");
    for (const auto& c : cases) {
        bin::ByteReader r(engine::ByteView(raw).first(c.length));
        auto rec = chars::read_record(r);
        ASSERT_FALSE(rec) << c.length;
        EXPECT_EQ(rec.error().to_text(), c.text);
    }
}

TEST(RosterFile, CountByteThenRecords) {
    auto none = chars::write_file({});
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, Bytes{0});

    const std::vector<Bytes> raws = {kit::char_record("Ann", 3), kit::char_record("Bo", 90)};
    std::vector<chars::Record> recs;
    for (const auto& raw : raws) recs.push_back(*bin::parse_exact(raw, chars::read_record));
    auto two = chars::write_file(recs);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, kit::roster_file(raws));

    // The count is one byte, so 256 records must be refused and 255, the largest count that fits,
    // accepted.
    std::vector<chars::Record> many(256);
    auto over = chars::write_file(many);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_text(), "Range { what: \"chars count\", got: 256, bits: 8 }");
    EXPECT_TRUE(chars::write_file(std::span(many).first(255)));
}

}  // namespace
