#pragma once

#include "engine/core/result.h"

namespace ks1 {
struct GroundGame;
}

namespace ks1::state {

// Takes the party into space and runs the space stage until it ends: true when the game ended
// there, false when the party has landed again. The space stage is not built yet, so every
// launch fails with a message saying so.
engine::Result<bool> launch_from_ground(GroundGame& game);

}  // namespace ks1::state
