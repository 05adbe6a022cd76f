#pragma once

// The view messages the panels send about the shared game view (kinds 1 to 14), the combat
// log's scroll bound and the copy of the laid-out panel sizes into the view.

#include <cstdint>

#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/window/commands.h"

namespace app::layout {

// Applies a view message to the view; true for kinds 1 to 14, also when the fixed view makes
// it change nothing (anchor, zoom and camera target are then the 1990 view's), false for
// every other kind, which it leaves alone.
bool apply_view_message(panels::GameView& view, const window::UiCommand& command);

// How far the combat log scrolls back: its wrapped lines less the lines it shows, 0 at least.
std::uint32_t max_log_scroll(const panels::GameView& view);

}  // namespace app::layout

namespace app::render {

// After a layout pass: the Viewport's and Combat log's sizes (none when hidden or missing),
// the registry's help-line count and the log scroll cut to its bound, into the view.
void update_view_and_log_sizes(const panels::PanelRegistry& registry, panels::GameView& view);

}  // namespace app::render
