#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state.h"

// What the damage code takes from the classic combat's shot display before that exists; it has
// the interface its own module gives it. The fight queries come with fight_queries.h.

namespace ks1::fire {

// Shows the hit marker with the number (-1: none) at a half-cell position. For now it only
// records the trace event "show_effect" with the three values.
void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y);

}  // namespace ks1::fire
