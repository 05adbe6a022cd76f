#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// Fire that strikes more than one unit: the further targets of a burst, an area weapon's blast,
// and rapid fire at up to three NPCs with the reload it costs.
namespace ks1::fire {

// The units a burst rolls for besides its first shot, at most `count`: the other side's units
// around the target, those on the line of fire first, then the nearer; padded with the target
// while no other unit of its side stands in the line.
std::vector<round::Unit> burst_targets(const GroundGame& game, round::Unit shooter,
                                       round::Unit target, round::Cell from, round::Cell to,
                                       std::uint8_t count, std::span<const round::Unit> examined);

// The reach in squares of a blast value.
std::int32_t blast_reach(std::uint8_t blast);
// Rolls for every unit within the blast's reach of the centre (not among `examined`), the
// penetration halved with each square; the units struck.
std::vector<round::Unit> blast(GroundGame& game, round::Cell centre, const WeaponDesc& weapon,
                               const Task& task, std::int32_t pen,
                               std::span<const round::Unit> examined);

// With a rapid-fire order being set up: takes NPC n as a further target (or refuses it, logged)
// and fires when three are chosen; true. False when no rapid-fire order is being set up.
bool pick_target(GroundGame& game, std::uint8_t npc);
// Fires the rapid-fire volley being set up.
void resolve_fire(GroundGame& game);
// At a round start: reloads the weapons emptied by rapid fire, clears the disarmed list and
// lands the launcher rounds of fallen firers.
void reload_after_rapid(GroundGame& game);

}  // namespace ks1::fire
