/*
 * Checks the 320x200 PNG writer and the base64 encoder used for MCP frames. The writer's output is
 * compared with the engine's own encoder byte for byte, then read back by the test kit's decoder
 * to prove the pixels survive. Frames of the wrong word count must come back as an error. Base64
 * is tested on short vectors first and then on a whole encoded frame.
 */
#include "app/mcp/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ovrel/png.h"
#include "tests/kit/x11.h"

namespace {

using app::mcp::base64_encode;
namespace frame = app::mcp::frame;

// A pattern that uses every channel, with bits 24-31 set in every word.
std::vector<std::uint32_t> pattern() {
    std::vector<std::uint32_t> px(frame::kWords);
    for (std::uint32_t y = 0; y < frame::kHeight; ++y) {
        for (std::uint32_t x = 0; x < frame::kWidth; ++x) {
            // The top byte 0xA5 is noise that must not reach the image. Since x runs to 319 it is
            // masked to 8 bits, while y stays below 200 and fits as it is.
            px[y * frame::kWidth + x] =
                0xA5000000U | ((x & 0xFF) << 16) | (y << 8) | ((x ^ y) & 0xFF);
        }
    }
    return px;
}

TEST(McpFramePng, IsTheEncodersOutputByteForByte) {
    for (const auto& px : {std::vector<std::uint32_t>(frame::kWords, 0), pattern()}) {
        const auto png = frame::png_320x200(px);
        ASSERT_TRUE(png.has_value()) << png.error();
        // Both frames have the same size because the pixel data is stored, not compressed: 200
        // rows of 1 + 960 bytes make 192200, zlib framing with three stored blocks adds 21, and
        // the PNG signature and chunks add 57.
        EXPECT_EQ(png->size(), 192278U);
        EXPECT_EQ(*png, *app::png::encode_rgb(320, 200, px));
    }
}

TEST(McpFramePng, RefusesAnythingButOneWholeFrame) {
    for (std::size_t words : {0U, 63999U, 64001U, 320U * 320U}) {
        const std::vector<std::uint32_t> px(words, 0x00FFFFFF);
        const auto png = frame::png_320x200(px);
        ASSERT_FALSE(png.has_value()) << words;
        EXPECT_EQ(png.error(), "no complete 320x200 frame has been presented");
    }
}

TEST(McpFramePng, AnIndependentDecoderGivesThePixelsBack) {
    const std::vector<std::uint32_t> black(frame::kWords, 0);
    const auto dark = kit::read_png(*frame::png_320x200(black));
    EXPECT_EQ(dark.width, 320U);
    EXPECT_EQ(dark.height, 200U);
    EXPECT_EQ(dark.pixels, black);

    const auto px = pattern();
    const auto back = kit::read_png(*frame::png_320x200(px));
    ASSERT_EQ(back.pixels.size(), px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(back.pixels[i], px[i] & 0x00FFFFFFU) << "pixel " << i;
    }
}

TEST(McpFramePng, ChunkIsTheEncodersChunk) {
    const std::vector<std::uint8_t> data = {1, 2, 3, 0xFF};
    engine::Bytes ours = {9};
    engine::Bytes theirs = {9};
    frame::png_chunk(ours, "tEXt", data);
    app::png::chunk(theirs, "tEXt", data);
    EXPECT_EQ(ours, theirs);
    // The byte already in the buffer stays, so a chunk is appended: length, type, four data bytes
    // and CRC follow it.
    EXPECT_EQ(ours.size(), 1U + 4 + 4 + 4 + 4);
}

TEST(McpBase64, Rfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        // The last two letters of the alphabet and the top bits of every byte.
        {"\xfb\xff", "+/8="},
        {std::string("\x00\x10\x83", 3), "ABCD"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64_encode(engine::bytes_of(plain)), encoded) << encoded;
    }
}

TEST(McpBase64, OneFrameImage) {
    const auto png = frame::png_320x200(pattern());
    ASSERT_TRUE(png.has_value());
    const std::string text = base64_encode(*png);
    // 192278 bytes are 64092 groups of three plus two bytes left over, so 64093 groups of four
    // characters, the last with a single '='.
    EXPECT_EQ(text.size(), 256372U);
    EXPECT_EQ(text.substr(text.size() - 2, 1).find('='), std::string::npos);
    EXPECT_EQ(text.back(), '=');
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
        text.size() - 1);
    // The PNG signature, 0x89 'P' 'N' 'G' CR LF SUB LF.
    EXPECT_EQ(text.substr(0, 12), "iVBORw0KGgoA");
}

}  // namespace
