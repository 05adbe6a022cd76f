#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

// Stand-ins for routines of the space stage that are not built yet; each goes when its own code
// lands.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The 1990 tactical redraw: draws nothing and answers 0 for now.
std::uint16_t redraw_tactical(SpaceGame& game, std::uint16_t argument);
// The 1990 redraw of the active station screen: draws nothing and answers 0 for now.
std::uint16_t redraw_active_station(SpaceGame& game);
// The space Scene handed to a host in UI mode: the party block, the last clock reading, the
// stations flag and the active-station word.
scene::Scene space_host_scene(const SpaceGame& game);

}  // namespace ks1::state
