#pragma once

// The work after every batch of window events: the panel windows kept in line with their
// placements, a held click on the Cargo panel repeated (not while a panel is dragged), the
// step playback moved on and the frame it held back shown once it is over, the font menu
// refreshed and changed look settings saved once a second, and the event loop ended after a
// close request. With nothing due it does nothing: it runs after every pass, up to a thousand
// times a second.

#include "app/panels/replay.h"
#include "app/window/activation.h"

namespace app::window {

struct WindowApp;

// The idle work at the instant `now`.
void about_to_wait(WindowApp& app, Instant now);

// Whether the playback progress drawn last is out of date: a step started, ended or changed, or
// its fraction moved into another twentieth.
bool progress_changed(const replay::Progress& drawn, const replay::Progress& now);

}  // namespace app::window
