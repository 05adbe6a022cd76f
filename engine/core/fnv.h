#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace engine::fnv {

inline constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// FNV-1a 64. `update` continues a running hash, so a hash over several buffers equals the hash
// over their concatenation.
std::uint64_t update(std::uint64_t hash, std::span<const std::uint8_t> bytes);
std::uint64_t update(std::uint64_t hash, std::string_view text);

// Two running hashes continued over the same bytes in one pass: {update(a, bytes),
// update(b, bytes)}. The two multiply chains overlap, so this costs about what one pass does.
std::pair<std::uint64_t, std::uint64_t> update_two(std::uint64_t a, std::uint64_t b,
                                                   std::span<const std::uint8_t> bytes);

inline std::uint64_t hash(std::span<const std::uint8_t> bytes) {
    return update(kOffsetBasis, bytes);
}
inline std::uint64_t hash(std::string_view text) {
    return update(kOffsetBasis, text);
}

}  // namespace engine::fnv
