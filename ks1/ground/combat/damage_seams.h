#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state.h"

// What the damage code takes from the fight queries and the classic combat's shot display
// before those exist. Each has the interface its own module gives it.

namespace ks1::round {

// NPC n's combat record. For now the profile of its 1990 record and the state's compendium
// (an empty one without a party-combat state), without a scenario role or skill overlay.
adapters::RulesProfile npc_record(const GroundGame& game, std::uint8_t n);

// The label alone when it is "NPC <n>", else the label followed by " (NPC <n>)".
std::string npc_display_name(std::string_view label, std::uint8_t n);

}  // namespace ks1::round

namespace ks1::fire {

// Shows the hit marker with the number (-1: none) at a half-cell position. For now it only
// records the trace event "show_effect" with the three values.
void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y);

}  // namespace ks1::fire
