// The window commands on a window application without a window: what they change in the look,
// the layout, the Ovrel page and the game's queue, and when look.toml is written.

#include "app/window/window_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/panels/registry.h"
#include "app/window/host.h"
#include "app/window/panel_hosts.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using app::MenuCommand;
using app::PanelHost;
using C = app::MenuCommand;
using Variant = decltype(std::declval<app::MenuCommand>().value);
namespace ui = app::window::ui;

struct WindowCommands : ::testing::Test {
    kit::TempDir dir;
    app::window::WindowApp app;
    WindowCommands() {
        app.settings_path = dir / "look.toml";
        app.registry = app::panels::build_registry();
    }
    void apply(Variant c) { app::window::apply_command(app, MenuCommand{c}); }
    app::Look saved() const {
        const app::LoadedLook loaded = app::look::load(app.settings_path, app.registry);
        EXPECT_EQ(loaded.source, app::LookSource::File);
        return loaded.look;
    }
    PanelHost minimap_override() const { return app::layout::host_override(app, "Minimap"); }
};

// In faithful mode every command is dropped: the look stays, no file, no close, no page.
TEST_F(WindowCommands, FaithfulModeDropsEveryCommand) {
    app.faithful = true;
    const app::Look before = app.look;
    for (const Variant& c : std::vector<Variant>{
             C::Quit{}, C::FullscreenOn{}, C::SetScale{app::Scale::Fill}, C::ToggleMinimap{},
             C::SetLogLines{9}, C::ResetLayout{}, C::ToggleClassicCombat{},
             C::OvrelPage{std::uint8_t{1}}, C::TestingScenario{"a/b.toml"}, C::GameKey{91}}) {
        apply(c);
    }
    EXPECT_EQ(app.look, before);
    EXPECT_FALSE(fs::exists(app.settings_path));
    EXPECT_FALSE(app.close_requested);
    EXPECT_FALSE(app.ui_state.view.page.shown);
    EXPECT_TRUE(app.ui_commands.empty());
    EXPECT_TRUE(app.input.events.empty());
}

// ToggleMinimap goes by the recorded host, not the placement; twice brings the panel back.
TEST_F(WindowCommands, ToggleMinimapTwiceAndARefusal) {
    app.ui_state.capture = app::window::UiState::Capture{"Minimap", 0, std::nullopt};
    app.pointer_focus = app::window::WindowApp::Focus{"Minimap", 1, 2};
    apply(C::ToggleMinimap{});
    EXPECT_EQ(minimap_override(), PanelHost::Hidden);
    EXPECT_EQ(saved().layout.components.at("Minimap").host, PanelHost::Hidden);
    EXPECT_FALSE(app.ui_state.capture);
    EXPECT_FALSE(app.pointer_focus);
    EXPECT_EQ(app.ui_state.hover_mode, 3);

    // A window placement with the record hidden still counts as hidden.
    auto& minimap =
        *std::ranges::find(app.registry.entries, "Minimap", &app::panels::PanelEntry::name);
    minimap.placement = app::panels::InWindow{7, 128, 64};
    apply(C::ToggleMinimap{});
    EXPECT_EQ(minimap_override(), PanelHost::Docked);
    EXPECT_EQ(saved().layout.components.at("Minimap").host, PanelHost::Docked);
    EXPECT_TRUE(std::holds_alternative<app::panels::Docked>(minimap.placement));

    // A panel that may not be hidden refuses: the look, the file and the record stay.
    fs::remove(app.settings_path);
    minimap.may_hide = false;
    const app::Look before = app.look;
    app.ui_state.capture = app::window::UiState::Capture{"Cargo", 0, std::nullopt};
    apply(C::ToggleMinimap{});
    EXPECT_EQ(app.look, before);
    EXPECT_EQ(minimap_override(), PanelHost::Docked);
    EXPECT_FALSE(fs::exists(app.settings_path));
    EXPECT_TRUE(app.ui_state.capture);  // nothing else changed either
}

