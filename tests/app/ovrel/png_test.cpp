/*
 * Checks the PNG encoder and its checksums against answers reached in other ways: bytes worked out
 * by hand, a slow and simple model of the whole file, and a picture read back by libpng. The model
 * functions build up from checksums to chunks to the complete file, while be32 and blocks_of take
 * the encoder's own output apart. Those two rely on fixed offsets, which hold because an 8-byte
 * signature and a 25-byte IHDR chunk come before IDAT. Pseudo-random pixels come from fixed seeds,
 * so a failure repeats.
 */
#include "app/ovrel/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/kit/x11.h"

namespace {

using app::png::encode_rgb;

// Reads four bytes, most significant first, with no bounds check: at + 3 must lie inside b. The
// casts come before the shifts so that a high byte is not shifted into the sign bit of an int.
std::uint32_t be32(const engine::Bytes& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The stored blocks of the IDAT stream: header byte and LEN of each, walked from the zlib header.
struct Block {
    std::uint8_t header;
    std::uint16_t len;
};
// Offset 33 is the IDAT chunk's length field, its type follows at 37 and its data at 41; two more
// bytes skip the zlib header to reach the first block.
std::vector<Block> blocks_of(const engine::Bytes& png) {
    const std::size_t idat = 8 + 25;
    EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
    std::size_t at = idat + 8 + 2;
    std::vector<Block> out;
    while (true) {
        // Deflate stores LEN low byte first, unlike the big-endian numbers of the PNG chunks
        // around it.
        const Block b{png[at], static_cast<std::uint16_t>(png[at + 1] | (png[at + 2] << 8))};
        const auto nlen = static_cast<std::uint16_t>(png[at + 3] | (png[at + 4] << 8));
        // NLEN is the complement of LEN. ~ works on a promoted int, so the cast is needed to bring
        // it back to 16 bits before comparing.
        EXPECT_EQ(nlen, static_cast<std::uint16_t>(~b.len));
        out.push_back(b);
        // Five bytes of block header (one flag byte, LEN, NLEN), then the data itself.
        at += 5 + b.len;
        if (b.header == 1) break;
    }
    return out;
}

// An independent model of the file: bit-by-bit CRC-32, byte-by-byte Adler-32, the raw rows
// built whole and cut into stored blocks. The encoder's bytes must equal it exactly.
std::uint32_t model_crc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        // The CRC runs low bit first, so it shifts right and uses the bit-reversed form of the
        // polynomial.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}
std::uint32_t model_adler(const std::uint8_t* p, std::size_t n) {
    std::uint32_t a = 1, b = 0;
    while (n--) {
        // Reducing after each byte keeps both sums below 65521, so they cannot overflow and each
        // fits its 16-bit half of the result.
        a = (a + *p++) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}
void model_be32(engine::Bytes& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void model_chunk(engine::Bytes& out, const char* type, const engine::Bytes& data) {
    model_be32(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written: the CRC covers type and data but not the length. An index
    // stays valid when the inserts below reallocate, where a pointer might not.
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    model_be32(out, model_crc(out.data() + at, out.size() - at));
}
// px must hold w * h colours. Each row becomes a filter byte of 0 and then red, green and blue per
// pixel, so the raw data has h * (1 + 3 * w) bytes; the top byte of a colour is never written.
engine::Bytes model_png(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& px) {
    engine::Bytes raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x)
            for (int shift : {16, 8, 0})
                raw.push_back(static_cast<std::uint8_t>(px[std::size_t{y} * w + x] >> shift));
    }
    engine::Bytes z{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The first byte is 1 only for the block that reaches the end of the raw data, then LEN
        // and its complement follow, low byte first.
        z.insert(z.end(), {static_cast<std::uint8_t>(at + n == raw.size()),
                           static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    // The Adler-32 covers the raw rows only, not the block headers, and is big-endian.
    model_be32(z, model_adler(raw.data(), raw.size()));
    engine::Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    engine::Bytes header;
    model_be32(header, w);
    model_be32(header, h);
    // Eight bits per channel, colour type 2 (RGB), then the standard compression and filter
    // methods and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    model_chunk(out, "IHDR", header);
    model_chunk(out, "IDAT", z);
    model_chunk(out, "IEND", {});
    return out;
}

std::vector<std::uint32_t> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint32_t> v(n);
    for (std::uint32_t& p : v) {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // The top byte is filled as well, which gives the encoder something to ignore.
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    return v;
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
    // The raw sizes are 200 * 961 = 192200 = 2 * 65535 + 61130, 771 * 85 = 65535 and 4096 * 16 =
    // 65536. The second must not add an empty block, and the third needs a block for a single
    // byte. Each block adds 5 bytes to the file.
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
    // Each case breaks one rule: too wide, no rows, 8 colours for 9 pixels, no columns, too tall.
    // Where a side is zero the colour count does match, so the zero itself must be refused.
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

// Sizes from one pixel up: odd widths, rows that straddle the stored blocks at every offset, a
// 1920 x 1080 frame and the widest rows.
const std::pair<std::uint32_t, std::uint32_t> kSizes[] = {
    {1, 1},     {2, 1},     {3, 5},     {1, 8192},    {3, 8000}, {7, 3000},
    {300, 250}, {320, 200}, {641, 103}, {1920, 1080}, {8192, 3}};

// The encoder's bytes equal the model's exactly, and libpng (which checks the CRCs and the
// Adler-32) gives back every colour.
TEST(Png, BytesMatchTheModelAndTheStandardReader) {
    for (auto [w, h] : kSizes) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto px = noise(std::size_t{w} * h, w * 31 + h);
        const auto png = encode_rgb(w, h, px);
        ASSERT_TRUE(png);
        EXPECT_TRUE(*png == model_png(w, h, px));
        const kit::Picture back = kit::read_png(*png);
        EXPECT_EQ(back.width, w);
        EXPECT_EQ(back.height, h);
        std::vector<std::uint32_t> colours(px);
        // The noise has bits in the top byte that the file does not carry, so they are cleared
        // before comparing.
        for (std::uint32_t& c : colours) c &= 0xFFFFFF;
        EXPECT_TRUE(back.pixels == colours);
    }
}

// Every length up to a few folding steps and past the 5552-byte reduction runs, from every start
// within 16 bytes; both CRC paths (folding runs only where the processor has it).
TEST(Png, ChecksumsMatchTheModel) {
    // Room for the furthest read: start 15 plus length 16696 is 16711, within these 16720 bytes.
    engine::Bytes data(3 * 5552 + 64);
    std::uint32_t seed = 7;
    for (std::uint8_t& b : data) {
        seed = seed * 1664525u + 1013904223u;
        // The high byte is used because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    // One below, at and above a run of 5552; then exactly two runs, two runs plus 17, and three
    // plus 40.
    lengths.insert(lengths.end(), {5551, 5552, 5553, 11104, 11121, 16696});
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t n : lengths) {
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << n);
            const std::span<const std::uint8_t> d(data.data() + start, n);
            const std::uint32_t crc = model_crc(d.data(), n);
            ASSERT_EQ(app::png::crc32(d), crc);
            ASSERT_EQ(app::png::crc32_by_tables(d), crc);
            ASSERT_EQ(app::png::adler32(d), model_adler(d.data(), n));
        }
    }
    const engine::Bytes ones(2 * 5552 + 17, 0xFF);  // the largest sums
    for (std::size_t n : {31, 32, 33, 5552, 5553, 11104, 11121}) {
        const std::span<const std::uint8_t> o(ones.data(), n);
        EXPECT_EQ(app::png::adler32(o), model_adler(o.data(), o.size())) << n;
    }
    // The length 9 is given by hand to leave out the terminating zero. The expected value is the
    // standard check value of CRC-32 for these digits.
    const auto check =
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("123456789"), 9);
    EXPECT_EQ(app::png::crc32(check), 0xCBF43926u);
    EXPECT_EQ(app::png::crc32_by_tables(check), 0xCBF43926u);
}

}  // namespace
