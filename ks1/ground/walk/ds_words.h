#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

// Short forms for walk routines that address the data segment with 32-bit sums of record bases
// and fields, cut to 16 bits as the 1990 program's offsets are.
namespace ks1::walk::ds_words {

inline std::uint16_t u16(std::int64_t v) {
    return static_cast<std::uint16_t>(v);
}
inline std::uint32_t ds(const GroundGame& game, std::int64_t at, unsigned width) {
    return state::peek_ds(game, u16(at), width);
}
inline std::int16_t ds_i16(const GroundGame& game, std::int64_t at) {
    return static_cast<std::int16_t>(ds(game, at, 2));
}
inline std::int8_t ds_i8(const GroundGame& game, std::int64_t at) {
    return static_cast<std::int8_t>(ds(game, at, 1));
}
inline void put_byte(GroundGame& game, std::int64_t at, std::uint32_t v) {
    state::poke_ds_byte(game, u16(at), v);
}
inline void put_word(GroundGame& game, std::int64_t at, std::uint32_t v) {
    state::poke_ds_word(game, u16(at), v);
}
// A nested walk service in the caller's context.
inline std::uint32_t wide(WalkCall& call, std::string_view name,
                          std::initializer_list<std::uint32_t> args = {}) {
    return call_routine_wide(call, name, args);
}

}  // namespace ks1::walk::ds_words
