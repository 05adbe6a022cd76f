#pragma once

// The panels' shared view of the interface state, as far as the layout settings fill it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/look.h"

namespace app::panels {

struct GameView {
    std::uint8_t layout_preset = 0;  // 0 modern, 1 classic
    std::uint8_t log_lines = 3;      // lines of the combat log
    // The user's host per panel, in insertion order; a panel without a record is docked.
    std::vector<std::pair<std::string, PanelHost>> host_overrides;
};

}  // namespace app::panels
