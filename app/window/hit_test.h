#pragma once

// Which panel lies under a point of the main window or of a panel window, and the window
// picture as PNG for the window capture.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/panels/registry.h"
#include "engine/core/result.h"
#include "ks1/ui/scene.h"

namespace app::window {

// The pixel area a window's grid covers and the grid's size in units (0 counts as 1).
struct GridArea {
    std::uint32_t x0 = 0, y0 = 0;
    std::uint32_t width = 0, height = 0;
    std::uint32_t grid_x = 320, grid_y = 200;
};

struct PanelHit {
    std::string panel;
    std::int32_t x = 0, y = 0;  // from the panel's top-left pixel
    bool operator==(const PanelHit&) const = default;
};

// The shown panel under pixel (x, y): in the main window the docked panels, in a panel window
// the panels placed in it. Overlays beat docked panels, then the higher priority, then the
// later entry. The Tooltip is never hit; a rectangle's right and bottom edges are outside it.
std::optional<PanelHit> panel_at(const panels::PanelRegistry& registry,
                                 const ks1::scene::Scene& scene, bool in_panel_window,
                                 std::uint64_t window_id, std::uint32_t x, std::uint32_t y,
                                 const GridArea& area);

// The picture as PNG; none when it holds no pixels, fewer or more than width x height, or
// cannot be encoded.
std::optional<engine::Bytes> encode_window_png(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint32_t> pixels);

}  // namespace app::window
