#pragma once

#include <cstdint>

#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

// The six characteristics of the character in training: the roll with its re-roll menu and
// every later change of one of them.
namespace ks1::attributes {

// Rolls the six characteristics (twelve draws, two dice each in order) into the record buffer
// and lists them in window `window`.
void roll_upp(CgScreen& screen, std::uint16_t window);
// The re-roll menu's repeat predicate: index 1 rolls again into the window and asks again.
bool reroll_on_pick(std::uint16_t window, CgScreen& screen, std::uint16_t index);
// The whole roll step; true (aborted) when the menu came back without a choice while the
// roster is generating.
bool roll_step(Roster& roster, CgScreen& screen);
// Adds `change` (a loss of L given as 256 - L) to characteristic n, wrapping modulo 256 and
// capping at 15, and repaints its digit. A characteristic past the record buffer is left alone.
void raise(CgScreen& screen, std::uint8_t n, std::uint8_t change);

}  // namespace ks1::attributes
