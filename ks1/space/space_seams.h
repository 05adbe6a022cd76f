#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_save.h"
#include "ks1/ui/scene.h"

// Stand-ins for routines of the space stage that are not built yet; each goes when its own code
// lands.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// Empties the launch tubes into the magazine at a landing: leaves them as they are for now.
void unload_tubes(SpaceGame& game);

}  // namespace ks1::state
