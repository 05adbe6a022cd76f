#pragma once

// The Cargo panel, a page of the ground game's cargo list with a "-" and a "+" on every row,
// and the Buy panel, the confirmation asked for a priced shop row picked on the screen. Both
// answer with the native keys the pending list decision expects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::assets {
struct PanelAssets;
}

namespace app::shop {

// A row label split at its "^": the name and the price text ("$" and the second part's digits,
// or the second part itself when it has none; empty without a "^").
struct LabelSplit {
    std::vector<std::string> parts;
    std::string name, price;
};
LabelSplit split_label(const std::string& label);

// "$" and the price when it is not 0, else the label's price text.
std::string price_text(const engine::play::Row& row);

}  // namespace app::shop

namespace app::cargo {

// The pending decision's list while it is the cargo list (a list at "t" 11571 with increase
// keys whose title names cargo).
const engine::play::List* is_cargo_list(const std::optional<engine::play::Decision>& decision);

// The shown rows [first, first + count): from a "page:FIRST+COUNT/MORE" hint, else every row;
// at most 15 and at least one slot.
std::pair<std::size_t, std::size_t> row_window(const engine::play::Decision& decision);

// The title as shown: "Cargo" without one, trailing colons then surrounding white space cut.
std::string shown_title(const std::optional<std::string>& title);

bool active(const panels::GameView& view);
void draw(const assets::PanelAssets& assets, const panels::GameView& view,
          panels::PanelCanvas& canvas);
window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y);

class CargoView : public panels::PanelView {
public:
    explicit CargoView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override { return cargo::active(view); }
    void draw(const ks1::scene::Scene&, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) cargo::draw(*assets_, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return cargo::pointer(view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::cargo

namespace app::buy {

// The pending decision's list and its first row holding a "$", while it is a priced shop list
// (a list at "t" 11571 that is not the cargo list).
struct PricedRow {
    const engine::play::List* list = nullptr;
    std::size_t row = 0;
};
std::optional<PricedRow> priced_row(const std::optional<engine::play::Decision>& decision);

// A title that names selling.
bool is_sell_list(const engine::play::Decision& decision);

// The dialog's question for a row.
std::string question(const engine::play::Decision& decision, const engine::play::Row& row);

bool active(const panels::GameView& view);
void draw(const assets::PanelAssets& assets, const panels::GameView& view,
          panels::PanelCanvas& canvas);
window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y);

class BuyView : public panels::PanelView {
public:
    explicit BuyView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override { return buy::active(view); }
    void draw(const ks1::scene::Scene&, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) buy::draw(*assets_, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return buy::pointer(view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::buy
