#pragma once

// Panels in windows of their own: a panel placed in a window, and the Ovrel page while it is
// shown. The idle pass opens, closes, shows and hides them; each has its own SDL window and
// renderer and draws only its panel. None in faithful mode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/panels/registry.h"
#include "app/window/page_services.h"
#include "ks1/ui/scene.h"

union SDL_Event;

namespace app::window {

struct WindowApp;
struct UiState;

// The name of the Ovrel page's panel and window.
inline constexpr std::string_view kPagePanel = "Ovrel";

// The scale a new panel window is made at: 2 for the page; for any other panel the game
// screen's scale in a main window area of w x h (960 x 720 when there is none).
double panel_window_scale(const Look& look, bool page,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> area);

// A new panel window's inner size: the saved size, else the panel's default size at scale s
// (heights 1.2 times for classic pixels); each side 1..8192.
std::pair<std::uint32_t, std::uint32_t> panel_window_size(
    const Look& look, std::pair<std::uint32_t, std::uint32_t> default_size, double s,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> saved);

// The file name stem of a panel's frame dumps: spaces become "_".
std::string dump_stem(std::string_view panel);

// Closes, opens, shows and hides the panel windows (the idle pass).
void sync_panel_windows(WindowApp& app);

// One SDL event of the panel window at `index`.
void panel_window_event(WindowApp& app, std::size_t index, const SDL_Event& event);

// Draws the panel window at `index`.
void redraw_panel_window(WindowApp& app, std::size_t index);

// The panel window with this SDL window id, or none.
std::optional<std::size_t> panel_window_index(const WindowApp& app, std::uint32_t window_id);

// Closes every panel window (the main window's close and the host's end).
void close_panel_windows(WindowApp& app);

}  // namespace app::window

namespace app::toolbar {

// The registry entries placed in the window that serve the scene, in drawing order; the Ovrel
// page window draws these.
std::vector<const panels::PanelEntry*> commands_for_event(const panels::PanelRegistry& registry,
                                                          const ks1::scene::Scene& scene,
                                                          const window::UiState& state,
                                                          std::uint32_t window_id);

}  // namespace app::toolbar
