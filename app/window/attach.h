#pragma once

// What a mode gives an open window: the game-file folder for its panels, the title detail.

#include <filesystem>
#include <string_view>

#include "app/window/host.h"

namespace app::window {

// The look's saved layout applied to the registry: placements, preset and log lines, then each
// saved component size within the entry's minimum and 8192.
void apply_saved_layout(WindowApp& app);

// Loads the panel assets from the folder, rebuilds the registry over them with the saved
// layout, refreshes the layout and asks for a redraw. Nothing in faithful mode.
void attach_gamefiles(WindowHost& host, const std::filesystem::path& folder);

// The base title, " - " and the detail, on the main window when it exists.
void set_title(WindowApp& app, std::string_view detail);

}  // namespace app::window
