#pragma once

// The Initiative order band of party combat: the round, the two sides' tactics pools and the
// coming units from left to right with their figures and names, the acting one framed; with
// the View menu's toggle on outside the squad turn, the party in marching order.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/ui/scene.h"

namespace app::initiative {

// One entry: side 0 a party member by slot, 1 an NPC by number.
using Entry = std::pair<std::uint8_t, std::uint8_t>;

// The entries shown: the first 37 of the turn order in the squad turn, else (an empty order,
// or the toggle on) the present members in marching order.
std::vector<Entry> entries(const ks1::scene::Scene& scene, const panels::GameView& view);

// The width of one entry of n in a band W wide: 24 to 64.
std::uint32_t entry_width(std::uint32_t width, std::size_t n);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class InitiativeView final : public panels::PanelView {
public:
    explicit InitiativeView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) initiative::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return initiative::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::initiative
