/*
 * Feeds values into a caller-held FNV-1a state and formats or shortens the results.
 */
#include "engine/play/hash.h"

#include <fmt/format.h>

#include "engine/core/fnv.h"

namespace engine::play {

std::uint64_t fnv1a_le(std::uint64_t state, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        // `width` must not exceed 8, since shifting by 64 bits or more is undefined.
        state ^= (value >> (8 * i)) & 0xFF;
        state *= fnv::kPrime;
    }
    return state;
}

std::uint64_t fnv1a_write(std::uint64_t state, std::string_view text) {
    // The length prefix keeps "ab", "c" apart from "a", "bc".
    return fnv::update(fnv1a_le(state, text.size(), 8), text);
}

std::string format_hash(std::uint64_t value) {
    return fmt::format("s:{:016x}", value);
}

std::uint32_t label_hash(std::string_view label) {
    return static_cast<std::uint32_t>(fnv::hash(label));
}

}  // namespace engine::play
