#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// A member's standing orders: its target NPC, its queued walk and the advance order, carried
// out with one key or command, and described in one line or a marker.
namespace ks1::standing {

// Where member m's queued walk ends; none when no step is queued.
std::optional<round::Cell> path_end(const GroundGame& game, std::uint8_t m);
// Member m attacks the nearest hostile NPC it may attack now; false when there is none.
bool fire_at_nearest(GroundGame& game, std::uint8_t m);
// Member m attacks NPC n, reloading or changing hands when the chamber is empty; true when it
// used its attack.
bool fire_at_target(GroundGame& game, std::uint8_t m, std::uint8_t n);
// The acting member carries out its standing orders; false when it has none or may not act.
bool carry_on(GroundGame& game);
// Carries on, then ends the acting member's turn when nothing else did.
void finish_turn(GroundGame& game);
// The acting member walks toward the cell and fires at the nearest enemy when it arrives.
void advance(GroundGame& game, std::int16_t row, std::int16_t col);
// While the party is broken up: the walking member drops its target.
void hold_fire(GroundGame& game);

}  // namespace ks1::standing
