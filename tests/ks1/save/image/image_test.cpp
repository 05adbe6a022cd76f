/*
 * Exercises the primitives beneath the image sections: Writer, which appends numbers and counted
 * collections, and Cursor, which reads them back. A failed read does not throw; the cursor
 * remembers its first error, and a test reads on and then asks ok() or error(). Malformed inputs
 * are built with counted(), whose count need not match the body. The limit tests supply enough
 * bytes for the claimed count, so that the limit itself is what fails.
 */
#include "ks1/save/image/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ks1::image;

Bytes counted(std::uint32_t n, std::vector<std::uint8_t> body) {
    Writer w;
    w.u32(n);
    // raw() adds no count of its own, so n is the count the reader sees, true or not.
    w.raw(body);
    return w.take();
}

std::string error_of(const Cursor& c) {
    return c.ok() ? std::string("no error") : c.error();
}

TEST(PlayImage, EmptyCollectionsAreFourZeroBytes) {
    Writer w;
    w.bytes({});
    w.str("");
    w.list(std::vector<int>{}, [](Writer&, int) {});
    w.map(
        std::map<int, int>{}, [](Writer&, int) {}, [](Writer&, int) {});
    // Four collections of four bytes each, with no element behind them.
    EXPECT_EQ(w.view(), Bytes(16, 0));
}

TEST(PlayImage, IntegersAreLittleEndianAndSignedKeepTheirBits) {
    Writer w;
    w.u16(0x1234);
    w.u32(0x89ABCDEF);
    w.u64(0x0102030405060708);
    w.i16(-2);
    w.unit({ks1::round::Unit::Kind::Npc, 5});
    // -2 becomes 0xFE 0xFF, and a unit is two bytes, its kind (1 for Npc) and its index.
    EXPECT_EQ(w.view(), (Bytes{0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE,
                               0xFF, 1, 5}));
    // The cursor reads from the writer's buffer, so w has to outlive it.
    Cursor c(w.view());
    EXPECT_EQ(c.u16(), 0x1234);
    EXPECT_EQ(c.u32(), 0x89ABCDEFu);
    EXPECT_EQ(c.u64(), 0x0102030405060708u);
    EXPECT_EQ(c.i16(), -2);
    EXPECT_EQ(c.unit(), (ks1::round::Unit{ks1::round::Unit::Kind::Npc, 5}));
    EXPECT_TRUE(c.ok());
    EXPECT_EQ(c.left(), 0u);
}

// One read on a crafted input and the text it must fail with ("" when it must pass).
struct Case {
    const char* name;
    Bytes input;
    // A plain function pointer. What is read can be dropped, because the outcome stays in the
    // cursor.
    void (*read)(Cursor&);
    std::string want;
};

void read_bytes_list(Cursor& c) {
    c.read_vec_bytes();
}
void read_text(Cursor& c) {
    c.read_string();
}
void read_u32s(Cursor& c) {
    c.u32_list();
}
void read_opt_u8(Cursor& c) {
    read_opt(c, [](Cursor& c) { return c.u8(); });
}
void read_u8_map(Cursor& c) {
    read_map(
        c, [](Cursor& c) { return c.u8(); }, [](Cursor& c) { return c.u8(); });
}
void read_one_unit(Cursor& c) {
    c.unit();
}

TEST(PlayImage, CountsTagsAndTexts) {
    // A count is first compared with the bytes left, not with the size of its elements. Three
    // bytes behind a count of 4 give kInvalidCollection, but eight bytes pass for a count of 3,
    // and only the third u32 then runs out with kTruncated. Maps follow the same rule with
    // kInvalidMap: a count of 3 fails over two bytes, while a count of 1 over one byte gets as far
    // as the missing value.
    const Case cases[] = {
        {"bytes filling the rest", counted(3, {1, 2, 3}), read_bytes_list, ""},
        {"bytes one past the rest", counted(4, {1, 2, 3}), read_bytes_list,
         std::string(kInvalidCollection)},
        {"count cut short", {3, 0, 0}, read_bytes_list, std::string(kTruncated)},
        {"wide list passes the byte test", counted(3, {1, 0, 0, 0, 2, 0, 0, 0}), read_u32s,
         std::string(kTruncated)},
        {"option tag 2", {2, 9}, read_opt_u8, std::string(kInvalidBoolean)},
        {"option present", {1, 9}, read_opt_u8, ""},
        {"option cut short", {1}, read_opt_u8, std::string(kTruncated)},
        {"not UTF-8", counted(2, {0xC3, 0x28}), read_text, std::string(kInvalidUtf8)},
        {"overlong", counted(2, {0xC0, 0x80}), read_text, std::string(kInvalidUtf8)},
        {"surrogate", counted(3, {0xED, 0xA0, 0x80}), read_text, std::string(kInvalidUtf8)},
        {"above U+10FFFF", counted(4, {0xF4, 0x90, 0x80, 0x80}), read_text,
         std::string(kInvalidUtf8)},
        {"cut sequence", counted(2, {0xE2, 0x82}), read_text, std::string(kInvalidUtf8)},
        {"four-byte character", counted(4, {0xF0, 0x9F, 0x98, 0x80}), read_text, ""},
        // The first and last of each range are read; the bytes beside them are not.
        {"lowest two-byte lead", counted(2, {0xC2, 0x80}), read_text, ""},
        {"overlong two-byte lead", counted(2, {0xC1, 0xBF}), read_text, std::string(kInvalidUtf8)},
        {"highest two-byte lead", counted(2, {0xDF, 0xBF}), read_text, ""},
        {"lowest three-byte", counted(3, {0xE0, 0xA0, 0x80}), read_text, ""},
        {"overlong three-byte", counted(3, {0xE0, 0x9F, 0xBF}), read_text,
         std::string(kInvalidUtf8)},
        {"below the surrogates", counted(3, {0xED, 0x9F, 0xBF}), read_text, ""},
        {"highest three-byte", counted(3, {0xEF, 0xBF, 0xBF}), read_text, ""},
        {"lowest four-byte", counted(4, {0xF0, 0x90, 0x80, 0x80}), read_text, ""},
        {"overlong four-byte", counted(4, {0xF0, 0x8F, 0xBF, 0xBF}), read_text,
         std::string(kInvalidUtf8)},
        {"U+10FFFF", counted(4, {0xF4, 0x8F, 0xBF, 0xBF}), read_text, ""},
        {"lead above 0xF4", counted(4, {0xF5, 0x80, 0x80, 0x80}), read_text,
         std::string(kInvalidUtf8)},
        {"bad third byte", counted(3, {0xE2, 0x82, 0x41}), read_text, std::string(kInvalidUtf8)},
        {"map count above the rest", counted(3, {1, 1}), read_u8_map, std::string(kInvalidMap)},
        {"map value cut short", counted(1, {1}), read_u8_map, std::string(kTruncated)},
        {"repeated key", counted(2, {4, 1, 4, 2}), read_u8_map, std::string(kDuplicateKey)},
        {"unit kind 2", {2, 0}, read_one_unit, std::string(kInvalidUnit)},
        {"unit cut short", {1}, read_one_unit, std::string(kTruncated)},
    };
    for (const Case& t : cases) {
        Cursor c(t.input);
        t.read(c);
        // Success is turned into an empty text, so one comparison covers both kinds of case.
        EXPECT_EQ(c.ok() ? "" : c.error(), t.want) << t.name;
    }
}

