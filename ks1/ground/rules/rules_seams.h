#pragma once

#include <string_view>

#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/compendium.h"

// The two start-up services of the party-combat rules, given here until the rules reader and
// the combat-state constructor land with the fights.

namespace ks1::compendium {

// The compendium of a rules text. For now only the [meta] version is taken and the key lines
// are checked for their "="; the roles, pictures and records are left empty.
engine::Result<Compendium> load(std::string_view text);

}  // namespace ks1::compendium

namespace ks1::round {

// An empty party-combat state: every collection empty, every counter 0, an empty compendium.
squad::CombatState combat_state_new();

}  // namespace ks1::round
