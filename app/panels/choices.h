#pragma once

// The "Choices" panel: the pending decision as a readable, clickable list (a title, a paging
// line, one row per option or list row and a bar of buttons) whose clicks, wheel turns and
// keys become the native input the 1990 routine reads. Also the row labels the tool bar draws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/mouse/key_labels.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/core/exclusive_cell.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::choices {

struct ChoicesState {
    static constexpr const char* kWhat = "panels: the Choices panel";
    std::string key;  // the identity of the decision last shown
    std::size_t page = 0;
    std::size_t selected = 0;
};

// One button along the bottom of the panel.
struct Button {
    std::string label;
    bool enabled = true;
    panels::PanelRect rect;
};

// A menu of up to 12 options has none, a longer one "Previous" and "Next"; a list has
// "Previous", "Next", "-" and "+" when it has those keys, "OK" and one button per option.
// They share the width evenly on the bottom 12 pixels.
std::vector<Button> bottom_buttons(const engine::play::Decision& decision, std::uint32_t width,
                                   std::uint32_t height);

// The rows a page holds at a panel height; at least 1.
std::size_t rows_per_page(const engine::play::Decision& decision, std::uint32_t height);

// A new decision (context, default, list and options compared) turns to the first page and
// selects the list's current row or the default option.
void sync_state(ChoicesState& state, const engine::play::Decision& decision);

// Option i as a row shows it: marked at its hot letter, else with its named key after it in
// brackets.
LabelMark menu_row_label(const engine::play::Decision& decision, std::size_t i);

// The first enabled option whose hot letter is the typed ASCII letter.
std::optional<std::size_t> letter_option(const engine::play::Decision& decision, std::uint16_t key);

// A list's "OK", "-" or "+" on the selected row: the row's keys, then the step's keys, each
// with its release; nothing when the row is disabled, at its bound or the keys are missing.
window::UiCommands step_quantity(const ChoicesState& state, const engine::play::Decision& decision,
                                 std::string_view label);

void draw(const assets::PanelAssets& assets, ChoicesState& state, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);
window::UiCommands pointer(ChoicesState& state, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

// Reached only by name: never shown by the layout.
class ChoicesView : public panels::PanelView {
public:
    explicit ChoicesView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView&) const override { return false; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) choices::draw(*assets_, *state_.take(), scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return choices::pointer(*state_.take(), view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
    mutable engine::ExclusiveCell<ChoicesState> state_;
};

}  // namespace app::choices
