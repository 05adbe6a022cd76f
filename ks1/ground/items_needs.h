#pragma once

#include <cstdint>
#include <functional>

#include "ks1/ground/state.h"
#include "ks1/ground/state_memory.h"

// Routines of the ground menus and the map-cell address services that the item commands call
// and that are being built elsewhere. Each keeps the interface its own module gives it; the
// bodies here do the least those callers need: no drawing, keys read straight from the poll.

namespace ks1::menu {

// A menu's action handler: (game, action code, item index) -> 16-bit result; FFFFh shows the
// menu again.
using MenuHandler =
    std::function<std::uint16_t(GroundGame& game, std::uint16_t code, std::uint16_t item)>;

// Shows the menu record at offset:segment and returns the chosen value: F1.. choose an item,
// Enter the initial one, Esc or the last (leave) item give FFFFh; a sub-menu is followed, an
// item with an action code runs the handler. FFFFh above depth 15 or for a count outside 1..6.
std::uint16_t present_menu(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                           std::uint16_t depth, std::uint16_t initial, const MenuHandler& handler);
// The ground's menu actions: Take (06CDh) and Use (0C61h); any other code gives FFFFh.
std::uint16_t run_menu_action(GroundGame& game, std::uint16_t code, std::uint16_t item);

}  // namespace ks1::menu

namespace ks1::walk {

// The map cell one step ahead of the party in its facing direction, and that cell's column.
struct LeaderCell {
    state::FarPtr cell;
    std::uint16_t column = 0;
};
LeaderCell leader_cell_ahead(const GroundGame& game);

}  // namespace ks1::walk
