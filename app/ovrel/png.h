#pragma once

// PNG files of 32-bit 0x00RRGGBB pictures: 8-bit truecolour, no filtering, the image data in
// one IDAT chunk as a zlib stream of stored deflate blocks. The bytes for a picture are fixed.

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/core/result.h"

namespace app::png {

inline constexpr std::uint32_t kMaxSide = 8192;

// The PNG bytes of a width x height picture (each side 1..8192, exactly width x height pixels);
// else "PNG: invalid RGB dimensions". Bits 24-31 of a pixel are ignored.
engine::Result<engine::Bytes> encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint32_t> pixels);

// Appends one chunk: the data length, the 4-byte type, the data and the CRC-32 of type and data.
void chunk(engine::Bytes& out, std::string_view type, std::span<const std::uint8_t> data);

// The PNG CRC-32 (reflected 0xEDB88320) and the zlib Adler-32.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
// The same CRC by tables alone, as computed where the processor has no carry-less multiply.
std::uint32_t crc32_by_tables(std::span<const std::uint8_t> bytes);
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

}  // namespace app::png
