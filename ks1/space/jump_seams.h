#pragma once

#include <cstdint>

// Stand-ins for routines of the space stage the jump calls that are not built yet.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The ship's marker on the tactical view while it moves: draws nothing for now.
void space_draw_ship_marker(SpaceGame& game, std::uint16_t flag);

}  // namespace ks1::state
