#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "app/look/look.h"

namespace kit {

// A look record with every field off its default and an entry for each of the 17 panels with
// every optional part set, as a load with the given base height gives it back.
app::Look look_off_defaults(std::uint32_t base_height);

// One layout entry; what is not given is not set.
inline app::ComponentSettings component(
    app::PanelHost host, std::optional<std::pair<std::int32_t, std::int32_t>> window_pos = {},
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size = {},
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size = {}) {
    app::ComponentSettings out;
    out.host = host;
    out.window_pos = window_pos;
    out.window_size = window_size;
    out.size = size;
    return out;
}

// Gives the look settings a menu-bar height for the life of the object.
class MenuBarHeight {
public:
    explicit MenuBarHeight(std::int32_t height) {
        app::look::set_menu_bar_height([height] { return height; });
    }
    ~MenuBarHeight() { app::look::set_menu_bar_height({}); }
    MenuBarHeight(const MenuBarHeight&) = delete;
    MenuBarHeight& operator=(const MenuBarHeight&) = delete;
};

}  // namespace kit
