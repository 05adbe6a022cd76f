/*
 * Checks two binary decoders, one for item records and one for counted tables, against buffers
 * built by the test kit or written out by hand. Successful reads are compared field by field.
 * Failed reads are compared by the exact error text, so the offsets and sizes in those messages
 * are part of the tested behaviour.
 */
#include "engine/data/items.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/records.h"

namespace {

namespace bin = engine::bin;
using engine::Bytes;

TEST(ItemFile, RecordsFieldByField) {
    auto none = bin::read_item_file(kit::item_table(0));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    auto items = bin::read_item_file(kit::item_table(2));
    ASSERT_TRUE(items) << items.error().to_text();
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].value29, 0x1000);  // bytes 29 and 30 of the record
    EXPECT_EQ((*items)[1].value29, 0x1001);
    // Index 28 is the byte just before value29, and bytes37[8] below is byte 45, the last one of a
    // 46-byte record.
    EXPECT_EQ((*items)[1].head[28], 2);
    EXPECT_EQ((*items)[1].value31, 0x0202);
    EXPECT_EQ((*items)[1].value33, 0x02020202u);
    EXPECT_EQ((*items)[1].bytes37[8], 2);
}

TEST(ItemFile, LengthMustMatchTheCount) {
    struct Case {
        Bytes file;
        std::string text;
    };
    Bytes long_one = kit::item_table(1);
    long_one.push_back(0);
    Bytes short_one = kit::item_table(1);
    short_one.pop_back();
    // The wanted size is 2 + 46 * count, so one record gives 48 and a count of 0xFFFF gives 2 +
    // 65535 * 46 = 3014612. That last file has nothing behind its count, yet the error names the
    // size, so the size is compared before a record is read.
    const std::vector<Case> cases = {
        {Bytes{0}, "Short { at: 0, need: 2, have: 1 }"},
        {Bytes{0, 0, 0}, "Value { what: \"itm file size\", got: 3, want: 2 }"},
        {long_one, "Value { what: \"itm file size\", got: 49, want: 48 }"},
        {short_one, "Value { what: \"itm file size\", got: 47, want: 48 }"},
        {Bytes{0xFF, 0xFF}, "Value { what: \"itm file size\", got: 2, want: 3014612 }"},
    };
    for (const auto& c : cases) {
        auto items = bin::read_item_file(c.file);
        ASSERT_FALSE(items) << c.text;
        EXPECT_EQ(items.error().to_text(), c.text);
    }
}

TEST(CountedTable, ValueAndSixByteRecords) {
    // A count byte comes first, then the value with its low byte first: 0x34, 0x12 reads as
    // 0x1234.
    auto empty = bin::read_counted_table(Bytes{0x00, 0x34, 0x12});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->value, 0x1234);
    EXPECT_TRUE(empty->records.empty());

    auto two = bin::read_counted_table(kit::stp_file(7, {{1, 2, 3, 4, 5, 6}, {9, 9, 9, 9, 9, 8}}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->value, 7);
    ASSERT_EQ(two->records.size(), 2u);
    EXPECT_EQ(two->records[1][5], 8);
}

TEST(CountedTable, ErrorTexts) {
    Bytes cut = kit::stp_file(0, {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}});
    cut.pop_back();
    Bytes extra = kit::stp_file(0, {{1, 1, 1, 1, 1, 1}});
    extra.push_back(0);
    // The three header bytes are read one at a time, so a one-byte file fails at 1 and a two-byte
    // file at 2. `cut` has 3 + 12 - 1 = 14 bytes, which leaves 5 for the record starting at 9.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {Bytes{}, "Short { at: 0, need: 1, have: 0 }"},
        {Bytes{1}, "Short { at: 1, need: 1, have: 0 }"},
        {Bytes{1, 0}, "Short { at: 2, need: 1, have: 0 }"},
        {cut, "Short { at: 9, need: 6, have: 5 }"},
        {extra, "Value { what: \"trailing bytes\", got: 1, want: 0 }"},
    };
    for (const auto& [file, text] : cases) {
        auto table = bin::read_counted_table(file);
        ASSERT_FALSE(table) << text;
        EXPECT_EQ(table.error().to_text(), text);
    }
}

}  // namespace
