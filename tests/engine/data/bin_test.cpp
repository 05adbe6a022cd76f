/*
 * Pins down the binary decoding layer: a reader that walks borrowed bytes, the error values it
 * returns, and a writer for the same little-endian layout. A read gives either a value or a
 * DecodeError, and a failed read leaves the position where it was, so the numbers in the error can
 * be checked against the reader afterwards. The helpers for lists, whole inputs and fixed-size
 * records are tested on top of that, with read_pair as the sample record parser handed to them.
 */
#include "engine/data/bin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace data_bin_test {

namespace {

using engine::Bytes;
using engine::bin::Bad;
using engine::bin::ByteReader;
using engine::bin::Decoded;
using engine::bin::DecodeError;
using engine::bin::Range;
using engine::bin::Short;
using engine::bin::Value;
namespace bin = engine::bin;

TEST(DecodeError, TextForms) {
    struct Case {
        DecodeError error;
        std::string want;
    };
    const std::vector<Case> cases = {
        {Short{4, 16, 3}, "Short { at: 4, need: 16, have: 3 }"},
        {Short{0, 2, 0}, "Short { at: 0, need: 2, have: 0 }"},
        {Value{"trailing bytes", 3, 0}, R"(Value { what: "trailing bytes", got: 3, want: 0 })"},
        {Value{"container first offset", -7, 12},
         R"(Value { what: "container first offset", got: -7, want: 12 })"},
        {Bad{"EXEPACK overlap"}, R"(Bad("EXEPACK overlap"))"},
        {Bad{"dict: no '@' terminator"}, R"(Bad("dict: no '@' terminator"))"},
        {Bad{"a \"b\" \\ c\n\t\x01"}, R"(Bad("a \"b\" \\ c\n\t\u{1}"))"},
        {Range{"chars count", 256, 8}, R"(Range { what: "chars count", got: 256, bits: 8 })"},
        {Value{"x", INT64_MIN, INT64_MAX},
         R"(Value { what: "x", got: -9223372036854775808, want: 9223372036854775807 })"},
        {Short{UINT64_MAX, 8, 0}, "Short { at: 18446744073709551615, need: 8, have: 0 }"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.to_text(), c.want);
}

TEST(ByteReader, ReadsLittleEndianAndAdvances) {
    const Bytes data = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB,
                        0x89, 0x67, 0x45, 0x23, 0x01, 0xAA, 0xBB, 0xCC, 0xDD};
    ByteReader r(data);
    EXPECT_EQ(bin::read_u8(r), 0x01);
    EXPECT_EQ(bin::read_u16(r), 0x1234);
    EXPECT_EQ(bin::read_u32(r), 0x12345678u);
    EXPECT_EQ(bin::read_u64(r), 0x0123456789ABCDEFull);
    // The widths so far add up to 1 + 2 + 4 + 8 = 15 bytes; the array then takes bytes 15 and 16,
    // and the slice the last two, 17 and 18.
    EXPECT_EQ(r.position(), 15u);
    auto arr = bin::read_array<2>(r);
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, (std::array<std::uint8_t, 2>{0xAA, 0xBB}));
    auto slice = bin::read_slice(r, 2);
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->data(), data.data() + 17);  // borrowed, not copied
    EXPECT_EQ(slice->size(), 2u);
    EXPECT_EQ(r.remaining(), 0u);
    // A read of zero bytes succeeds even at the very end of the input.
    EXPECT_TRUE(bin::read_slice(r, 0));
}

TEST(ByteReader, ShortReadsReportWhereAndKeepPosition) {
    struct Case {
        std::size_t size, skip;
        int width;
        Short want;
    };
    // Width 3 stands for a 3-byte read_array, 5 for a 5-byte read_slice.
    const std::vector<Case> cases = {
        {1, 0, 2, {0, 2, 1}}, {2, 2, 1, {2, 1, 0}}, {3, 1, 4, {1, 4, 2}}, {7, 0, 8, {0, 8, 7}},
        {4, 2, 3, {2, 3, 2}}, {6, 3, 5, {3, 5, 3}}, {0, 0, 8, {0, 8, 0}},
    };
    // For a row, the error must hold the skipped count as its position, the width as its need and
    // size minus skip as what it has: 6 bytes with 3 skipped and a 5-byte read give {3, 5, 3}.
    for (const auto& c : cases) {
        const Bytes data(c.size, 0x5A);
        ByteReader r(data);
        ASSERT_TRUE(bin::read_slice(r, c.skip));
        std::optional<DecodeError> err;
        // The reads return different result types, so a generic lambda reduces them to the one
        // thing compared, the error.
        auto keep = [&](const auto& got) {
            if (!got) err = got.error();
        };
        switch (c.width) {
            case 1:
                keep(bin::read_u8(r));
                break;
            case 2:
                keep(bin::read_u16(r));
                break;
            case 4:
                keep(bin::read_u32(r));
                break;
            case 8:
                keep(bin::read_u64(r));
                break;
            case 3:
                keep(bin::read_array<3>(r));
                break;
            case 5:
                keep(bin::read_slice(r, 5));
                break;
        }
        // Stops here if the read wrongly succeeded, since the next line dereferences the optional.
        ASSERT_TRUE(err) << "width " << c.width;
        EXPECT_EQ(*err, DecodeError(c.want)) << err->to_text();
        EXPECT_EQ(r.position(), c.skip);
    }
}

