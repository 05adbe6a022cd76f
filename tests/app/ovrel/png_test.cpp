#include "app/ovrel/png.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/x11.h"

namespace {

using app::png::encode_rgb;

std::uint32_t be32(const engine::Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The stored blocks of the IDAT stream: header byte and LEN of each, walked from the zlib header.
struct Block {
    std::uint8_t header;
    std::uint16_t len;
};
std::vector<Block> blocks_of(const engine::Bytes& png) {
    const std::size_t idat = 8 + 25;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    std::size_t at = idat + 8 + 2;
    std::vector<Block> out;
    while (true) {
        const Block b{png[at], static_cast<std::uint16_t>(png[at + 1] | (png[at + 2] << 8))};
        const auto nlen = static_cast<std::uint16_t>(png[at + 3] | (png[at + 4] << 8));
        EXPECT_EQ(nlen, static_cast<std::uint16_t>(~b.len));
        out.push_back(b);
        at += 5 + b.len;
        if (b.header == 1) break;
    }
    return out;
}

TEST(Png, OnePixelPicture) {
    const auto png = encode_rgb(1, 1, std::vector<std::uint32_t>{0xFF8040});
    ASSERT_TRUE(png);
    const engine::Bytes& b = *png;
    const engine::Bytes signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(engine::Bytes(b.begin(), b.begin() + 8), signature);
    EXPECT_EQ(be32(b, 8), 13u);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
    EXPECT_EQ(be32(b, 16), 1u);
    EXPECT_EQ(be32(b, 20), 1u);
    EXPECT_EQ(engine::Bytes(b.begin() + 24, b.begin() + 29), (engine::Bytes{8, 2, 0, 0, 0}));
    // IDAT: 78 01, one final stored block of 4 bytes, the raw data, Adler-32 of it.
    const std::size_t idat = 33;
    EXPECT_EQ(be32(b, idat), 2u + 5 + 4 + 4);
    const engine::Bytes zlib(b.begin() + idat + 8, b.begin() + idat + 8 + 15);
    const std::uint8_t raw[] = {0x00, 0xFF, 0x80, 0x40};
    // Adler-32 by hand: a = 1 + 0 + 255 + 128 + 64 = 448; b = 1 + 256 + 384 + 448 = 1089.
    EXPECT_EQ(zlib, (engine::Bytes{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x80, 0x40,
                                   0x04, 0x41, 0x01, 0xC0}));
    EXPECT_EQ(app::png::adler32(raw), (1089u << 16) | 448u);
    // IEND with the well-known CRC of its type.
    EXPECT_EQ(b.size(), 8u + 25 + 12 + 15 + 12);
    EXPECT_EQ(be32(b, b.size() - 4), 0xAE426082u);
    EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "IEND");
}

TEST(Png, StoredBlocksAtTheBlockSize) {
    struct Case {
        std::uint32_t w, h;
        std::vector<std::uint16_t> lens;
        std::size_t size;
    };
    const Case cases[] = {
        {320, 200, {65535, 65535, 61130}, 192278},
        {28, 771, {65535}, 8 + 25 + 12 + 2 + 5 + 65535 + 4 + 12},  // raw data of exactly 65,535
        {5, 4096, {65535, 1}, 8 + 25 + 12 + 2 + 10 + 65536 + 4 + 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto png = encode_rgb(c.w, c.h, std::vector<std::uint32_t>(c.w * c.h, 0x123456));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->size(), c.size);
        const auto blocks = blocks_of(*png);
        ASSERT_EQ(blocks.size(), c.lens.size());
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_EQ(blocks[k].len, c.lens[k]);
            EXPECT_EQ(blocks[k].header, k + 1 == blocks.size() ? 1 : 0);
        }
    }
}

TEST(Png, LimitsAndIgnoredTopByte) {
    EXPECT_TRUE(encode_rgb(8192, 1, std::vector<std::uint32_t>(8192)));
    for (const auto& [w, h, n] : {std::tuple{8193u, 1u, 8193u},
                                  {1u, 0u, 0u},
                                  {3u, 3u, 8u},
                                  {0u, 5u, 0u},
                                  {2u, 8193u, 16386u}}) {
        const auto r = encode_rgb(w, h, std::vector<std::uint32_t>(n));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "PNG: invalid RGB dimensions");
    }
    EXPECT_EQ(encode_rgb(2, 1, std::vector<std::uint32_t>{0xFF112233, 0x7F445566}),
              encode_rgb(2, 1, std::vector<std::uint32_t>{0x00112233, 0x00445566}));
}

// libpng checks the CRCs and the Adler-32 and gives back every colour.
TEST(Png, StandardReaderDecodesTheColours) {
    const std::uint32_t w = 300, h = 250;  // raw data over two blocks
    std::vector<std::uint32_t> pixels(w * h);
    for (std::uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = (i * 2654435761u) & 0xFFFFFF;
    const auto png = encode_rgb(w, h, pixels);
    ASSERT_TRUE(png);
    const kit::Picture back = kit::read_png(*png);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.pixels, pixels);
}

}  // namespace
