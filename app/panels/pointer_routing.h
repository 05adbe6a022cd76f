#pragma once

// Pointer events reaching the panels: the routed panel and position recorded in the game view,
// the press record, the secondary-button limits and the capture used before any scene shows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/ui/scene.h"

namespace app::panels {

// Records where the pointer is and hands the event to the panel named; its commands. Nothing
// for a name no entry has or a hidden panel. (x, y) is from the panel's top-left corner.
window::UiCommands route_pointer(PanelRegistry& registry, std::string_view name,
                                 const ks1::scene::Scene& scene, GameView& view,
                                 const window::PointerEvent& event, std::int32_t x, std::int32_t y);

// The call of the panel's own view, with the secondary button limited as
// `right_button_reaches` says.
window::UiCommands call_pointer(PanelRegistry& registry, std::string_view name,
                                const ks1::scene::Scene& scene, GameView& view,
                                const window::PointerEvent& event, std::int32_t x, std::int32_t y);

// Whether the secondary button reaches a panel at (x, y) in it: the Viewport on the ground,
// the party strip in its slot row, the Picture in the slot row of a record screen.
bool right_button_reaches(std::string_view panel, ks1::scene::ScreenKind kind, std::int32_t x,
                          std::int32_t y);

// A button event while no scene is shown, at a position in 320 x 200 screen units (or none):
// a press takes its panel until the release; nothing reaches a panel without a pending
// decision.
window::UiCommands dispatch_pointer(PanelRegistry& registry, GameView& view,
                                    const window::PointerEvent& event,
                                    std::optional<std::pair<std::int32_t, std::int32_t>> at,
                                    bool decision_pending);

// Whether a point lies in the row of party slots (portraits) of the party strip.
inline bool in_slot_row(std::int32_t x, std::int32_t y) {
    return x >= 6 && x <= 205 && y < 50;
}

}  // namespace app::panels

namespace app::render {

// Whether two presses hit the same thing: the same 40-pixel party slot on the party strip (the
// Picture on a record screen), else the same panel within 4 pixels either way.
bool same_click_target(std::string_view a, std::int32_t ax, std::int32_t ay, std::string_view b,
                       std::int32_t bx, std::int32_t by, ks1::scene::ScreenKind kind);

}  // namespace app::render
