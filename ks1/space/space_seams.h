#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/play/decision.h"
#include "ks1/space/encounters.h"
#include "ks1/ui/scene.h"

// Stand-ins for routines of the space stage that are not built yet; each goes when its own code
// lands.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The death screen: for now only the world landed on (party byte 7) and the party's death.
void death_screen(SpaceGame& game, std::uint16_t world);
// The space Scene handed to a host in UI mode: the party block, the last clock reading, the
// stations flag and the active-station word.
scene::Scene space_host_scene(const SpaceGame& game);

}  // namespace ks1::state
