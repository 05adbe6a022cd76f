#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// Little-endian byte building for fixtures: appending goes through the engine's own writer;
// patching and peeking at fixed offsets is what fixtures add on top.
namespace kit {

using engine::Bytes;
using engine::ByteView;
using engine::bin::ByteWriter;

inline void poke_u16(Bytes& bytes, std::size_t at, std::uint16_t v) {
    if (at + 2 > bytes.size()) throw std::out_of_range("kit: poke_u16 past the end");
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint16_t peek_u16(ByteView bytes, std::size_t at) {
    if (at + 2 > bytes.size()) throw std::out_of_range("kit: peek_u16 past the end");
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace kit
