#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

namespace ks1::npc_turn {

// Data-segment cells of the redraw.
inline constexpr std::uint16_t kShownPageBit = 0x52F4;  // byte: bit 0, the page shown
inline constexpr std::uint16_t kLedValue = 0x00E7;      // byte: the LED value, 0..100
inline constexpr std::uint16_t kLedDrawn = 0x00E5;      // 2 bytes: last drawn per shown page
inline constexpr std::uint16_t kAimToggle = 0x6D19;     // u32: tick of the next aim toggle

// The 1990 routine redraw: the map view with its NPCs and walkers, the LED counter when it
// changed on this page, and while the party is broken up the aim mode toggled on a 9-tick beat.
void redraw(GroundGame& game);

}  // namespace ks1::npc_turn
