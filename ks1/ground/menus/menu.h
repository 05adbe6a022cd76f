#pragma once

#include <cstdint>

#include "ks1/ground/state.h"

// The ground game's mouse reading as the 1990 menus did it.
namespace ks1::menu {

// Data-segment cells of the 1990 pointer.
inline constexpr std::uint16_t kPointerButtons = 0x6FF8;  // u16
inline constexpr std::uint16_t kPointerX = 0x6FFC;        // u16
inline constexpr std::uint16_t kPointerY = 0x6FFE;        // u16
inline constexpr std::uint16_t kPointerFenced = 0x7012;   // u16: keep out of the panel corner

struct PointerPos {
    std::int16_t y = 0;
    std::int16_t x = 0;
    bool operator==(const PointerPos&) const = default;
};

// Reads the host pointer into the image, keeping it out of the panel corner (x below 193, y
// from 47) while fenced; with `move_host` the corrected position also goes back to the host.
PointerPos take_pointer(GroundGame& game, bool move_host);

// The 1990 routine read_mouse: take_pointer that moves the host pointer.
void read_mouse(GroundGame& game);

// Tests the last click against the 9-byte button records at `table` (at most `limit` of them,
// ending at a record with key 0): the first button hit puts its key into the key byte.
void click_button(GroundGame& game, std::uint16_t table, std::uint16_t limit);

}  // namespace ks1::menu
