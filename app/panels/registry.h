#pragma once

// The registered interface panels, as far as the settings and the menus need them: each entry's
// name, the hosts it honours and its sizes. Panels are addressed by name.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace app::panels {

struct PanelEntry {
    std::string name;                                  // unique, compared as whole byte strings
    std::pair<std::uint32_t, std::uint32_t> size;      // wanted width and height
    std::pair<std::uint32_t, std::uint32_t> min_size;  // smallest width and height
    bool may_hide = false;                             // the user may hide the panel
    bool may_window = false;                           // the panel may have a window of its own
};

struct PanelRegistry {
    std::vector<PanelEntry> entries;  // in registry order
};

// The seventeen panels in their fixed order. Cannot fail.
PanelRegistry build_registry();

// The names of the entries in registry order.
std::vector<std::string> names(const PanelRegistry& registry);

}  // namespace app::panels
