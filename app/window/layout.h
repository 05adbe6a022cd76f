#pragma once

// Keeping the panels' view current: where each panel lies for the windows' present sizes, and
// the installation of a new scene with everything that follows it.

#include <cstdint>

#include "app/look/look.h"
#include "app/panels/replay.h"
#include "ks1/ui/scene.h"

namespace app::window {

struct WindowApp;

// A window that shows one panel: the panel's source size drawn over the whole window.
struct PanelWindowLayout {
    double scale = 1.0;
    std::uint32_t source_width = 1, source_height = 1;
    std::uint32_t target_width = 0, target_height = 0;
    bool operator==(const PanelWindowLayout&) const = default;
};

// The layout of a w x h panel window (each side cut to 8192) for a panel of pw x ph units:
// whole-number scales unless the look fills, pixels 1.2 high unless square, the scale at
// least 2^-13 and the source sides within 1..8192.
PanelWindowLayout panel_window_layout(std::uint32_t w, std::uint32_t h, std::uint32_t pw,
                                      std::uint32_t ph, const Look& look);

// Records each panel window's layout in the registry: the panel is placed in that window at
// its source size. Panel windows whose panel is not registered are left alone.
void place_panel_windows(WindowApp& app);

// The layout refresh every input handler runs first: the panel windows, then (with a main
// window and a scene) the docked panels and the Viewport's and Combat log's sizes.
void refresh_layout(WindowApp& app, std::uint32_t window_id);

// Replaces the shown scene and frame by the entry's, with the remembered pointer action, the
// viewport, the combat log, the pointer state after a change of screen and the selection kept
// up to date; then applies the commands that follows and asks for a redraw.
void install_scene(WindowApp& app, replay::PlaybackEntry entry);

// The viewport and the combat log after a new scene (the previous one, when there was one).
void update_view_from_scene(WindowApp& app, const ks1::scene::Scene& scene,
                            const ks1::scene::Scene* previous);

}  // namespace app::window
