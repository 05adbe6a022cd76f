/*
 * Finds the panel under a pixel and encodes a window's pixels as PNG. For the hit test, each entry
 * that can show in the given window has its grid rectangle turned into pixel edges, and the
 * best-ranked one holding the point wins. The two functions share no state.
 */
#include "app/window/hit_test.h"

#include <algorithm>
#include <tuple>

#include "app/ovrel/png.h"

namespace app::window {

namespace {

// One edge in pixels: origin + min(size, size * max(0, units) / grid), in unsigned 64 bits.
std::uint64_t edge(std::uint32_t origin, std::uint32_t size, std::int64_t units,
                   std::uint32_t grid) {
    // Negative units count as 0 and a zero grid as 1, which avoids a division by zero. Origin 10,
    // size 640, grid 64 and 3 units give 10 + 640 * 3 / 64 = 40.
    const std::uint64_t u = static_cast<std::uint64_t>(std::max<std::int64_t>(0, units));
    const std::uint64_t g = std::max<std::uint32_t>(grid, 1);
    return origin + std::min<std::uint64_t>(size, std::uint64_t{size} * u / g);
}

}  // namespace

std::optional<PanelHit> panel_at(const panels::PanelRegistry& registry,
                                 const ks1::scene::Scene& scene, bool in_panel_window,
                                 std::uint64_t window_id, std::uint32_t x, std::uint32_t y,
                                 const GridArea& area) {
    std::optional<PanelHit> best;
    std::tuple<bool, std::uint8_t, std::size_t> best_key{};
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        const panels::PanelEntry& e = registry.entries[i];
        if (e.hidden || e.name == "Tooltip") continue;
        if (!e.kinds.empty() && std::ranges::find(e.kinds, scene.kind) == e.kinds.end()) continue;
        if (e.available && !e.available(scene)) continue;
        std::int64_t rx = 0, ry = 0, rw = 0, rh = 0;
        if (const auto* d = std::get_if<panels::Docked>(&e.placement)) {
            // A docked panel with an owner is hit only in that owner's window, one without only in
            // the main window.
            const bool here = e.owner ? in_panel_window && *e.owner == window_id : !in_panel_window;
            if (!here) continue;
            rx = d->rect.x;
            ry = d->rect.y;
            rw = d->rect.width;
            rh = d->rect.height;
        } else if (const auto* w = std::get_if<panels::InWindow>(&e.placement)) {
            if (!in_panel_window || w->window != window_id) continue;
            rw = w->width;
            rh = w->height;
        } else {
            continue;
        }
        const std::uint64_t left = edge(area.x0, area.width, rx, area.grid_x);
        // The far edge is rounded from the summed units, not from a pixel width, so adjoining
        // panels meet without gap or overlap. It is exclusive: a point on it belongs to the
        // neighbour.
        const std::uint64_t right = edge(area.x0, area.width, rx + rw, area.grid_x);
        const std::uint64_t top = edge(area.y0, area.height, ry, area.grid_y);
        const std::uint64_t bottom = edge(area.y0, area.height, ry + rh, area.grid_y);
        if (x < left || x >= right || y < top || y >= bottom) continue;
        // The greatest key wins: a side below 2 beats any priority, then higher priority counts,
        // then the later entry. The index makes every key distinct, so there are no ties.
        const std::tuple key{static_cast<std::uint8_t>(e.side) < 2, e.priority, i};
        if (best && key < best_key) continue;
        best_key = key;
        best = PanelHit{e.name, static_cast<std::int32_t>(x - left),
                        static_cast<std::int32_t>(y - top)};
    }
    return best;
}

std::optional<engine::Bytes> encode_window_png(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint32_t> pixels) {
    if (pixels.empty() || pixels.size() != static_cast<std::uint32_t>(width * height))
        return std::nullopt;
    auto png = png::encode_rgb(width, height, pixels);
    if (!png) return std::nullopt;
    return std::move(*png);
}

}  // namespace app::window
