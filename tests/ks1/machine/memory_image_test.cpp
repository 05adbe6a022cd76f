#include "ks1/machine/memory_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kit/ground.h"

namespace {

using ks1::state::data_segment_from_exe;

std::uint16_t word(const ks1::Ds& ds, std::size_t at) {
    return static_cast<std::uint16_t>(ds[at] | ds[at + 1] << 8);
}

TEST(DataSegmentFromExe, CutsTheSegmentAndRelocatesWordsInsideIt) {
    kit::DsImage image;
    image.word(0x0000, 0x0001).word(0x0010, 0xF123).word(0x0020, 0x0042).word(0xFFFE, 0x0002);
    const std::vector<kit::Relocation> relocations = {
        {0x0620, 0x2000},  // linear 0x20620: the first word of the segment
        {0x0010, 0x2062},  // linear 0x20630, written as the segment itself
        {0x061E, 0x3000},  // linear 0x3061E: the last whole word
        {0x061F, 0x2000},  // one byte before the segment: skipped
        {0x061F, 0x3000},  // the segment's last byte: the word would straddle its end
        {0x0000, 0x0000},  // in the code, outside the segment
    };
    const auto ds = data_segment_from_exe(kit::t_dat(image.image(), relocations));
    ASSERT_TRUE(ds.has_value());
    EXPECT_EQ(word(*ds, 0x0000), 0x1001);
    EXPECT_EQ(word(*ds, 0x0010), 0x0123);  // wraps at 16 bits
    EXPECT_EQ(word(*ds, 0x0020), 0x0042);
    EXPECT_EQ(word(*ds, 0xFFFE), 0x1002);
}

TEST(DataSegmentFromExe, ShortSegmentIsZeroFilled) {
    engine::Bytes hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<std::uint8_t>(i + 1);
    const auto ds = data_segment_from_exe(kit::t_dat(hundred));
    ASSERT_TRUE(ds.has_value());
    EXPECT_TRUE(std::equal(hundred.begin(), hundred.end(), ds->begin()));
    EXPECT_TRUE(std::all_of(ds->begin() + 100, ds->end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(DataSegmentFromExe, LongProgramIsCut) {
    engine::Bytes longer(0x10000 + 32, 0x5A);
    const auto ds = data_segment_from_exe(kit::t_dat(longer));
    ASSERT_TRUE(ds.has_value());
    EXPECT_EQ((*ds)[0xFFFF], 0x5A);
}

TEST(DataSegmentFromExe, NoneWithoutASegmentOrAProgram) {
    EXPECT_EQ(data_segment_from_exe(kit::t_dat({})), std::nullopt);
    kit::MzExe plain;
    plain.image = engine::Bytes(64, 1);
    const engine::Bytes not_packed = kit::build_mz(plain);
    EXPECT_EQ(data_segment_from_exe(not_packed), std::nullopt);
    EXPECT_EQ(data_segment_from_exe({}), std::nullopt);
}

TEST(MakeDs, BringsAnyLengthToExactlyOneSegment) {
    const engine::Bytes three = {1, 2, 3};
    const ks1::Ds ds = ks1::state::make_ds(three);
    EXPECT_EQ(ds[2], 3);
    EXPECT_EQ(ds[3], 0);
    const engine::Bytes longer(0x10001, 9);
    EXPECT_EQ(ks1::state::make_ds(longer)[0xFFFF], 9);
    // An empty view (null data) gives a zeroed segment, with no undefined copy.
    const ks1::Ds empty = ks1::state::make_ds({});
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
