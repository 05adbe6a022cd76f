#pragma once

// The Combat controls bar of party combat: Fire (or Confirm while rapid-fire targets are being
// chosen), Reload, Orders, Break or Regroup and End turn; the who-goes-first choice when the
// squad turn asks it. Reload, Break/Regroup and Fire open the acting member's action menu and
// arm a pick that chooses the matching entry by itself as soon as the game shows the menu.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::panels {

// The button under a point of a bar W wide: 0 to 4, or none.
std::optional<std::uint8_t> fifth_band(std::int32_t x, std::int32_t y, std::uint32_t w);

// The option with that id of the combat-turn decision for that member, or none.
const engine::play::DecisionOption* find_command(const std::optional<engine::play::Decision>& d,
                                                 std::uint8_t member, std::string_view id);

// The pick a button stands for (without its context), or none.
std::optional<ArmedPick> slot_pointer_action(std::optional<std::uint8_t> band,
                                             const ks1::scene::Scene& scene);

// The view target of an action menu's target.
ViewTarget view_target(const ks1::orders::Target& target);

// The pass over every panel's pointer commands: clears or arms the pick, and for an armed
// button replaces the commands by the hover and the menu of its target.
window::UiCommands route_panel_pointer(std::string_view name, const ks1::scene::Scene& scene,
                                       GameView& view, const window::PointerEvent& event,
                                       std::int32_t x, std::int32_t y, window::UiCommands commands);

// Every frame step: drops a stale follow-up, and once the game shows the armed menu picks its
// entry (or closes a menu without one).
window::UiCommands sync_combat_hover(const ks1::scene::Scene& scene, GameView& view);

}  // namespace app::panels

namespace app::combat_controls {

// No decision pending, or a ground or combat-turn one.
bool active(const panels::GameView& view);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class CombatControlsView final : public panels::PanelView {
public:
    explicit CombatControlsView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override {
        return combat_controls::active(view);
    }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) combat_controls::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return combat_controls::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::combat_controls
