#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

namespace ks1::fire {

// The acting member strikes NPC n with the blade in hand; `disarm` strikes to disarm it for the
// round instead of wounding it.
void melee(GroundGame& game, std::uint8_t npc, bool disarm);

}  // namespace ks1::fire
