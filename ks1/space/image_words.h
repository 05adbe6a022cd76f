#pragma once

#include <cstdint>

#include "ks1/space/space_image.h"

// The 16-bit arithmetic of the space image's words, as the 1990 code did it: signed reads and
// writes and offsets that wrap in the segment.
namespace ks1::state::image_words {

inline std::int16_t s16(std::int32_t v) {
    return static_cast<std::int16_t>(v);
}

inline std::int16_t peek_s(const SpaceGame& game, std::uint16_t offset) {
    return static_cast<std::int16_t>(space_peek_word(game, offset));
}

inline void poke_s(SpaceGame& game, std::uint16_t offset, std::int32_t value) {
    space_poke_word(game, offset, static_cast<std::uint16_t>(value));
}

inline std::uint16_t at(std::uint16_t base, std::int32_t byte) {
    return static_cast<std::uint16_t>(base + byte);
}

}  // namespace ks1::state::image_words
