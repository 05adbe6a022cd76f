#pragma once

// The "Menu" overlay of party combat: the ground game's action menu as a framed box of
// word-wrapped entries, the entry under the menu cursor highlighted; a click, Enter, Esc or a
// letter chooses an entry or closes the menu. Also the entries' labels with their keys.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/mouse/key_labels.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/stage_state/orders.h"
#include "ks1/ui/scene.h"

namespace app::choices {

// An action-menu entry's text: its label with the key letter marked, or the key named in
// front, and the reason it is unavailable in brackets after it.
LabelMark command_label(const ks1::orders::MenuItem& item);

}  // namespace app::choices

namespace app::menu_panel {

// Characters a line at a panel width: max(1, (width - 6) / 6).
std::size_t line_length(std::uint32_t width);

// The entry's text in lines of that many characters.
std::vector<std::string> entry_lines(const ks1::orders::MenuItem& item, std::uint32_t width);

// The entry the cursor stands on: the view's menu cursor inside the menu, else the menu's own.
std::size_t selected_entry(const ks1::orders::Menu& menu, const panels::GameView& view);

// Choosing entry i: the game carries it out, then the menu closes.
window::UiCommands choose_item(std::size_t i);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);
window::UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class MenuView : public panels::PanelView {
public:
    explicit MenuView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) menu_panel::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return menu_panel::pointer(scene, view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::menu_panel