// A placement: unknown panels and hosts a panel does not honour are refused.
TEST_F(WindowCommands, PlacePanelHonoursThePanelsHosts) {
    apply(C::SetComponentHost{"Viewport", PanelHost::Hidden});
    apply(C::SetComponentHost{"Flight", PanelHost::Docked});
    EXPECT_FALSE(fs::exists(app.settings_path));
    EXPECT_TRUE(app.ui_state.view.host_overrides.empty());
    apply(C::SetComponentHost{"Combat log", PanelHost::Window});
    apply(C::SetComponentHost{"Combat log", PanelHost::Docked});
    ASSERT_EQ(app.ui_state.view.host_overrides.size(), 1u);  // one record, updated
    EXPECT_EQ(app.ui_state.view.host_overrides[0].second, PanelHost::Docked);
    EXPECT_EQ(saved().layout.components.at("Combat log").host, PanelHost::Docked);
    // A docked panel that is hidden (or docked again) stands on the whole game area until the
    // next layout places it, as one that leaves its window does.
    const auto minimap =
        std::ranges::find(app.registry.entries, "Minimap", &app::panels::PanelEntry::name);
    ASSERT_NE(minimap, app.registry.entries.end());
    minimap->placement = app::panels::Docked{{200, 10, 100, 60}};
    ASSERT_TRUE(app::layout::set_panel_host(app, "Minimap", PanelHost::Hidden));
    const auto* docked = std::get_if<app::panels::Docked>(&minimap->placement);
    ASSERT_NE(docked, nullptr);
    EXPECT_EQ(docked->rect, (app::panels::PanelRect{0, 0, 320, 200}));
}

TEST_F(WindowCommands, SetLogLinesClampsAndFoldsTheLog) {
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> cases{{1, 2}, {25, 20}, {7, 7}};
    for (const auto& [given, stored] : cases) {
        app.ui_state.view.log_expanded = true;
        apply(C::SetLogLines{given});
        EXPECT_EQ(app.look.layout.log_lines, stored) << int(given);
        EXPECT_EQ(app.ui_state.view.log_lines, stored) << int(given);
        EXPECT_EQ(saved().layout.log_lines, stored) << int(given);
        EXPECT_FALSE(app.ui_state.view.log_expanded);
    }
}

TEST_F(WindowCommands, ResetLayoutDocksEveryPanelAndEmptiesTheTable) {
    apply(C::SetComponentHost{"Minimap", PanelHost::Hidden});
    apply(C::SetComponentHost{"Side panel", PanelHost::Window});
    apply(C::SetLayoutPreset{app::LayoutPreset::Classic});
    apply(C::ToggleInitiativePanel{});
    ASSERT_TRUE(app.ui_state.view.show_initiative);
    ASSERT_EQ(saved().layout.components.size(), 2u);
    app.registry.entries.at(6).size = {1, 1};
    app.ui_state.view.hover = app::panels::ViewTarget{1, 0, 2, 0};
    app.ui_state.view.log_expanded = true;
    app::panels::GameView& view = app.ui_state.view;
    view.log_scroll = 5;
    view.menu_tag = 1;
    view.overlay_host = view.drag_panel = view.captured = view.pointer_panel = "Side panel";
    view.press.button = 0;

    apply(C::ResetLayout{});
    EXPECT_TRUE(saved().layout.components.empty());
    EXPECT_EQ(saved().layout.preset, app::LayoutPreset::Modern);
    EXPECT_EQ(saved().layout.log_lines, 3);
    for (const std::string& name : app::panels::names(app.registry))
        EXPECT_EQ(app::layout::host_override(app, name), PanelHost::Docked) << name;
    EXPECT_EQ(app.registry.entries.at(6).size, app::panels::build_registry().entries.at(6).size);
    EXPECT_FALSE(app.ui_state.view.show_initiative);
    EXPECT_FALSE(app.ui_state.view.log_expanded);
    EXPECT_EQ(app.ui_state.view.hover.kind, 4);
    EXPECT_EQ(app.ui_state.view.layout_preset, 0);
    EXPECT_EQ(view.log_scroll, 0);
    EXPECT_EQ(view.menu_tag, 4);
    EXPECT_FALSE(view.overlay_host || view.drag_panel || view.captured);
    EXPECT_FALSE(view.pointer_panel) << "the pointer is forgotten";
    EXPECT_EQ(view.press.button, 3);
}

