#pragma once

#include <cstdint>
#include <string>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/state/state.h"

// What the attack rules take from the round code and the order texts before those exist. Each
// has the interface its own module gives it; only what the attack rules need is decided here.

namespace ks1::round {

// The step after an attack on NPC n. For now: marks the NPC engaged.
void after_attack(GroundGame& game, std::uint8_t npc);
// Ends the acting member's turn after a melee strike: done, the NPCs' side, "<name>: turn over",
// its grenades go off. For now the fight step that follows is not run.
void after_melee(GroundGame& game);

}  // namespace ks1::round
