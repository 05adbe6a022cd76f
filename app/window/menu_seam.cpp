/*
 * Keeps the values the window host hands over in the MenuBar and reports success, without building
 * menus or touching the renderer. Events are always declined and no redraw is requested, so the
 * game area receives all input.
 */
#include "app/window/menu_seam.h"

#include <utility>

namespace app::menu {

// An empty bar: no menus, no items, nothing drawn; only its height is reserved.

engine::Result<std::shared_ptr<MenuBar>> build_menu_bar(const Look& look) {
    auto bar = std::make_shared<MenuBar>();
    bar->look = look;
    return bar;
}

engine::Result<void> build_view_menu(MenuBar&, const panels::PanelRegistry&) {
    return {};
}

void sync_checks(MenuBar& bar, const Look& look) {
    bar.look = look;
}

void sync_check_item(MenuBar& bar, bool checked) {
    bar.show_initiative = checked;
}

// The folder is stored without being read, so a missing one still succeeds.
engine::Result<void> build_scenario_menu(MenuBar& bar, const std::filesystem::path& folder) {
    bar.scenarios = folder;
    return {};
}

engine::Result<void> refresh_font_menu(MenuBar&) {
    return {};
}

std::optional<MenuCommand> command_for_id(const MenuBar&, std::string_view) {
    return std::nullopt;
}

engine::Result<void> attach(MenuBar& bar, SDL_Window* window, SDL_Renderer* renderer) {
    bar.window = window;
    bar.renderer = renderer;
    return {};
}

// Only forgets the pointers; the window and renderer are not destroyed here.
void detach(MenuBar& bar) {
    bar.window = nullptr;
    bar.renderer = nullptr;
}

bool handle_event(MenuBar&, const SDL_Event&) {
    return false;
}

void draw(MenuBar&, std::uint32_t) {}

bool wants_redraw(const MenuBar&) {
    return false;
}

void show_scenario_popup(MenuBar&) {}

// The same for every bar, attached or not.
std::int32_t height(const MenuBar&) {
    return look::menu_bar_height();
}

}  // namespace app::menu
