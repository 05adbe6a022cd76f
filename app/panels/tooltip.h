#pragma once

// The Tooltip panel: a small blue box of white text beside the pointer, or against a fixed
// edge, while the pointer rests on a panel that explains what lies under it. Its text comes
// from the fight's hover information, a panel's tooltip label, the marching-order help and a
// summary of the marching order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/registry.h"
#include "app/panels/view.h"

namespace app::tooltip {

// Where the tooltip goes: its rectangle in its owner's canvas and the owner's window (none:
// the main window).
struct Placement {
    panels::PanelRect rect;
    std::optional<std::uint64_t> owner;
    bool operator==(const Placement&) const = default;
};

// The marching order is being edited: the ground menu's marching-order screen is up, or the
// party strip reports editing.
bool formation_editing(const panels::GameView& view);

bool active(const panels::GameView& view);

// The tooltip's first text.
std::string hover_text(const ks1::scene::Scene& scene, const panels::GameView& view);

// "Marching order: " and the placed members in marching order.
std::string marching_summary(engine::ByteView party);

// The hover text and the detail texts the extension asks for, each with its control
// characters as spaces, wrapped at n characters (0 counts as 1).
std::vector<std::string> lines(const ks1::scene::Scene& scene, const panels::GameView& view,
                               std::size_t n);

// The box's corner beside the pointer (px, py) within an owner of ow x oh.
std::pair<std::int64_t, std::int64_t> near_pointer(std::int64_t px, std::int64_t py, std::int64_t w,
                                                   std::int64_t h, std::int64_t ow,
                                                   std::int64_t oh);

// The tooltip's place, or none when it is hidden.
std::optional<Placement> placement(const panels::PanelRegistry& registry,
                                   const ks1::scene::Scene& scene, const panels::GameView& view);

void draw(const ks1::scene::Scene& scene, const panels::GameView& view, panels::PanelCanvas& canvas,
          const assets::PanelAssets& assets);

class TooltipView final : public panels::PanelView {
public:
    explicit TooltipView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override { return tooltip::active(view); }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        tooltip::draw(scene, view, canvas, *assets_);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView&,
                               const window::PointerEvent&, std::int32_t, std::int32_t) override {
        return {};
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::tooltip
