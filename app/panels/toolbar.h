#pragma once

// The "Commands" tool bar of ground play: the "cmd:" options of the pending ground decision as
// a paged grid of buttons; a click answers the decision with that command's keys.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/core/exclusive_cell.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::toolbar {

struct ToolbarState {
    static constexpr const char* kWhat = "panels: the Commands tool bar";
    std::size_t page = 0;
    // The last pending ground decision that offered commands, drawn between two decisions.
    std::optional<engine::play::Decision> stored;
};

// The indices of the options whose id begins with "cmd:", in order.
std::vector<std::size_t> command_rows(std::span<const engine::play::DecisionOption> options);

// Shown unless the classic layout is on, and always while a ground decision offers commands;
// a pending decision replaces the stored one (by itself when it offers commands, else none).
bool active(ToolbarState& state, const panels::GameView& view);

void draw(const assets::PanelAssets& assets, ToolbarState& state, const panels::GameView& view,
          panels::PanelCanvas& canvas);
window::UiCommands pointer(ToolbarState& state, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class ToolbarView : public panels::PanelView {
public:
    explicit ToolbarView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override {
        return toolbar::active(*state_.take(), view);
    }
    void draw(const ks1::scene::Scene&, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) toolbar::draw(*assets_, *state_.take(), view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return toolbar::pointer(*state_.take(), view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
    mutable engine::ExclusiveCell<ToolbarState> state_;
};

}  // namespace app::toolbar
