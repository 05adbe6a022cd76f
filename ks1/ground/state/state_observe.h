#pragma once

#include "ks1/ground/state/state.h"

namespace ks1::state {

// Hands an observing host the state probe of the game after an input poll step.
void offer_observation(GroundGame& game);

}  // namespace ks1::state