TEST(PlayImage, MapKeysInAnyOrderGiveTheOrderedMap) {
    const auto read = [](const Bytes& b) {
        Cursor c(b);
        auto m = read_map(
            c, [](Cursor& c) { return c.u8(); }, [](Cursor& c) { return c.u8(); });
        EXPECT_TRUE(c.ok()) << error_of(c);
        return m;
    };
    // Keys and values alternate: 9 to 1, 5 to 2, 1 to 3.
    const auto descending = read(counted(3, {9, 1, 5, 2, 1, 3}));
    EXPECT_EQ(descending, (std::map<std::uint8_t, std::uint8_t>{{1, 3}, {5, 2}, {9, 1}}));
    EXPECT_EQ(read(counted(3, {1, 3, 5, 2, 9, 1})), descending);
}

TEST(PlayImage, MapLimitIs65536Entries) {
    const auto input = [](std::uint32_t n) {
        Writer w;
        w.u32(n);
        // With n = 0x10000 the keys run through each u16 value once, so none repeats. An entry
        // takes 3 bytes.
        for (std::uint32_t k = 0; k < n; ++k) {
            w.u16(static_cast<std::uint16_t>(k));
            w.u8(0);
        }
        return w.take();
    };
    const auto read = [](Cursor& c) {
        return read_map(
            c, [](Cursor& c) { return c.u16(); }, [](Cursor& c) { return c.u8(); });
    };
    const Bytes full = input(0x10000);
    Cursor ok(full);
    EXPECT_EQ(read(ok).size(), 0x10000u);
    EXPECT_TRUE(ok.ok()) << error_of(ok);

    Bytes over = full;
    over[0] = 1;  // count 65,537, with more than enough bytes behind it
    over[2] = 1;
    // The 65,537 entries need 196,611 bytes and 196,624 are there. An added entry would repeat key
    // 0, so getting kInvalidMap rather than kDuplicateKey shows that the count is refused first.
    over.insert(over.end(), 16, 0);
    Cursor bad(over);
    EXPECT_TRUE(read(bad).empty());
    EXPECT_EQ(error_of(bad), kInvalidMap);
}

TEST(PlayImage, CollectionLimitIs0x1000000) {
    Bytes big = counted(kMaxCollection, {});
    // One byte more than the count asks for: the first read leaves it over, and the raised count
    // below needs it. The letters are valid UTF-8, so the text check cannot interfere.
    big.resize(big.size() + kMaxCollection + 1, 'a');
    Cursor ok(big);
    EXPECT_EQ(ok.read_string().size(), kMaxCollection);
    EXPECT_TRUE(ok.ok()) << error_of(ok);

    big[0] = 1;  // count 0x1000001, exactly the bytes left
    Cursor bad(big);
    EXPECT_TRUE(bad.read_string().empty());
    EXPECT_EQ(error_of(bad), kInvalidCollection);
}

TEST(PlayImage, FirstFailureIsKept) {
    const Bytes input{2, 7};
    Cursor c(input);
    // The 2 is no boolean and puts the cursor into its failed state.
    c.boolean();
    // The result is 0 although the next byte is 7.
    EXPECT_EQ(c.u8(), 0);  // consumes nothing after a failure
    // A later error does not replace the one already stored.
    c.fail(kInvalidEnum);
    EXPECT_EQ(error_of(c), kInvalidBoolean);
}

}  // namespace
