#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// Damage points applied to a unit of the party combat: an NPC's hit points kept in the
// party-combat state, or a party member through the 1990 routine take_hit.
namespace ks1::fire {

// Applies the points to the unit (`number`: a member slot or an NPC number), records the hit
// in the effects and logs the outcome with the penetration and armour value; true when the unit
// died.
bool apply_damage(GroundGame& game, round::Side side, std::uint8_t number, std::int32_t points,
                  std::int32_t pen, std::int32_t av);

// Applies the points to NPC n's hit points (255: half of them) and shows the marker; true when
// it died. Without tracked hit points the NPC takes none.
bool damage_npc(GroundGame& game, std::uint8_t npc, std::int32_t points);

}  // namespace ks1::fire
