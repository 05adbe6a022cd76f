#pragma once

#include "ks1/ground/combat/squad.h"

// The start-up service of the party-combat rules, given here until the combat-state
// constructor lands with the fights.

namespace ks1::round {

// An empty party-combat state: every collection empty, every counter 0, an empty compendium.
squad::CombatState combat_state_new();

}  // namespace ks1::round
