#pragma once

#include "ks1/ground/squad.h"

namespace kit {

// A party-combat record with every optional value present, every kind of variant used and a
// few entries in every list and map, so that a round trip exercises each field.
ks1::squad::CombatState full_combat_state();

}  // namespace kit
