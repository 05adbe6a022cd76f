#pragma once

// What the layout and the pointer routing need of panels that are not built yet, with the
// least bodies they need: the tooltip is never placed, the combat log has no key help and
// wraps its entries as text lines.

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

// The text wrapped at n characters; when that takes more than one line, at the smallest width
// that takes as many.
std::vector<std::string> balanced_wrap(std::string_view text, std::size_t n);

// The log's lines at a pixel width (6 pixels a character), oldest first; the newest entry is
// left out when it is the first or the second combat text. Every entry is a text line for now.
std::vector<std::string> wrap_lines(const CombatLog& log, std::uint32_t width,
                                    std::string_view first, std::string_view second);

}  // namespace app::combat_log

