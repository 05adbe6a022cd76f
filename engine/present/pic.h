#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// Packed 16-colour pictures: the .PIC files and the entries of the picture containers. A
// fixed 24-byte header, a PackBits body and tail bytes kept as they are.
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
