#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// The starport's wrapped-text printer, which the ending calls; given here until the starport
// menus land.

namespace ks1::shop_menu {

// Prints the text word-wrapped into the 1990 text window (top DS:6E0E, left DS:6E08, width
// DS:6E00 at 6 pixels a character), a line every 8 rows from the line counter DS:6E2A on, in
// the colour; `reset` first sets the line counter to 0.
void print_wrapped(GroundGame& game, engine::ByteView text, bool reset, std::uint8_t colour);

}  // namespace ks1::shop_menu
