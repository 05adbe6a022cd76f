#pragma once

#include <cstdint>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"

// The marching order of the party, orders mode of a broken-up party, the walker the player
// steers, the view following the party, and the map cells the party stands on or faces.
namespace ks1::walk {

// Data-segment cells.
inline constexpr std::uint16_t kOrderMenu = 0x02AF;     // the marching-order menu's rectangles
inline constexpr std::uint16_t kOrderKeys = 0x0B11;     // its keys
inline constexpr std::uint16_t kOrdersOnText = 0x0AC8;  // shown when orders mode starts
inline constexpr std::uint16_t kOrdersOffText = 0x0B00;
inline constexpr std::uint16_t kAimUntil = 0x6D19;  // u32: tick deadline of a walker's aim
// The party block's marching order: bytes 1 to 5, each a member's index.
inline constexpr std::uint16_t kMarchingOrder = 1;

// Swaps two members of the marching order chosen in two menus, or, while the party is broken up,
// switches orders mode on and off. `redraw` non-zero repaints the party's palette after a swap.
void party_order(WalkCall& call, std::uint16_t redraw);
// Hands the player's control to walker n of a broken-up party; nothing while it walks together.
void set_leader(WalkCall& call, std::uint16_t n);
// Scrolls the view after a step to keep the party in it, redraws, plays the footstep (`sound`
// non-zero, on foot) and waits the move delay.
void scroll_view_to_player(WalkCall& call, std::uint16_t sound);

// The far pointer (offset | segment << 16) of map cell (row, column), in 16-bit arithmetic.
std::uint32_t cell_ptr(const GroundGame& game, std::int16_t row, std::int16_t column);

// The map cell one step ahead of the party in its facing direction.
struct LeaderCell {
    std::uint32_t ptr = 0;  // offset | segment << 16
    std::int16_t row = 0;
    std::int16_t column = 0;
    state::FarPtr far() const {
        return {static_cast<std::uint16_t>(ptr), static_cast<std::uint16_t>(ptr >> 16)};
    }
};
LeaderCell leader_cell(const GroundGame& game);

// Registers the three routines under their 1990 names.
void add_order_routines(RoutineTable& table);

}  // namespace ks1::walk
