#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"
#include "engine/present/fb.h"

// Packed 16-colour pictures: the .PIC files and the entries of the picture containers (a
// fixed 24-byte header, a PackBits body and tail bytes kept as they are), and their drawing
// into the planar screen.
namespace engine::bin {

// An unpacked picture: `height` rows of `width` x 4 bytes, two pixels a byte (the high nibble
// is the left pixel), so a row is `width` x 8 pixels wide.
struct Pic {
    Bytes data;
    Bytes tail;  // the bytes after the packed body
    std::array<std::uint8_t, 16> palette{};
    std::uint16_t height = 0;
    std::uint16_t width = 0;  // bytes of one plane row
};

struct Unpacked {
    Bytes bytes;
    std::size_t consumed = 0;  // packed bytes read
};

// Unpacks PackBits commands until `expected` bytes are out; overshooting them is an error.
Decoded<Unpacked> unpack_packbits(ByteView packed, std::size_t expected);

Decoded<Pic> unpack_pic(ByteView bytes);

// Every entry of a picture container in table order; the first failing entry fails them all.
Decoded<std::vector<Pic>> unpack_all(std::span<const ByteView> entries);

}  // namespace engine::bin

namespace engine::pic {

// The four plane images of a picture, plane 0 first, each `height` rows of `width` bytes with
// the leftmost of eight pixels in bit 7; empty when the data is not height x width x 4 bytes.
Bytes to_planes(const bin::Pic& pic);

// Writes `rows` rows of `bytes` source bytes into the planes selected by the 4-bit mask, each
// combined by the write mode (0 replace, 8 AND, 16 OR, 24 XOR, others replace). Source and
// destination indices are 16-bit and wrap; a source too short for what would be read draws
// nothing. The text log forgets the text under the written bytes.
void write_planes(fb::Framebuffer& screen, ByteView source, std::uint16_t source_stride,
                  std::uint16_t address, std::uint16_t stride, std::uint16_t rows,
                  std::uint16_t bytes, std::uint8_t mode, std::uint8_t plane_mask);

// The whole picture at a plane address (page x 8,192 + row x 40 + byte column), replacing all
// four planes; a picture that is not well formed draws nothing.
void blit_planes(fb::Framebuffer& screen, const bin::Pic& pic, std::uint16_t address);

// A rectangle of the picture's pixels, from (source row, source x) to (row, x) of a page,
// clipped to the screen and to the picture. With `transparent` set, pixels of colour `key`
// are left out.
void blit(fb::Framebuffer& screen, std::uint32_t page, const bin::Pic& pic, std::int32_t row,
          std::int32_t x, std::int32_t source_row, std::int32_t source_x, std::int32_t rows,
          std::int32_t columns, bool transparent, std::uint8_t key);

// The same over pixels of one colour index a byte, `step` pixels a source row.
void blit_pixels(fb::Framebuffer& screen, std::uint32_t page, ByteView pixels, std::size_t step,
                 std::int32_t row, std::int32_t x, std::int32_t source_row, std::int32_t source_x,
                 std::int32_t rows, std::int32_t columns, bool transparent, std::uint8_t key);

}  // namespace engine::pic
