/*
 * Carries out menu commands: test pages, game keys, camera follow and quitting are handled in
 * apply_command, and the rest go to settings_command. That path changes panels and view state
 * first, then the look, then carries the look over to the view, the native window and the menu
 * checks, and ends by saving and redrawing. Settings that the game has to hear of are also queued
 * in ui_commands. In faithful mode no command is carried out.
 */
#include "app/window/window_commands.h"

#include <SDL.h>
#include <algorithm>
#include <string>

#include "app/window/host.h"
#include "app/window/look_save.h"
#include "app/window/ovrel_page.h"
#include "app/window/panel_hosts.h"
#include "app/window/panel_windows.h"
#include "app/window/routing.h"
#include "engine/core/utf8.h"
#include "ks1/chargen/skills.h"

namespace app::window {

namespace {

using C = MenuCommand;
namespace pe = ovrel::page_event;

constexpr const char* kMinimap = "Minimap";
constexpr std::uint8_t kLastSheetTab = 239;

// The file name without its last extension; empty for a name that is not UTF-8.
std::string scenario_stem(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    // A conversion that alters the text shows that it was not UTF-8. The empty stem returned then
    // matches no sheet in run_scenario.
    return engine::utf8::lossy(stem) == stem ? stem : std::string();
}

void run_scenario(WindowApp& app, const std::filesystem::path& path) {
    // The path is handed over before the sheets are searched, so it is stored even when no sheet
    // matches.
    if (app.scenario_handoff) app.scenario_handoff->path = path;
    const std::string stem = scenario_stem(path);
    const std::vector<TestSheet> sheets = app.page_services->sheets();
    const auto found = std::ranges::find_if(
        sheets, [&](const TestSheet& s) { return !stem.empty() && ovrel::sheet_stem(s) == stem; });
    if (!app.ui_state.view.page.shown) page_event(app, pe::Show{});
    if (found != sheets.end()) {
        // A sheet's tab is kTabTest plus its place in the list: the third sheet gives kTabTest +
        // 2. The place is capped at kLastSheetTab, so index 300 gives kTabTest + 239.
        const auto n = static_cast<std::size_t>(found - sheets.begin());
        page_event(app, pe::SelectTab{static_cast<std::uint8_t>(
                            ovrel::kTabTest + std::min<std::size_t>(n, kLastSheetTab))});
        return;
    }
    page_event(app, pe::SelectTab{ovrel::kTabTest});
    app.ui_state.view.page.status = "No test sheet names the scenario " + stem;
    redraw_all(app);
}

// Clears focus, capture and the pointer's panel in both the interface state and the view. After
// panels change places, a later event must not reach one because of where it used to be.
void forget_pointer(WindowApp& app) {
    app.pointer_focus.reset();
    app.ui_state.hover_mode = 3;
    app.ui_state.capture.reset();
    app.ui_state.view.pointer_panel.reset();
    app.ui_state.view.press.button = 3;
    app.ui_state.view.captured.reset();
}

// Works in two passes: the registry entries get their default sizes and a docked placement, then
// each name is docked through set_panel_host. settings_command passes the same command on to
// apply_setting afterwards.
void reset_layout(WindowApp& app) {
    for (panels::PanelEntry& entry : app.registry.entries) {
        entry.size = entry.default_size;
        entry.min_size = entry.default_min_size;
        entry.placement = panels::Docked{};
    }
    for (const std::string& name : panels::names(app.registry))
        layout::set_panel_host(app, name, PanelHost::Docked);
    app.ui_state.view.log_expanded = false;
    app.ui_state.view.log_scroll = 0;
    app.ui_state.view.captured.reset();
    app.ui_state.view.show_initiative = false;
    app.ui_state.view.menu_tag = 4;
    app.ui_state.view.overlay_host.reset();
    app.ui_state.view.drag_panel.reset();
    app.ui_state.view.hover = panels::ViewTarget{};
    app.ui_state.capture.reset();
}

void queue_for_game(WindowApp& app, UiCommand command) {
    // A command that finds kCommandQueueMax entries already waiting is dropped, and the caller is
    // not told.
    if (app.ui_commands.size() < kCommandQueueMax) app.ui_commands.push_back(std::move(command));
}

// A command that changes the look or the layout.
void settings_command(WindowApp& app, const MenuCommand& command) {
    const auto& v = command.value;
    if (const auto* place = std::get_if<C::SetComponentHost>(&v)) {
        // When set_panel_host returns false the command ends here, before the steps below that
        // apply, save and redraw.
        if (!layout::set_panel_host(app, place->name, place->host)) return;
    } else if (std::holds_alternative<C::ToggleMinimap>(v)) {
        // Whatever host other than Hidden the minimap has now, it becomes Hidden; the next toggle
        // docks it and does not bring back the earlier host.
        const PanelHost now = layout::host_override(app, kMinimap);
        if (!layout::set_panel_host(
                app, kMinimap, now == PanelHost::Hidden ? PanelHost::Docked : PanelHost::Hidden))
            return;
    } else if (std::holds_alternative<C::ToggleInitiativePanel>(v)) {
        app.ui_state.view.show_initiative = !app.ui_state.view.show_initiative;
    } else if (std::holds_alternative<C::SetLogLines>(v)) {
        app.ui_state.view.log_expanded = false;
    } else if (std::holds_alternative<C::ResetLayout>(v)) {
        reset_layout(app);
    }
    if (std::holds_alternative<C::SetLayoutPreset>(v) ||
        std::holds_alternative<C::SetComponentHost>(v) ||
        std::holds_alternative<C::ResetLayout>(v) || std::holds_alternative<C::ToggleMinimap>(v))
        forget_pointer(app);

    // Kept from before apply_setting, so the native window is switched only when this command
    // changed the flag.
    const bool was_fullscreen = app.look.fullscreen;
    look::apply_setting(command, app.look);
    ks1::skills::set_unused_skills_flag(app.look.disable_unused_skills ? 1 : 0);
    // Queued after apply_setting, so the byte carries the new value and not the one before the
    // toggle.
    if (std::holds_alternative<C::ToggleClassicCombat>(v))
        queue_for_game(app, ui::SquadByte{static_cast<std::uint8_t>(app.look.classic_combat)});
    // Both flags travel in one command, so toggling either also sends the current value of the
    // other.
    if (std::holds_alternative<C::ToggleGrenadeRange>(v) ||
        std::holds_alternative<C::ToggleNpcSelectiveAutofire>(v))
        queue_for_game(app,
                       ui::SquadBytes{static_cast<std::uint8_t>(app.look.grenade_range),
                                      static_cast<std::uint8_t>(app.look.npc_selective_autofire)});
    app.ui_state.view.layout_preset = static_cast<std::uint8_t>(app.look.layout.preset);
    app.ui_state.view.log_lines = app.look.layout.log_lines;
    if (app.look.fullscreen != was_fullscreen && app.main_window) {
        SDL_SetWindowFullscreen(app.main_window,
                                app.look.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Back to the windowed size, which the look kept while the window filled the display;
        // the fullscreen window's own size and move events may still be on their way.
        app.fullscreen_settling = !app.look.fullscreen;
        // The look's height leaves out the menu bar, so the bar is added: a stored height of 800
        // with a bar of 24 asks for 824.
        if (!app.look.fullscreen)
            SDL_SetWindowSize(app.main_window, static_cast<int>(app.look.window_size.first),
                              static_cast<int>(app.look.window_size.second) + bar_height(app));
    }
    if (app.menu) {
        menu::sync_checks(*app.menu, app.look);
        // The initiative switch lives in the view and not in the look, so its check mark needs a
        // call of its own.
        menu::sync_check_item(*app.menu, app.ui_state.view.show_initiative);
    }
    save_look(app);
    redraw_all(app);
}

}  // namespace

void apply_command(WindowApp& app, const MenuCommand& command) {
    if (app.faithful) return;
    const auto& v = command.value;
    if (const auto* scenario = std::get_if<C::TestingScenario>(&v)) {
        run_scenario(app, scenario->path);
    } else if (const auto* page = std::get_if<C::OvrelPage>(&v)) {
        page_event(app, pe::Show{});
        if (page->tab) page_event(app, pe::SelectTab{*page->tab});
    } else if (std::holds_alternative<C::Quit>(v)) {
        // The window is not closed here: the look is saved first, then the request flag is raised.
        save_look(app);
        app.close_requested = true;
    } else if (const auto* key = std::get_if<C::GameKey>(&v)) {
        // Adding 256 keeps scan codes apart from character codes below 256: scan code 59 is routed
        // as 315.
        KeyWords words{static_cast<std::uint16_t>(256 + key->scan_code)};
        route_keys(app, words);
    } else if (std::holds_alternative<C::Follow>(v)) {
        // Outside a Ground scene follow_command gives nothing, and the menu entry then has no
        // effect.
        if (auto follow = follow_command(app)) apply_ui_commands(app, {std::move(*follow)});
    } else {
        settings_command(app, command);
    }
}

std::optional<UiCommand> follow_command(const WindowApp& app) {
    if (!app.ui_scene || app.ui_scene->kind != ks1::scene::ScreenKind::Ground) return std::nullopt;
    // The selected member is capped at 4, so a selection of 6 gives a camera target of 4.
    const std::uint8_t member = std::min<std::uint8_t>(app.ui_scene->combat.selected, 4);
    return ui::CameraTarget{0, member};
}

}  // namespace app::window
