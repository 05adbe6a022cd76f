#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine::fnv {

inline constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// FNV-1a 64. `update` continues a running hash, so a hash over several buffers equals the hash
// over their concatenation.
std::uint64_t update(std::uint64_t hash, std::span<const std::uint8_t> bytes);
std::uint64_t update(std::uint64_t hash, std::string_view text);

inline std::uint64_t hash(std::span<const std::uint8_t> bytes) {
    return update(kOffsetBasis, bytes);
}
inline std::uint64_t hash(std::string_view text) {
    return update(kOffsetBasis, text);
}

}  // namespace engine::fnv
