#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/hover.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"

namespace ks1 {
struct GroundGame;
}

// Queries of the party-combat rules that the ground scene's combat layer copies; the hover
// information and the walk destinations come with their own modules.

namespace ks1::tactics {

// "crosshair" when member m has a valid target, else "boot" when it has a queued walk, else
// "hand" (defined with the standing orders).
std::string target_marker(const GroundGame& game, std::uint8_t member);

}  // namespace ks1::tactics