// A scenario goes to the hand-off and opens the page on its sheet, or on the Test tab with a
// line saying no sheet names it.
TEST_F(WindowCommands, RunScenarioFindsItsTestSheet) {
    app.scenario_handoff = std::make_shared<app::main::ScenarioRequestCell>();
    struct Sheets : app::window::PageServices {
        std::vector<app::window::TestSheet> sheets() override {
            return {app::ovrel::parse_test_sheet("", "first.md"),
                    app::ovrel::parse_test_sheet("", ""),
                    app::ovrel::parse_test_sheet("", "docking.md")};
        }
    };
    app.page_services = std::make_shared<Sheets>();
    apply(C::TestingScenario{"scenarios/docking.toml"});
    EXPECT_EQ(app.scenario_handoff->path, fs::path("scenarios/docking.toml"));
    EXPECT_TRUE(app.ui_state.view.page.shown);
    EXPECT_EQ(app.ui_state.view.page.tab, 18);
    EXPECT_EQ(app.ui_state.view.page.status, "");

    apply(C::TestingScenario{"scenarios/bay.v2.toml"});
    EXPECT_EQ(app.scenario_handoff->path, fs::path("scenarios/bay.v2.toml"));
    EXPECT_TRUE(app.ui_state.view.page.shown);
    EXPECT_EQ(app.ui_state.view.page.tab, 16);
    EXPECT_EQ(app.ui_state.view.page.status, "No test sheet names the scenario bay.v2");
    EXPECT_FALSE(fs::exists(app.settings_path));  // no settings command

    // A stem that is not UTF-8 is empty and matches no sheet, not even one without a name.
    apply(C::TestingScenario{fs::path(std::string("\xff\xfe.toml"))});
    EXPECT_EQ(app.ui_state.view.page.status, "No test sheet names the scenario ");
}

TEST_F(WindowCommands, OvrelPageQuitAndGameKeys) {
    apply(C::OvrelPage{std::uint8_t{2}});
    EXPECT_TRUE(app.ui_state.view.page.shown);
    EXPECT_EQ(app.ui_state.view.page.tab, 2);
    apply(C::OvrelPage{});
    EXPECT_EQ(app.ui_state.view.page.tab, 2);

    apply(C::GameKey{91});  // "Save...": the word 256 + 91 into the ring while no scene shows
    ASSERT_EQ(app.input.events.size(), 1u);
    EXPECT_EQ(engine::input::to_text(app.input.events.front()), "Key(347)");
    EXPECT_FALSE(fs::exists(app.settings_path));

    apply(C::Quit{});
    EXPECT_TRUE(app.close_requested);
    EXPECT_TRUE(fs::exists(app.settings_path));
}

TEST_F(WindowCommands, FollowTakesTheSelectedMemberOnTheGround) {
    EXPECT_FALSE(app::window::follow_command(app));
    app.ui_scene = ks1::scene::Scene{ks1::scene::ScreenKind::Picture};
    EXPECT_FALSE(app::window::follow_command(app));
    app.ui_scene = ks1::scene::Scene{ks1::scene::ScreenKind::Ground};
    app.ui_scene->combat.selected = 7;
    EXPECT_EQ(app::window::follow_command(app), app::window::UiCommand(ui::CameraTarget{0, 4}));
    app.ui_scene->combat.selected = 2;
    EXPECT_EQ(app::window::follow_command(app), app::window::UiCommand(ui::CameraTarget{0, 2}));
}

// The game hears of the combat options unless its queue is full; the look changes regardless.
TEST_F(WindowCommands, CombatOptionsTellTheGameWhileItsQueueHasRoom) {
    apply(C::ToggleClassicCombat{});
    apply(C::ToggleGrenadeRange{});
    ASSERT_EQ(app.ui_commands.size(), 2u);
    EXPECT_EQ(app.ui_commands[0], app::window::UiCommand(ui::SquadByte{1}));
    EXPECT_EQ(app.ui_commands[1], app::window::UiCommand(ui::SquadBytes{0, 1}));

    app.ui_commands.assign(256, ui::EndTurn{});
    apply(C::ToggleClassicCombat{});
    EXPECT_FALSE(app.look.classic_combat);
    EXPECT_FALSE(saved().classic_combat);
    EXPECT_EQ(app.ui_commands.size(), 256u);
    EXPECT_EQ(app.ui_commands.back(), app::window::UiCommand(ui::EndTurn{}));
}

}  // namespace
