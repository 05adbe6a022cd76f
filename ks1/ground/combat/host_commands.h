#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ks1/ground/combat/ground_command.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"

// The commands the user interface hands to the party combat: hovering, the order menu, the
// click actions and the member selection.
namespace ks1::orders {

// Carries out one command; kinds it does not know are ignored.
void run_orders(GroundGame& game, const squad::GroundCommand& command);
// The pointer is over the target: the preview text and the graded path, unless a menu is open.
void hover_target(GroundGame& game, const std::optional<Target>& target);
// The preview made again for the target the pointer was last over (none: no preview), so that a
// text of a target left, or of a turn gone by, does not stay in the prompt line.
void refresh_hover(GroundGame& game);
// Click action 0..5 on a target: walk or throw, attack, take, converse, hold, give.
void act_on_target(GroundGame& game, std::uint8_t action, const Target& target);
// Closes the open menu and carries out its entry `index` when it has one that can be chosen.
void choose_menu_item(GroundGame& game, std::uint64_t index);

// The cells at Chebyshev distance s - 1 around the centre inside the map, each of grade 4, with
// s the actor's weapon's blast size in squares; none below 2.
std::vector<std::pair<round::Cell, std::uint8_t>> blast_outline(const GroundGame& game,
                                                                round::Cell centre);

}  // namespace ks1::orders
