#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The character-generation random generator: a linear congruential generator of its own (the
// ground and space programs draw from the generator kept in their data-segment images), with
// the log of the values drawn since the last step boundary.
namespace engine::rng {

inline constexpr std::uint32_t kMultiplier = 214013;
inline constexpr std::uint32_t kIncrement = 2531011;
// The log is emptied before a draw that would grow it past this many values.
inline constexpr std::size_t kMaxDraws = 0x100000;

struct EngineRng {
    std::uint32_t seed = 1;
    std::vector<std::uint16_t> draws;  // values drawn since the log was last taken
};

// A value 0..32767; advances the seed and logs the value.
std::uint16_t draw(EngineRng& rng);

// Six characteristics in order, each the sum of two six-sided dice (2..12) from twelve draws.
std::array<std::uint8_t, 6> roll_characteristics(EngineRng& rng);

// What a step record carries of the generator.
struct TakenLog {
    std::vector<std::uint16_t> draws;
    std::uint32_t seed = 0;
};

// Moves the draw log out with the current seed; the log is empty afterwards.
TakenLog take_log(EngineRng& rng);

}  // namespace engine::rng
