#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/result.h"
#include "engine/data/bin.h"

namespace engine::pal {

// The VGA DAC table: 256 entries of three 6-bit levels (red, green, blue).
inline constexpr std::size_t kDacBytes = 768;
using Dac = std::array<std::uint8_t, kDacBytes>;

// The 16 EGA palette registers; each names a DAC entry.
using Registers = std::array<std::uint8_t, 16>;

// The registers of the EGA 200-line modes: 0..7, 0x10..0x17.
inline constexpr Registers kDefaultRegisters = {0,    1,    2,    3,    4,    5,    6,    7,
                                                0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};

// The decimal byte values of a palette text file (MAP.PAL), in file order: ASCII text of
// numbers 0..255 (an optional '+', leading zeros allowed) separated by runs of ASCII
// whitespace. At least one value.
bin::Decoded<Bytes> parse(ByteView text);

// The DAC contents every stage starts with: the 16 EGA colours repeated over entries 0..63
// (bits 3 and 5 ignored, brown for colour 6), entries 64..255 black.
Dac default_dac();

// The first 16 bytes, each masked to 6 bits; none when fewer than 16 are given.
std::optional<Registers> ega_registers(std::span<const std::uint8_t> bytes);

}  // namespace engine::pal
