#pragma once

#include <string_view>

#include "engine/core/result.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/compendium.h"

// The start-up service of the party-combat rules, given here until the rules reader lands. The
// combat-state constructor that its callers use comes with the state (squad.h).

namespace ks1::compendium {

// The compendium of a rules text. For now only the [meta] version is taken and the key lines
// are checked for their "="; the roles, pictures and records are left empty.
engine::Result<Compendium> load(std::string_view text);

}  // namespace ks1::compendium