// Three bytes are too few for a u32 but still serve a u16 and then a u8, which works only because
// the failed reads consume nothing.
TEST(ByteReader, FailedReadLeavesNarrowerReadPossible) {
    const Bytes data = {0x11, 0x22, 0x33};
    ByteReader r(data);
    EXPECT_FALSE(bin::read_u32(r));
    EXPECT_EQ(bin::read_u16(r), 0x2211);
    EXPECT_FALSE(bin::read_u16(r));
    EXPECT_EQ(bin::read_u8(r), 0x33);
}

TEST(Collect, WordsAndDwords) {
    const Bytes data = {1, 0, 2, 0, 3, 0, 0, 0};
    ByteReader r(data);
    EXPECT_EQ(bin::read_words(r, 2), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(bin::read_dwords(r, 1), (std::vector<std::uint32_t>{3}));
    // The input is used up by now, and a count of zero still gives an empty list rather than an
    // error.
    EXPECT_EQ(bin::read_words(r, 0), std::vector<std::uint16_t>{});
}

// The error names the single item that did not fit, not the whole count: of 65535 words two are
// read, and the third needs 2 bytes at position 4 where none are left. The dword case stops the
// same way after one item, with 2 of the 4 bytes present.
TEST(Collect, HugeCountInShortInputFailsAtFirstMissingItem) {
    const Bytes data = {1, 0, 2, 0};
    ByteReader r(data);
    auto words = bin::read_words(r, 65535);
    ASSERT_FALSE(words);
    EXPECT_EQ(words.error(), DecodeError(Short{4, 2, 0}));

    const Bytes six = {1, 0, 0, 0, 2, 0};
    ByteReader r2(six);
    auto dwords = bin::read_dwords(r2, 0xFFFFFFFFu);
    ASSERT_FALSE(dwords);
    EXPECT_EQ(dwords.error(), DecodeError(Short{4, 4, 2}));
}

struct Pair {
    std::uint8_t a;
    std::uint16_t b;
};

// Reads 3 bytes, the u8 directly followed by the u16, whatever padding Pair has in memory. An
// error is passed on unchanged, so its position is that of the field that failed.
Decoded<Pair> read_pair(ByteReader& r) {
    auto a = bin::read_u8(r);
    if (!a) return bin::fail(a.error());
    auto b = bin::read_u16(r);
    if (!b) return bin::fail(b.error());
    return Pair{*a, *b};
}

TEST(ParseExact, AcceptsExactAndRejectsLeftovers) {
    const Bytes exact = {7, 0x34, 0x12};
    auto ok = bin::parse_exact(exact, read_pair);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->b, 0x1234);

    // Three bytes are consumed and three remain, so the leftover count 3 becomes the error's got.
    const Bytes extra = {7, 0x34, 0x12, 9, 9, 9};
    auto err = bin::parse_exact(extra, read_pair);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error(), DecodeError(Value{"trailing bytes", 3, 0}));

    // The first field is read, so the failure is at position 1, where the u16 finds one byte.
    const Bytes cut = {7, 0x34};
    EXPECT_EQ(bin::parse_exact(cut, read_pair).error(), DecodeError(Short{1, 2, 1}));
}

TEST(ReadRecords, EachRecordParsedExactly) {
    // Records of 3 bytes parse whole; a record size of 4 leaves one byte in each record.
    const Bytes data = {1, 2, 0, 3, 4, 0, 5};
    ByteReader r(data);
    auto recs = bin::read_records(r, 2, 3, read_pair);
    ASSERT_TRUE(recs);
    ASSERT_EQ(recs->size(), 2u);
    EXPECT_EQ((*recs)[1].a, 3);
    EXPECT_EQ((*recs)[1].b, 4);
    // The seventh byte stays unread: the exactness rule applies inside a record, not to the input
    // around the records.
    EXPECT_EQ(r.position(), 6u);

    ByteReader wide(data);
    EXPECT_EQ(bin::read_records(wide, 1, 4, read_pair).error(),
              DecodeError(Value{"trailing bytes", 1, 0}));

    // Two records fit in 7 bytes; the third would start at 6 with one byte left, so the count of
    // 1000 is never reached.
    ByteReader cut(data);
    EXPECT_EQ(bin::read_records(cut, 1000, 3, read_pair).error(), DecodeError(Short{6, 3, 1}));
}

TEST(ByteWriter, WritesFileLayoutThatTheReaderReadsBack) {
    bin::ByteWriter w;
    const Bytes raw = {0xDE, 0xAD};
    w.put_u8(0x9A).put_u16(0xBEEF).put_u32(0x01020304).put_u64(0x1122334455667788ull);
    // The string is written as its two characters with no terminator, and the fill count comes
    // before the fill value.
    w.put_bytes(raw).put_bytes(std::string_view("MZ")).put_fill(2, 0xFF);
    const Bytes out = std::move(w).take();
    EXPECT_EQ(out, (Bytes{0x9A, 0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55,
                          0x44, 0x33, 0x22, 0x11, 0xDE, 0xAD, 'M',  'Z',  0xFF, 0xFF}));
}

TEST(ByteWriter, CountMustFitItsField) {
    EXPECT_TRUE(bin::check_fits("chars count", 255, 8));
    EXPECT_EQ(bin::check_fits("chars count", 256, 8).error(),
              DecodeError(Range{"chars count", 256, 8}));
    // The ends of the width range: 64 bits must take the largest u64, and a field of 0 bits cannot
    // hold even 1.
    EXPECT_TRUE(bin::check_fits("n", UINT64_MAX, 64));
    EXPECT_FALSE(bin::check_fits("n", 1, 0));
}

}  // namespace

}  // namespace data_bin_test
