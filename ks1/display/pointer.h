#pragma once

#include <cstdint>

#include "ks1/display/menu.h"
#include "ks1/machine/machine.h"

// The 1990 drawn mouse pointer and the key wait of the offices.
namespace ks1::offices {

inline constexpr std::uint16_t kMousePresent = 0x7000;  // u16: non-zero with a mouse
inline constexpr std::uint16_t kPointerShown = 0x7011;  // byte: the drawn pointer is shown
inline constexpr std::uint16_t kPointerRow = 0x700C;    // u16: where the pointer was drawn
inline constexpr std::uint16_t kPointerCol = 0x700E;    // u16
inline constexpr std::uint16_t kSwitchedPage = 0x7010;  // byte: the routine chose the shown page
inline constexpr std::uint16_t kClickLatch = 0x7014;    // byte: the key byte came from a click
inline constexpr std::uint16_t kSaveCell = 0x7158;      // far pointer: the page of saved strips
inline constexpr std::int32_t kSaveRow = 120;
inline constexpr std::uint32_t kPointerGlyph = 10;

// Reads the host pointer into the image without moving the host pointer.
menu::PointerPos poll_mouse(Machine& game);
// Follows a moved mouse with the drawn pointer.
void pointer_follow_mouse(Machine& game);
// Shows the drawn pointer when it is hidden (with a mouse present only).
void cursor_show(Machine& game);
// Hides the drawn pointer when it is shown, as the draw routine "cursor_hide".
void cursor_hide(Machine& game);
// Hides the drawn pointer when it is shown: restores the screen under it.
void restore_under_pointer(Machine& game);
// Flips the pages, moving a shown pointer onto the newly hidden page.
void track_pointer(Machine& game);
// Waits for a key or a click through the input poll; returns its key byte (0x6E for a click).
std::uint8_t wait_for_key(Machine& game);

}  // namespace ks1::offices
