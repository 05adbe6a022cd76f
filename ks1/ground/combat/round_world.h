#pragma once

#include "ks1/stage_state/round.h"

namespace ks1::round {

// Clears the per-world parts of the round state at a world or level entry: the encounter, the
// NPC states, the finished definitions, the acting unit, the strip and the exploration counts.
// The definitions, the log and its count stay.
void reset_for_world(RoundState& state);

}  // namespace ks1::round
