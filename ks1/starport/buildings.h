#pragma once

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The frame around the buildings of the starport city that the walk enters by their doors:
// the shop screen set up before the building's own routine and the ground screen put back
// after it.
namespace ks1::starport {

inline constexpr std::uint16_t kDoorEvent = dseg::kPendingEvent;  // byte: 11..19 for the buildings
inline constexpr std::uint16_t kShopBackgrounds = 0x5DFB;         // byte per event; 0 nobody is in
inline constexpr std::uint16_t kShopPortraits = 0x00AA;           // word per event
inline constexpr std::uint16_t kBuildingMenu = 0x451D;            // the 1990 menu drawn on entry
inline constexpr std::uint16_t kViewReset =
    dseg::kViewRebuild;  // word: -1 after a building routine

// Runs the building of the door event; false at once for an event outside 11..19.
bool enter_building(GroundGame& game);

}  // namespace ks1::starport
