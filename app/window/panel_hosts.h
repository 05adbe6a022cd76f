#pragma once

// The user's choice of host for one panel: docked, in a window of its own, or hidden. The choice
// is recorded in the view's host-override list; the next layout pass and the panel windows
// follow it.

#include <string_view>

#include "app/look/look.h"

namespace app::window {
struct WindowApp;
}

namespace app::layout {

// The host recorded for the panel; docked when none is recorded.
PanelHost host_override(const window::WindowApp& app, std::string_view name);

// Records the host when the panel honours it (hidden only for a panel the user may hide, a
// window only for one that may have a window; docked always) and answers true. Releases a
// capture the panel holds; a host other than a window docks the entry at (0, 0, 320, 200).
// An unknown panel or a host it does not honour changes nothing and answers false.
bool set_panel_host(window::WindowApp& app, std::string_view name, PanelHost host);

}  // namespace app::layout
