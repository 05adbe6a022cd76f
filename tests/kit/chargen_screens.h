#pragma once

// What the character generation's screens show in the real window, read from its dumped frames
// (the kit's road folder; see road_cg_dat for where its texts put a standalone "Esc").

#include "tests/kit/x11.h"

namespace kit {

// Whether a standalone "Esc" on the screen is boxed, as the window's text layer marks it while a
// question with an Esc answer waits for its key: a rectangle one pixel thick in one colour, some
// three glyphs of the 320-pixel screen wide and one line high, around glyphs in that colour.
// The game's own drawings are scaled up and are never that thin, so a menu's frame or
// highlight is not taken for it.
bool esc_boxed(const Picture& p);

// Whether the window shows its text entry box, as it does while the game's own text box (the
// character's name) waits: its field, blue nearly across the window.
bool text_entry_shown(const Picture& p);

}  // namespace kit
