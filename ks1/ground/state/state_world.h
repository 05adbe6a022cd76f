#pragma once

#include <array>
#include <cstdint>

#include "ks1/ground/state/state.h"

// World entry: the 1990 routine init_world, which places a world's level from W.DAT into the
// data segment in the 1990 program's write order, drawing the same random numbers.
namespace ks1::state {

inline constexpr std::uint16_t kWorlds = 8;
// The first W.DAT entry of each world, and one past the last world's.
inline constexpr std::array<std::uint8_t, kWorlds + 1> kWorldFirstEntry = {0,  4,  7,  13, 16,
                                                                           18, 21, 24, 28};

// Enters level `level` of world `world`; false when it was not entered (the writes done so far
// stay in the image).
bool init_world(GroundGame& game, std::uint16_t world, std::uint16_t level);
// Records the party's map cell at (x, y) in half-cells; true when the cell was newly marked.
bool mark_cell_visited(GroundGame& game, std::uint16_t x, std::uint16_t y);

}  // namespace ks1::state
