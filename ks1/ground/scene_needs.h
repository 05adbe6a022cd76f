#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/orders.h"
#include "ks1/ground/combat/round.h"

namespace ks1 {
struct GroundGame;
}

// Queries of the party-combat rules that the ground scene's combat layer copies. Each has the
// interface of its own module; until that module exists its body gives the answer of a fight
// with nothing to show (noted at each).

namespace ks1::orders {

// The planned shot of the acting member at the NPC that is the target.
struct HoverInfo {
    std::vector<std::string> lines;
    round::Cell from;
    round::Cell to;
    std::uint8_t reach = 0;
    bool sight = false;
    std::uint8_t cover = 2;  // 2: nothing to show
    bool operator==(const HoverInfo&) const = default;
};

// For now: the empty result.
HoverInfo hover_info(const GroundGame& game, const std::optional<Target>& target);
// The end cell of member m's queued walk. For now: none.
std::optional<round::Cell> walk_destination(const GroundGame& game, std::uint8_t member);

}  // namespace ks1::orders

namespace ks1::tactics {

// "crosshair", "boot" or "hand" for member m's target. For now: "hand".
std::string target_marker(const GroundGame& game, std::uint8_t member);

}  // namespace ks1::tactics
