#include "engine/data/pal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::pal::default_dac;

TEST(PalDefaultDac, EgaColoursRepeatOverTheFirst64Entries) {
    const auto dac = default_dac();
    auto entry = [&](unsigned c) {
        return std::vector<int>{dac[3 * c], dac[3 * c + 1], dac[3 * c + 2]};
    };
    EXPECT_EQ(entry(0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(entry(1), (std::vector<int>{0, 0, 42}));
    EXPECT_EQ(entry(6), (std::vector<int>{42, 21, 0}));  // brown, not dark yellow
    EXPECT_EQ(entry(7), (std::vector<int>{42, 42, 42}));
    EXPECT_EQ(entry(0x16), (std::vector<int>{63, 63, 21}));
    EXPECT_EQ(entry(0x17), (std::vector<int>{63, 63, 63}));
    for (unsigned c : {0x0Eu, 0x26u, 0x2Eu}) EXPECT_EQ(entry(c), entry(6)) << c;
    EXPECT_EQ(entry(0x08), entry(0));
    EXPECT_EQ(entry(0x28), entry(0));
    EXPECT_EQ(entry(0x3F), entry(0x17));
    for (unsigned c = 64; c < 256; ++c) EXPECT_EQ(entry(c), entry(0)) << c;
}

TEST(PalEgaRegisters, FirstSixteenBytesMaskedToSixBits) {
    std::vector<std::uint8_t> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 9);
    bytes[3] = 0x45;
    bytes[15] = 0xFF;
    const auto regs = engine::pal::ega_registers(bytes);
    ASSERT_TRUE(regs.has_value());
    EXPECT_EQ((*regs)[3], 0x05);
    EXPECT_EQ((*regs)[15], 0x3F);
    EXPECT_EQ((*regs)[7], 63 & 0x3F);
    EXPECT_EQ((*regs)[8], 72 & 0x3F);

    EXPECT_TRUE(engine::pal::ega_registers(std::span(bytes).first(16)).has_value());
    EXPECT_FALSE(engine::pal::ega_registers(std::span(bytes).first(15)).has_value());
}

}  // namespace
