#pragma once

#include <string_view>

#include "ks1/ground/state.h"

// The ground view's message box and redraws.
namespace ks1::render {

// Shows a text in the ground message box. Until the ground renderer exists the text goes to the
// step's text records and to the host as an engine::ShownMessage notification.
void show_message(GroundGame& game, std::string_view text);

// The shown message's expiry tick (u32), 0 when none.
inline constexpr std::uint16_t kMessageDeadline = 0x6B92;

// The 1990 routine dismiss_message: clears the message deadline. Until the ground renderer
// exists the message area is not repainted.
void dismiss_message(GroundGame& game, bool repaint);

}  // namespace ks1::render

namespace ks1::walk {

// Brings back the starport view after a restore. Until the ground routines exist: requests a
// redraw (DS:6D17).
void resume_ground_view(GroundGame& game);

}  // namespace ks1::walk

namespace ks1::boot {

// Draws the ground main screen. Until the ground routines exist: requests a redraw (DS:6D17).
void main_screen(GroundGame& game, int argument);

}  // namespace ks1::boot
