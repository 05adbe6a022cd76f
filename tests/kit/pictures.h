#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "tests/kit/bytes.h"

// Writers of offset-table containers, packed pictures and .LY drawings and fonts.
namespace kit {

// The u32 count, the offset table and the entries back to back.
Bytes build_container(const std::vector<Bytes>& entries);

// PackBits: runs of two or more equal bytes (up to 128) become run commands, everything else
// literals of up to 128 bytes.
Bytes packbits(ByteView raw);

// One colour index (0..15) a byte to two pixels a byte, high nibble first; an odd count is
// padded with colour 0.
Bytes pack_nibbles(ByteView pixels);

struct PicFile {
    std::uint16_t height = 0;
    std::uint16_t width = 0;  // bytes of one plane row: the picture is width x 8 pixels wide
    std::array<std::uint8_t, 16> palette{};
    Bytes data;  // two pixels a byte; its size (cut to 16 bits) is the unpacked length
    Bytes tail;
};

// Header, PackBits body of `data`, tail.
Bytes build_pic(const PicFile& pic);

// An unpacked picture of `height` rows, `width` x 8 pixels a row, from one colour index a pixel.
engine::bin::Pic make_pic(std::uint16_t height, std::uint16_t width, ByteView pixels);

Bytes build_ly(const engine::ly::Drawings& drawings);

// A glyph drawing from up to 16 rows of an 8-pixel bitmask (bit 7 leftmost): each run of set
// bits becomes a line in colour argument 16, which keeps the pen's colour.
engine::ly::Drawing glyph_drawing(std::span<const std::uint8_t> rows);

// A font as the 1990 files carry it: a .LY file with one drawing per code, and a data image
// holding the advance table and the class table that mark lowered codes.
struct FontFiles {
    Bytes ly;
    Bytes image;
    std::size_t width_table = 0;
    std::size_t class_table = 0;
    std::uint8_t class_mask = 0;
};

// 256 glyphs: every code but 32 gets a pattern of its own with ink in rows 0..6 (the code's
// bits, so codes are told apart), advance 8, and the lowered class bit clear.
struct FontPlan {
    std::array<std::array<std::uint8_t, 16>, 256> glyphs{};
    std::array<std::uint8_t, 256> advance{};
    std::array<std::uint8_t, 256> classes{};
    FontPlan();
};

FontFiles build_font(const FontPlan& plan, std::uint8_t class_mask = 0x40);

// Where two screens' planes first differ (plane, page, row, byte column and both bytes), or
// empty when they are equal: the message behind a failed screen comparison.
std::string screen_difference(const engine::fb::Framebuffer& got,
                              const engine::fb::Framebuffer& want);

}  // namespace kit
