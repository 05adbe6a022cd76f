#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::play {

// Hash steps shared by the state and decision hashes. These forms are frozen: every stored
// journal and snapshot compares hashes made with them.

// Feeds `text` into an FNV-1a 64 state as its 8-byte little-endian length, then its bytes.
std::uint64_t fnv1a_write(std::uint64_t state, std::string_view text);

// Feeds `value` as `width` little-endian bytes.
std::uint64_t fnv1a_le(std::uint64_t state, std::uint64_t value, int width);

// "s:" + 16 zero-padded lower-case hexadecimal digits.
std::string format_hash(std::uint64_t value);

// The low 32 bits of the FNV-1a 64 hash of a chosen label.
std::uint32_t label_hash(std::string_view label);

}  // namespace engine::play
