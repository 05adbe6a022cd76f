#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/round.h"
#include "ks1/ground/state/state.h"

// What the order code takes from the fire rules, the round steps and the plan texts before
// those exist. Each has the interface its own module gives it; only what the order code needs
// is decided here.

namespace ks1::round {

// Books a move (attacked false) or an attack (attacked true) of the acting member and runs the
// fight step. For now it books the action and finishes the turn (its grenades go off) where the
// round code would, without the fight step that follows.
void after_action(GroundGame& game, bool attacked);

}  // namespace ks1::round
