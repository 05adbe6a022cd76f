#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"

// The small searches of the order code over the map and the 1990 records, the one way it tells
// the player what happened, and the unit filters of the fire rules.
namespace ks1::round {

// Logs a copy of the text (nothing without a party-combat state), makes it the hover text and
// sets the message flag, the last also without a party-combat state.
void log_text(GroundGame& game, std::string_view text);

// NPC n counts as gone from the fight: number 0 or above the count, on another level, without a
// position, or on level 20.
bool npc_gone_filter(const GroundGame& game, std::uint8_t n);

// Admits an entry of the side opposing `side` that is still on the map and not excluded: for
// the NPCs' side a present member, for the party's side a hostile NPC.
bool unit_present(const GroundGame& game, const std::pair<Cell, Unit>& entry, Side side,
                  const std::vector<Unit>& excluded);

}  // namespace ks1::round

namespace ks1::orders {

// NPC n is present and a hostile target.
bool npc_on_map(const GroundGame& game, std::uint8_t n);
// Makes NPC n the acting member's target and sets its pose.
void set_target(GroundGame& game, std::uint8_t n);
// The end cell of member m's queued walk while the party is broken up; none without one.
std::optional<round::Cell> walk_destination(const GroundGame& game, std::uint8_t member);
// The first cell, row by row, that an `Object` target lies on; none for other targets.
std::optional<round::Cell> object_cell(const GroundGame& game, const Target& target);
// object_cell of every object number at once, in one pass over the map: entry n is the cell of
// Object{n} (numbers past 127 lie on no cell).
using ObjectCells = std::array<std::optional<round::Cell>, 128>;
ObjectCells object_cells(const GroundGame& game);
// Whether the grouped party may enter the cell: an NPC-free map cell below the walkable terrain.
bool party_can_enter(const GroundGame& game, std::int16_t row, std::int16_t col);
// The free cell next to NPC n that member m reaches with the shortest path (the smaller row,
// then column, among equals); none when it reaches none.
std::optional<round::Cell> approach_cell(const GroundGame& game, std::uint8_t member,
                                         std::uint8_t n);

}  // namespace ks1::orders
