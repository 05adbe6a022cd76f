#pragma once

// The Minimap panel: the whole map of the level, one tile colour a cell, the NPCs and the party
// as dots and a white frame around what the Viewport shows; a click or a drag on it moves the
// Viewport's free view there.

#include <cstdint>
#include <memory>

#include "app/panels/assets.h"
#include "app/panels/view.h"

namespace app::minimap {

// The cell size and margins of a map fitted into a w x h panel.
struct Placement {
    float s = 0.0f, mx = 0.0f, my = 0.0f;
};
Placement placement(const ks1::scene::Scene& scene, std::uint32_t w, std::uint32_t h);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class MinimapView final : public panels::PanelView {
public:
    explicit MinimapView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}

    bool active(const panels::GameView& /*view*/) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        minimap::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return minimap::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::minimap
