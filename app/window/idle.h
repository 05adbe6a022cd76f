#pragma once

// The work after every batch of window events: the panel windows kept in line with their
// placements, a held click on the Cargo panel repeated (not while a panel is dragged), the
// step playback moved on and the frame it held back shown once it is over, the font menu
// refreshed and changed look settings saved once a second, and the event loop ended after a
// close request. With nothing due it does nothing: it runs after every pass, up to a thousand
// times a second.

#include <chrono>
#include <optional>

#include "app/panels/replay.h"
#include "app/window/activation.h"

namespace app::window {

struct WindowApp;

// The idle work at the instant `now`.
void about_to_wait(WindowApp& app, Instant now);

// How long an input poll may wait for events at the instant `now`: until the game clock's next
// tick (`until_tick`) or the idle work's next due time (the 50-millisecond work only with the
// pointer in the window or a capture held), whichever comes first; a millisecond while a step
// plays back or when the clock does not say when it moves.
std::chrono::nanoseconds poll_wait(const WindowApp& app, Instant now,
                                   std::optional<std::chrono::nanoseconds> until_tick);

// Whether the playback progress drawn last is out of date: a step started, ended or changed, or
// its fraction moved into another twentieth.
bool progress_changed(const replay::Progress& drawn, const replay::Progress& now);

}  // namespace app::window
