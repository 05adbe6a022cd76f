#pragma once

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// Opening a fight from an encounter definition.
namespace ks1::round {

// Records the definition, decides whether the party fights grouped, settles surprise and begins
// the first round. `alerted`: the NPC whose sighting started it was already alerted.
void start_encounter(GroundGame& game, Def def, bool alerted);

}  // namespace ks1::round
