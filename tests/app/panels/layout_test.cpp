// The layout pass over the real registry: which panels are shown and the rectangles they get,
// for the presets, the log sizes, the user's hidden minimap, other screens and empty canvases;
// the overlay placement and sizes.

#include "app/panels/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "app/panels/registry.h"

namespace {

using app::PanelHost;
using app::panels::Docked;
using app::panels::GameView;
using app::panels::InWindow;
using app::panels::PanelRect;
using app::panels::PanelRegistry;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

// What a pass gives one panel: a rectangle, or hidden.
using Outcome = std::optional<PanelRect>;

struct Case {
    const char* what;
    std::uint32_t width = 640, height = 400;
    std::uint8_t preset = 0;
    bool fixed = true;
    ScreenKind kind = ScreenKind::Ground;
    bool combat = false;
    std::uint8_t log_lines = 3;
    bool log_expanded = false;
    std::vector<std::pair<std::string, PanelHost>> hosts{};
    std::optional<engine::play::Decision> pending{};
    std::map<std::string, Outcome> want;  // the panels checked; others are not looked at
};

Outcome outcome(const PanelRegistry& registry, const std::string& name) {
    for (const auto& e : registry.entries) {
        if (e.name != name) continue;
        if (e.hidden) return std::nullopt;
        if (const auto* d = std::get_if<Docked>(&e.placement)) return d->rect;
        return PanelRect{-1, -1, 0, 0};  // in a window of its own
    }
    ADD_FAILURE() << "no panel " << name;
    return std::nullopt;
}

std::string text(const Outcome& o) {
    if (!o) return "hidden";
    return "(" + std::to_string(o->x) + ", " + std::to_string(o->y) + ", " +
           std::to_string(o->width) + ", " + std::to_string(o->height) + ")";
}

// A pending decision of a kind with one option of an id.
engine::play::Decision pending(std::uint8_t kind, std::string id) {
    engine::play::Decision d;
    d.kind = kind;
    d.options.push_back({std::move(id), "Party", {engine::input::Key{0x119}}, nullptr, true});
    if (kind == engine::play::kNumber)
        d.text = engine::play::TextInput{4, engine::play::Digits{}, {}, std::nullopt};
    return d;
}

TEST(DockPanels, Table) {
    const Outcome hidden = std::nullopt;
    const std::vector<Case> cases = {
        {.what = "320x200 fixed view, 3 log lines: the initiative order gives way",
         .width = 320,
         .height = 200,
         .want = {{"Commands", PanelRect{0, 164, 320, 36}},
                  {"Party strip", PanelRect{0, 0, 320, 54}},
                  {"Initiative order", hidden},
                  {"Combat controls", PanelRect{0, 54, 320, 22}},
                  {"Minimap", hidden},
                  {"Side panel", PanelRect{192, 76, 128, 88}},
                  {"Combat log", PanelRect{0, 137, 192, 27}},
                  {"Viewport", PanelRect{0, 76, 192, 61}},
                  {"Picture", hidden},
                  {"Continue", hidden}}},
        // 640 x 400 without the fixed view: 36 for the tool bar, 64 + 24 for the strip and the
        // initiative order (the combat controls are out of a fight), a column of 128 with the
        // minimap's 64 over the side panel; the log wants 9 n + 9.
        {.what = "640x400, log lines 0 count as 2",
         .fixed = false,
         .log_lines = 0,
         .want = {{"Party strip", PanelRect{0, 0, 640, 64}},
                  {"Initiative order", PanelRect{0, 64, 640, 24}},
                  {"Combat controls", hidden},
                  {"Minimap", PanelRect{512, 88, 128, 64}},
                  {"Side panel", PanelRect{512, 152, 128, 212}},
                  {"Combat log", PanelRect{0, 337, 512, 27}},
                  {"Viewport", PanelRect{0, 88, 512, 249}}}},
        {.what = "640x400, log lines 1 count as 2",
         .fixed = false,
         .log_lines = 1,
         .want = {{"Combat log", PanelRect{0, 337, 512, 27}}}},
        // The screen keeps under 112 lines even with the initiative order given way.
        {.what = "640x400, log lines 25 count as 20",
         .fixed = false,
         .log_lines = 25,
         .want = {{"Combat log", PanelRect{0, 175, 512, 189}},
                  {"Initiative order", hidden},
                  {"Viewport", PanelRect{0, 64, 512, 111}}}},
        {.what = "640x400, the expanded log wants half the height",
         .fixed = false,
         .log_expanded = true,
         .want = {{"Combat log", PanelRect{0, 164, 512, 200}}}},
        // The combat controls join the top in a fight; with the fixed view the log leaves 112.
        {.what = "640x400 fixed view in a fight",
         .combat = true,
         .want = {{"Combat controls", PanelRect{0, 88, 640, 22}},
                  {"Minimap", PanelRect{512, 110, 128, 64}},
                  {"Side panel", PanelRect{512, 174, 128, 190}},
                  {"Combat log", PanelRect{0, 328, 512, 36}},
                  {"Viewport", PanelRect{0, 110, 512, 218}}}},
        {.what = "the user's hidden minimap keeps its room",
         .fixed = false,
         .hosts = {{"Minimap", PanelHost::Hidden}},
         .want = {{"Minimap", hidden}, {"Side panel", PanelRect{512, 152, 128, 212}}}},
        {.what = "classic: the 1990 places, the tool bar over the bottom",
         .preset = 1,
         .combat = true,
         .pending = pending(engine::play::kGround, "cmd:party"),
         .want = {{"Party strip", PanelRect{0, 0, 320, 54}},
                  {"Side panel", PanelRect{192, 54, 128, 146}},
                  {"Combat log", PanelRect{0, 166, 192, 34}},
                  {"Viewport", PanelRect{0, 54, 192, 112}},
                  {"Commands", PanelRect{0, 364, 640, 36}},
                  {"Combat controls", hidden},
                  {"Initiative order", hidden},
                  {"Minimap", hidden}}},
        {.what = "classic without commands to offer: no tool bar",
         .preset = 1,
         .pending = pending(engine::play::kGround, "walk:n"),
         .want = {{"Commands", hidden}}},
        {.what = "a picture screen: the picture takes everything",
         .width = 320,
         .height = 200,
         .kind = ScreenKind::Picture,
         .want = {{"Picture", PanelRect{0, 0, 320, 200}},
                  {"Commands", hidden},
                  {"Party strip", hidden},
                  {"Viewport", hidden}}},
        {.what = "a zero canvas",
         .width = 0,
         .height = 0,
         .pending = pending(engine::play::kNumber, "back"),
         .want = {{"Commands", PanelRect{0, 0, 0, 0}},
                  {"Party strip", PanelRect{0, 0, 0, 0}},
                  {"Viewport", PanelRect{0, 0, 0, 0}},
                  {"Text input", PanelRect{0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        PanelRegistry registry = app::panels::build_registry();
        GameView view;
        view.layout_preset = c.preset;
        view.fixed_view = c.fixed;
        view.log_lines = c.log_lines;
        view.log_expanded = c.log_expanded;
        view.host_overrides = c.hosts;
        view.pending = c.pending;
        Scene scene(c.kind);
        scene.combat.present = c.combat;
        app::layout::dock_panels(registry, scene, view, c.width, c.height);
        EXPECT_EQ(registry.preset, c.preset) << c.what;
        for (const auto& [name, want] : c.want)
            EXPECT_EQ(text(outcome(registry, name)), text(want)) << c.what << ": " << name;
    }
}

TEST(DockPanels, WindowPlacementsStayAndAGivenWayPanelComesBack) {
    PanelRegistry registry = app::panels::build_registry();
    GameView view;
    view.fixed_view = true;
    for (auto& e : registry.entries)
        if (e.name == "Side panel") e.placement = InWindow{7, 128, 146};
    const Scene ground(ScreenKind::Ground);
    app::layout::dock_panels(registry, ground, view, 320, 200);
    EXPECT_EQ(text(outcome(registry, "Side panel")), text(PanelRect{-1, -1, 0, 0}));
    // The minimap finds no room in the column and is hidden; in the pass after the initiative
    // order gave way no docked panel is left on the right, so the screen takes the width.
    EXPECT_EQ(text(outcome(registry, "Minimap")), "hidden");
    EXPECT_EQ(text(outcome(registry, "Viewport")), text(PanelRect{0, 76, 320, 61}));
    // Hidden for one pass only: a larger canvas shows it again.
    EXPECT_EQ(text(outcome(registry, "Initiative order")), "hidden");
    app::layout::dock_panels(registry, ground, view, 640, 480);
    EXPECT_NE(text(outcome(registry, "Initiative order")), "hidden");
}

TEST(PlacementOf, AnEntrysPlacementAndHiddenForAnUnknownName) {
    PanelRegistry registry = app::panels::build_registry();
    for (auto& e : registry.entries)
        if (e.name == "Side panel") e.placement = InWindow{7, 128, 146};
    const auto placed = app::panels::placement_of(registry, "Side panel");
    ASSERT_TRUE(std::holds_alternative<InWindow>(placed));
    EXPECT_EQ(std::get<InWindow>(placed).window, 7u);
    EXPECT_EQ(std::get<InWindow>(placed).height, 146u);
    EXPECT_TRUE(std::holds_alternative<Docked>(app::panels::placement_of(registry, "Viewport")));
    EXPECT_TRUE(
        std::holds_alternative<app::panels::Hidden>(app::panels::placement_of(registry, "Flight")));
}

TEST(PlaceOverlays, CentredAnchoredAndCutToTheRoom) {
    PanelRegistry registry = app::panels::build_registry();
    GameView view;
    view.pending = pending(engine::play::kNumber, "back");  // the text input box shows
    Scene scene(ScreenKind::Ground);
    ks1::orders::Menu menu;
    menu.items.push_back({'a', "Attack", {}, std::nullopt});
    menu.items.push_back({'w', "Walk over there now", {}, std::nullopt});
    scene.combat.menu = menu;
    view.menu_tag = 0;
    view.popup_x = 600;
    view.popup_y = 5;
    app::layout::dock_panels(registry, scene, view, 640, 400);
    // "Walk over there now" is 19 characters: 6 x 19 + 6 wide, one line each.
    EXPECT_EQ(text(outcome(registry, "Menu")), text(PanelRect{520, 5, 120, 22}));
    EXPECT_EQ(text(outcome(registry, "Text input")), text(PanelRect{168, 122, 304, 156}));
    // An anchor at (0, 0) goes to the viewport's corner.
    view.popup_x = view.popup_y = 0;
    app::layout::dock_panels(registry, scene, view, 640, 400);
    const Outcome viewport = outcome(registry, "Viewport");
    ASSERT_TRUE(viewport);
    EXPECT_EQ(text(outcome(registry, "Menu")),
              text(PanelRect{viewport->x + 4, viewport->y + 4, 120, 22}));
    // A room smaller than the overlay cuts it before it is placed.
    app::layout::dock_panels(registry, scene, view, 100, 50);
    EXPECT_EQ(text(outcome(registry, "Continue")), "hidden");
    EXPECT_EQ(text(outcome(registry, "Text input")), text(PanelRect{0, 0, 100, 50}));
    EXPECT_EQ(text(outcome(registry, "Tooltip")), "hidden");
}

TEST(FitTextSize, MenuSizes) {
    Scene scene(ScreenKind::Ground);
    EXPECT_EQ(app::layout::fit_text_size(scene, 100, 50), (app::layout::Size{100, 50}));
    EXPECT_EQ(app::layout::fit_text_size(scene, 640, 400), (app::layout::Size{176, 94}));
    scene.combat.menu = ks1::orders::Menu{};
    EXPECT_EQ(app::layout::fit_text_size(scene, 640, 400), (app::layout::Size{6, 4}));
    scene.combat.menu->items.push_back({'x', "one two three four", {}, std::nullopt});
    // 18 characters want 114 pixels; in 60 the lines hold 9: "one two", "three", "four".
    EXPECT_EQ(app::layout::fit_text_size(scene, 640, 400), (app::layout::Size{114, 13}));
    EXPECT_EQ(app::layout::fit_text_size(scene, 60, 400), (app::layout::Size{60, 31}));
}

TEST(ChoicesSize, MenusAndLists) {
    engine::play::Decision menu;
    EXPECT_EQ(app::layout::choices_size(menu), (app::layout::Size{120, 36}));
    menu.title = std::string(30, 't');
    for (int i = 0; i < 13; ++i) menu.options.push_back({"o", "label", {}, {}, true});
    // 30 x 6 + 16 wide; 12 rows of 12 + 24, and 12 more for more than 12 options.
    EXPECT_EQ(app::layout::choices_size(menu), (app::layout::Size{196, 180}));
    engine::play::Decision list;
    list.list = engine::play::List{};
    list.list->rows.push_back({"r", "Rations", true, 5, 10, 0, 0, {}});
    // 7 + 20 characters for a quantity row; one row and the list's button row.
    EXPECT_EQ(app::layout::choices_size(list), (app::layout::Size{178, 48}));
}

TEST(PanelOrder, TheRegistrysDockedOrder) {
    const PanelRegistry registry = app::panels::build_registry();
    std::vector<std::size_t> docked;
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        const auto side = registry.entries[i].side;
        if (side >= app::panels::PanelSide::Top && side <= app::panels::PanelSide::Right &&
            registry.entries[i].name != "Commands")
            docked.push_back(i);
    }
    std::ranges::stable_sort(docked, [&](std::size_t a, std::size_t b) {
        return app::layout::panel_order(registry, a, b);
    });
    std::vector<std::string> names;
    for (const std::size_t i : docked) names.push_back(registry.entries[i].name);
    EXPECT_EQ(names, (std::vector<std::string>{"Party strip", "Initiative order", "Combat controls",
                                               "Minimap", "Side panel", "Combat log"}));
}

TEST(PickPanelToHide, LargestPriorityLaterAmongEquals) {
    PanelRegistry registry = app::panels::build_registry();
    for (auto& e : registry.entries) e.hidden = false;
    ASSERT_TRUE(app::layout::pick_panel_to_hide(registry));
    EXPECT_EQ(registry.entries[*app::layout::pick_panel_to_hide(registry)].name,
              "Initiative order");
    for (auto& e : registry.entries)
        if (e.name == "Combat log") e.may_hide = true;  // priority 20
    EXPECT_EQ(registry.entries[*app::layout::pick_panel_to_hide(registry)].name, "Combat log");
    for (auto& e : registry.entries) e.may_hide = false;
    EXPECT_FALSE(app::layout::pick_panel_to_hide(registry));
}

TEST(TotalChars, CountsScalarsNotBytes) {
    const std::vector<std::string> texts = {"abc", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"};
    EXPECT_EQ(app::layout::total_chars(texts, 0), 4u);
    EXPECT_EQ(app::layout::total_chars(texts, 9), 9u);
    EXPECT_EQ(app::layout::total_chars({}, 2), 2u);
}

}  // namespace
