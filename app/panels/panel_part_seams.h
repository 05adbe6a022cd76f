#pragma once

// What the pointer routing needs of the combat controls while they are not built, with the
// least body it needs: their pass keeps every panel's commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::panels {

// The combat controls' pass over every panel's pointer commands. Keeps them for now.
window::UiCommands route_panel_pointer(std::string_view name, const ks1::scene::Scene& scene,
                                       GameView& view, const window::PointerEvent& event,
                                       std::int32_t x, std::int32_t y, window::UiCommands commands);

}  // namespace app::panels
