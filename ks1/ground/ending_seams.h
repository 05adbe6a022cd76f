#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "ks1/ground/state.h"

// Routines of other parts of the game that the ending calls. Until their modules land, the
// party's tidy-up for leaving a world does nothing, and the starport's wrapped-text printer is
// given here.

namespace ks1::party {

// Tidies the party block before the party leaves the ground. Does nothing yet.
void reset_for_launch(GroundGame& game);

}  // namespace ks1::party

namespace ks1::shop_menu {

// Prints the text word-wrapped into the 1990 text window (top DS:6E0E, left DS:6E08, width
// DS:6E00 at 6 pixels a character), a line every 8 rows from the line counter DS:6E2A on, in
// the colour; `reset` first sets the line counter to 0.
void print_wrapped(GroundGame& game, engine::ByteView text, bool reset, std::uint8_t colour);

}  // namespace ks1::shop_menu
