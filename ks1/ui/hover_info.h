#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ks1/stage_state/round.h"

namespace ks1::orders {

// The planned shot of the acting member at the NPC that is the target.
struct HoverInfo {
    std::vector<std::string> lines;
    round::Cell from;
    round::Cell to;
    std::uint8_t reach = 0;  // the range band of the distance
    bool sight = false;
    std::uint8_t cover = 2;  // 2: nothing to show; 0: the shot is refused; else the plan's cover
    bool operator==(const HoverInfo&) const = default;
};

}  // namespace ks1::orders
