#pragma once

// What the layout needs of panels that are not built yet, with the least bodies it needs:
// the tooltip is never placed, the combat log has no key help and the Choices panel no
// bottom buttons.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::tooltip {

// Where the tooltip goes: its rectangle in its owner's canvas and the owner's window (none:
// the main window).
struct Placement {
    panels::PanelRect rect;
    std::optional<std::uint64_t> owner;
};

// The tooltip's place, or none when it is hidden. Always hidden for now.
std::optional<Placement> placement(const panels::PanelRegistry& registry,
                                   const ks1::scene::Scene& scene, const panels::GameView& view);

}  // namespace app::tooltip

namespace app::combat_log {

// The header lines of the combat log at a pixel width. None for now.
std::vector<std::string> key_help(const ks1::scene::Scene& scene, const panels::GameView& view,
                                  std::uint32_t width);

}  // namespace app::combat_log

namespace app::choices {

// One button along the bottom of the Choices panel.
struct Button {
    std::string label;
    bool enabled = true;
    panels::PanelRect rect;
};

// The bottom buttons of the Choices panel for a decision. None for now.
std::vector<Button> bottom_buttons(const engine::play::Decision& decision, std::uint32_t width,
                                   std::uint32_t height);

}  // namespace app::choices
