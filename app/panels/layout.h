#pragma once

// The layout pass: which panels of the registry are shown and where. The modern preset docks
// them around the game screen, giving way with hideable panels when the canvas is too small;
// the classic preset puts each panel on the part of the 1990 screen it stands for. The
// overlays are placed over the rest in both. A pass writes only placements, hidden flags,
// owners and the registry's help-line count and preset copy.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/panels/game_view.h"
#include "app/panels/registry.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::layout {

using Size = std::pair<std::uint32_t, std::uint32_t>;

// One layout pass for a width x height canvas (each side cut to 8,192).
void dock_panels(panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                 const panels::GameView& view, std::uint32_t width, std::uint32_t height);

// Places every docked overlay (sides Anchored and Centred) for a width x height room.
void place_overlays(panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                    const panels::GameView& view, std::uint32_t width, std::uint32_t height);

// The size of the "Menu" overlay within the room.
Size fit_text_size(const ks1::scene::Scene& scene, std::uint32_t width, std::uint32_t height);

// The wanted size of the "Choices" overlay for a decision.
Size choices_size(const engine::play::Decision& decision);

// Whether docked entry a sorts before entry b: Top, Right (those without a classic place
// first), Left, Bottom, then any other side; then by priority.
bool panel_order(const panels::PanelRegistry& registry, std::size_t a, std::size_t b);

// The panel that gives way when the layout does not fit: shown, hideable, docked on a side of
// 2 or more and not "Minimap"; the largest priority, the later among equals. None when no
// entry qualifies.
std::optional<std::size_t> pick_panel_to_hide(const panels::PanelRegistry& registry);

// The largest of `start` and the character counts (Unicode scalars) of the texts.
std::size_t total_chars(std::span<const std::string> texts, std::size_t start);

}  // namespace app::layout
