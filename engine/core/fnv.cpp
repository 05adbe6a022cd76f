/*
 * Folds bytes into 64-bit hashes by xor, then a multiply that wraps modulo 2^64.
 */
#include "engine/core/fnv.h"

namespace engine::fnv {

std::uint64_t update(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= kPrime;
    }
    return hash;
}

std::pair<std::uint64_t, std::uint64_t> update_two(std::uint64_t a, std::uint64_t b,
                                                   std::span<const std::uint8_t> bytes) {
    for (std::uint8_t v : bytes) {
        a = (a ^ v) * kPrime;
        b = (b ^ v) * kPrime;
    }
    return {a, b};
}

std::uint64_t update(std::uint64_t hash, std::string_view text) {
    for (char c : text) {
        // Without the cast, a signed char above 0x7F would sign-extend into the upper bits and
        // hash differently from the same byte in a span.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= kPrime;
    }
    return hash;
}

}  // namespace engine::fnv
