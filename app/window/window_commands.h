#pragma once

// The window commands of the menu bar, the keyboard shortcuts and the panels: look and layout
// changes, panel placements, the game's save and load keys, the Ovrel page, a testing scenario
// for the game loop, following the selected member, and quitting.

#include <optional>

#include "app/look/menu_command.h"
#include "app/window/commands.h"

namespace app::window {

struct WindowApp;

// Carries out one command; nothing at all in faithful mode. A command that changes settings
// brings the menu's check marks in line, writes look.toml and redraws every window; a panel
// placement the panel refuses ends the command with nothing changed or saved.
void apply_command(WindowApp& app, const MenuCommand& command);

// What Follow hands the panels: the camera on the selected party member (at most slot 4) while
// a ground scene is shown; none otherwise.
std::optional<UiCommand> follow_command(const WindowApp& app);

}  // namespace app::window
