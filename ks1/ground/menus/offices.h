#pragma once

#include <cstdint>

#include "ks1/ground/menus/menu.h"
#include "ks1/ground/state.h"

// The 1990 drawn mouse pointer and the key wait of the offices.
namespace ks1::offices {

inline constexpr std::uint16_t kMousePresent = 0x7000;  // u16: non-zero with a mouse
inline constexpr std::uint16_t kPointerShown = 0x7011;  // byte: the drawn pointer is shown
inline constexpr std::uint16_t kPointerRow = 0x700C;    // u16: where the pointer was drawn
inline constexpr std::uint16_t kPointerCol = 0x700E;    // u16
inline constexpr std::uint16_t kClickLatch = 0x7014;    // byte: the key byte came from a click

// Reads the host pointer into the image without moving the host pointer.
menu::PointerPos poll_mouse(GroundGame& game);
// Follows a moved mouse with the drawn pointer.
void pointer_follow_mouse(GroundGame& game);
// Shows the drawn pointer when it is hidden.
void cursor_show(GroundGame& game);
// Hides the drawn pointer when it is shown.
void restore_under_pointer(GroundGame& game);
// Moves and redraws the drawn pointer. Until the drawn pointer's tracking exists it does
// nothing.
void track_pointer(GroundGame& game);
// Waits for a key or a click through the input poll; returns its key byte (0x6E for a click).
std::uint8_t wait_for_key(GroundGame& game);

}  // namespace ks1::offices
