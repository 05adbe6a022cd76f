#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"
#include "ks1/ui/hover_info.h"

// What the scene shows of a planned shot, the chance of a 2D roll, and the texts of the hover
// preview.
namespace ks1::orders {

// The lines and cells of a plain shot at the target when it is a present NPC; the empty result
// otherwise and without a party-combat state.
HoverInfo hover_info(const GroundGame& game, const std::optional<Target>& target);

// The first dice range as (lowest, highest) value.
struct DieRange {
    std::int32_t low = 1;
    std::int32_t high = 6;
};

// `start` plus the outcomes (first die in the range, second 1..6) whose sum with the plan's dm
// reaches its target; the outcome (1, 1) never counts.
std::int32_t count_2d_successes(DieRange first, std::int32_t start, const FirePlan& plan);

// n and " square", "s" unless n is 1.
std::string squares_text(std::int32_t n);

}  // namespace ks1::orders
