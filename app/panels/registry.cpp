/*
 * Builds the table of interface panels that layout, drawing and pointer routing work from, and
 * answers lookups by name. `build_registry` lists the entries first, then keeps a copy of their
 * sizes and attaches a view to each by matching its name. The views that draw with assets share
 * one asset object with the registry, so it is settled before they are made. The names are the
 * link to the rest of the program: routing and drawing compare them as strings, so a renamed entry
 * has to be renamed there as well.
 */
#include "app/panels/registry.h"

#include <algorithm>

#include "app/panels/assets.h"
#include "app/panels/choices.h"
#include "app/panels/combat_controls.h"
#include "app/panels/combat_log.h"
#include "app/panels/initiative.h"
#include "app/panels/menu_panel.h"
#include "app/panels/minimap.h"
#include "app/panels/ovrel_panel.h"
#include "app/panels/party_strip.h"
#include "app/panels/picture.h"
#include "app/panels/shop.h"
#include "app/panels/side_panel.h"
#include "app/panels/textbox.h"
#include "app/panels/toolbar.h"
#include "app/panels/tooltip.h"
#include "app/panels/viewport.h"

namespace app::panels {

namespace {

bool in_combat(const ks1::scene::Scene& scene) {
    return scene.combat.present;
}

bool menu_open(const ks1::scene::Scene& scene) {
    return scene.combat.menu.has_value();
}

}  // namespace

PanelRegistry build_registry(std::shared_ptr<const assets::PanelAssets> assets) {
    using S = PanelSide;
    using K = ks1::scene::ScreenKind;
    // name, size, min size, may hide, may window; side, priority, screens, classic, available
    // clang-format off
    PanelRegistry registry;
    // The values are positional and follow the field order of `PanelEntry`. Entry order matters
    // too: drawing sorts stably by priority, so panels of equal priority, such as Text input,
    // Continue and Buy at 96, stack in the order listed here. The classic rectangles of the Party
    // strip, Viewport, Combat log and Side panel tile the 320 x 200 screen without gaps (54 + 112
    // + 34 = 200 and 192 + 128 = 320), and the drawing code compares against the same four
    // rectangles.
    registry.entries = {
        {"Text input", {304, 156}, {304, 156}, false, false,
         S::Centred, 96, {}, std::nullopt, nullptr},
        {"Continue", {320, 200}, {320, 200}, false, false,
         S::Centred, 96, {}, std::nullopt, nullptr},
        {"Tooltip", {320, 12}, {1, 12}, false, false,
         S::Anchored, 95, {K::Ground, K::Space}, std::nullopt, nullptr},
        {"Combat controls", {320, 22}, {320, 22}, false, true,
         S::Top, 6, {K::Ground}, std::nullopt, in_combat},
        {"Picture", {320, 200}, {320, 200}, false, false,
         S::Fill, 0, {K::Picture, K::Startup, K::Cg, K::Intro, K::Record, K::Space},
         PanelRect{0, 0, 320, 200}, nullptr},
        {"Party strip", {320, 64}, {320, 54}, false, true,
         S::Top, 0, {K::Ground}, PanelRect{0, 0, 320, 54}, nullptr},
        {"Initiative order", {320, 24}, {64, 24}, true, true,
         S::Top, 5, {K::Ground}, std::nullopt, nullptr},
        {"Minimap", {128, 64}, {64, 48}, true, true,
         S::Right, 8, {K::Ground}, std::nullopt, nullptr},
        {"Side panel", {128, 146}, {128, 146}, false, true,
         S::Right, 10, {K::Ground}, PanelRect{192, 54, 128, 146}, nullptr},
        {"Combat log", {192, 36}, {64, 27}, false, true,
         S::Bottom, 20, {K::Ground}, PanelRect{0, 166, 192, 34}, nullptr},
        {"Viewport", {192, 112}, {192, 112}, false, false,
         S::Fill, 30, {K::Ground}, PanelRect{0, 54, 192, 112}, nullptr},
        {"Ovrel", {320, 250}, {320, 250}, false, false,
         S::Centred, 100, {}, std::nullopt, nullptr},
        {"Commands", {320, 36}, {100, 36}, false, false,
         S::Bottom, 80, {K::Ground}, std::nullopt, nullptr},
        {"Choices", {304, 180}, {120, 60}, false, false,
         S::Centred, 95, {}, std::nullopt, nullptr},
        {"Cargo", {320, 200}, {320, 200}, false, false,
         S::Centred, 95, {K::Ground, K::Picture}, std::nullopt, nullptr},
        {"Buy", {240, 64}, {240, 64}, false, false,
         S::Centred, 96, {K::Ground, K::Picture}, std::nullopt, nullptr},
        {"Menu", {176, 94}, {176, 94}, false, false,
         S::Anchored, 90, {K::Ground}, std::nullopt, menu_open},
    };
    // clang-format on
    for (PanelEntry& entry : registry.entries) {
        // Taken before anything can resize a panel, so these stay the registered sizes whatever
        // happens to `size` and `min_size` later.
        entry.default_size = entry.size;
        entry.default_min_size = entry.min_size;
        // The rectangle is dereferenced without a test, so the Picture entry above must keep its
        // classic rectangle.
        if (entry.name == "Picture")
            entry.view = std::make_shared<picture::PictureView>(*entry.classic);
        if (entry.name == "Continue") entry.view = std::make_shared<continue_panel::ContinueView>();
    }
    // Null is replaced by an empty asset object, so the views below receive a real pointer in
    // either case. This has to come before the second loop, which copies the pointer into them.
    registry.assets = assets ? std::move(assets) : std::make_shared<const assets::PanelAssets>();
    // A name that matches no entry here is not reported: the entry keeps a null view, answers no
    // pointer event and shows at most its part of the 1990 screen.
    for (PanelEntry& entry : registry.entries) {
        if (entry.name == "Cargo") entry.view = std::make_shared<cargo::CargoView>(registry.assets);
        if (entry.name == "Buy") entry.view = std::make_shared<buy::BuyView>(registry.assets);
        if (entry.name == "Text input")
            entry.view = std::make_shared<textbox::TextBoxView>(registry.assets);
        if (entry.name == "Choices")
            entry.view = std::make_shared<choices::ChoicesView>(registry.assets);
        if (entry.name == "Commands")
            entry.view = std::make_shared<toolbar::ToolbarView>(registry.assets);
        if (entry.name == "Menu")
            entry.view = std::make_shared<menu_panel::MenuView>(registry.assets);
        if (entry.name == "Viewport")
            entry.view = std::make_shared<viewport::ViewportView>(registry.assets);
        if (entry.name == "Minimap")
            entry.view = std::make_shared<minimap::MinimapView>(registry.assets);
        if (entry.name == "Party strip")
            entry.view = std::make_shared<party_strip::PartyStripView>(registry.assets);
        if (entry.name == "Combat controls")
            entry.view = std::make_shared<combat_controls::CombatControlsView>(registry.assets);
        if (entry.name == "Initiative order")
            entry.view = std::make_shared<initiative::InitiativeView>(registry.assets);
        if (entry.name == "Combat log")
            entry.view = std::make_shared<combat_log::CombatLogView>(registry.assets);
        if (entry.name == "Tooltip")
            entry.view = std::make_shared<tooltip::TooltipView>(registry.assets);
        if (entry.name == "Ovrel") entry.view = std::make_shared<ovrel::OvrelView>(registry.assets);
        if (entry.name == "Side panel")
            entry.view = std::make_shared<side_panel::SidePanelView>(registry.assets);
    }
    return registry;
}

// The strings are copied, so the list stays usable when the registry changes or goes away.
std::vector<std::string> names(const PanelRegistry& registry) {
    std::vector<std::string> out;
    out.reserve(registry.entries.size());
    for (const PanelEntry& entry : registry.entries) out.push_back(entry.name);
    return out;
}

PanelPlacement placement_of(const PanelRegistry& registry, std::string_view name) {
    const auto it = std::ranges::find(registry.entries, name, &PanelEntry::name);
    // An unknown name looks the same as a hidden panel, so callers need no separate case for it.
    if (it == registry.entries.end()) return Hidden{};
    return it->placement;
}

}  // namespace app::panels
