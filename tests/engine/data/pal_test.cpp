/*
 * Checks the palette helpers: the default colour table, the extraction of sixteen EGA register
 * values, and the parser that turns decimal text into bytes. The parser's output can be passed
 * straight to the register helper, and one test does so. Parse failures are compared as error
 * values, with separate messages for a bad value, an empty file and non-ASCII input.
 */
#include "engine/data/pal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::pal::default_dac;

TEST(PalDefaultDac, EgaColoursRepeatOverTheFirst64Entries) {
    const auto dac = default_dac();
    // Each colour is three consecutive bytes, so entry c starts at 3 * c. Widening to int makes a
    // failed comparison print as numbers.
    auto entry = [&](unsigned c) {
        return std::vector<int>{dac[3 * c], dac[3 * c + 1], dac[3 * c + 2]};
    };
    EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::vector<int>{0, 0, 42}));
    EXPECT_EQ(entry(6), (std::vector<int>{42, 21, 0}));  // brown, not dark yellow
    EXPECT_EQ(entry(7), (std::vector<int>{42, 42, 42}));
    EXPECT_EQ(entry(0x16), (std::vector<int>{63, 63, 21}));
    EXPECT_EQ(entry(0x17), (std::vector<int>{63, 63, 63}));
    // Bits 3 and 5 do not affect the colour: 0x0E, 0x26 and 0x2E are 6 with one or both of them
    // set. In the same way 0x3F without them is 0x17.
    for (unsigned c : {0x0Eu, 0x26u, 0x2Eu}) EXPECT_EQ(entry(c), entry(6)) << c;
    EXPECT_EQ(entry(0x08), entry(0));
    EXPECT_EQ(entry(0x28), entry(0));
    EXPECT_EQ(entry(0x3F), entry(0x17));
    for (unsigned c = 64; c < 256; ++c) EXPECT_EQ(entry(c), entry(0)) << c;
}

TEST(PalEgaRegisters, FirstSixteenBytesMaskedToSixBits) {
    std::vector<std::uint8_t> bytes(40);
    // The cast keeps the low eight bits once i * 9 passes 255. Entry 7 is 63, the largest value
    // the mask leaves alone, and entry 8 is 72, which becomes 8.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 9);
    bytes[3] = 0x45;
    bytes[15] = 0xFF;
    const auto regs = engine::pal::ega_registers(bytes);
    ASSERT_TRUE(regs.has_value());
    EXPECT_EQ((*regs)[3], 0x05);
    EXPECT_EQ((*regs)[15], 0x3F);
    EXPECT_EQ((*regs)[7], 63 & 0x3F);
    EXPECT_EQ((*regs)[8], 72 & 0x3F);

    // Sixteen bytes are the minimum; longer input is accepted and its remainder ignored, but
    // fifteen bytes give no result.
    EXPECT_TRUE(engine::pal::ega_registers(std::span(bytes).first(16)).has_value());
    EXPECT_FALSE(engine::pal::ega_registers(std::span(bytes).first(15)).has_value());
}

}  // namespace

namespace {

using engine::bin::Bad;
using engine::bin::DecodeError;

engine::bin::Decoded<engine::Bytes> parse_text(std::string_view text) {
    return engine::pal::parse(
        engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(PalParse, DecimalTokensBetweenWhitespaceRuns) {
    struct Case {
        std::string_view text;
        engine::Bytes want;
    };
    // A single leading '+' and any number of leading zeros are accepted, so the limit of 255
    // applies to the value and not to the digit count.
    const Case cases[] = {
        {"0 1 2", {0, 1, 2}},
        {"0 1 2\n\r", {0, 1, 2}},
        {" \t\f+7\r\n007  255\n", {7, 7, 255}},
        {"000000000000000000042", {42}},
    };
    for (const auto& c : cases) {
        auto got = parse_text(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += std::to_string(i * 6) + "\n";
    auto got = parse_text(forty);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(got->size(), 40u);
    EXPECT_EQ((*got)[39], 234);
    // Entry 15 was written as 15 * 6 = 90, which the six-bit mask turns into 26.
    EXPECT_EQ(engine::pal::ega_registers(*got)->at(15), 90 & 0x3F);
}

TEST(PalParse, RejectsBadTokensEmptyFilesAndNonAscii) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // A vertical tab is not a separator here, and a sign needs a digit right after it. "-1 \x80"
    // has both a bad value and a bad byte, and the byte wins, so the ASCII check covers the text
    // before tokens are judged.
    const Case cases[] = {
        {"256", "pal: value"},
        {"-1", "pal: value"},
        {"1 + 2", "pal: value"},
        {"1\v2", "pal: value"},
        {"12a", "pal: value"},
        {"++1", "pal: value"},
        {"", "pal: empty"},
        {" \r\n\t\f ", "pal: empty"},
        {"1 2 \xA0", "pal: not ascii"},
        {"-1 \x80", "pal: not ascii"},
    };
    for (const auto& c : cases) {
        auto got = parse_text(c.text);
        ASSERT_FALSE(got.has_value()) << c.text;
        EXPECT_EQ(got.error(), DecodeError(Bad{c.error})) << c.text;
    }
}

}  // namespace
