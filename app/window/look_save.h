#pragma once

// Writing the window's look settings to look.toml, and the Ctrl+Shift+L shortcut that opens the
// testing-scenarios submenu as a popup at the pointer.

#include <optional>

#include "app/window/input.h"

namespace app::window {

struct WindowApp;

// Writes look.toml with the size the main window was created with (unless fullscreen is on or
// a late resize kept the look's own size). Nothing is written in faithful mode, nor over a
// look.toml that could not be read; a failed write goes to standard error as "look.toml: " and
// the error. The look is clean afterwards in every case.
void save_look(WindowApp& app);

// Offers a key event to the shortcut, with the modifiers of the latest key event; true when
// the shortcut took it. A press with Ctrl and Shift held opens the popup, its repeats and its
// release are taken as well; in faithful mode the key is the game's.
bool scenario_menu_shortcut(WindowApp& app, std::optional<KeyCode> key, bool release, bool repeat);

}  // namespace app::window
