#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The three keys of the 1990 debug mode (on while DS:6C29 is not 0).
namespace ks1::debug {

inline constexpr std::uint16_t kDebugMode = 0x6C29;  // byte
inline constexpr std::uint16_t kStarport = 0x5E14;   // byte: starport class, 0 = A
inline constexpr std::uint16_t kProfile = 0x5E15;    // seven profile digits

// F9: strengthens the selected member, sets the credits and flips the master key.
void boost_member(GroundGame& game);
// F10: asks for a world and an area digit and starts that world.
void jump_to_world(GroundGame& game);
// W: shows the world's profile.
void world_uwp(GroundGame& game);

// The digit a key code stands for in F10: key 11 is 0, any other k is k - 1.
std::uint8_t key_digit(std::uint8_t key);

}  // namespace ks1::debug
