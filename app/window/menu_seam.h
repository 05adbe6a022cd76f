#pragma once

// The main window's menu bar as the window host uses it: built from the look, given the panel
// registry's View menu and the scenario folder, attached to the window and its renderer, fed
// the window's events, drawn above the game area, and asked which command an item id stands
// for. The bar here is empty: it draws nothing, takes no event and has no items, but keeps the
// height the window reserves for it (`look::menu_bar_height`).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/look.h"
#include "app/menu_command.h"
#include "engine/core/result.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace app::panels {
struct PanelRegistry;
}

namespace app::menu {

// The window's menu bar. One user at a time: the window takes it for each call.
struct MenuBar {
    Look look;                         // the look the check marks were last set from
    bool show_initiative = false;      // the check mark of "Show initiative panel"
    std::filesystem::path scenarios;   // the folder the testing-scenarios submenu lists
    SDL_Window* window = nullptr;      // the window the bar is attached to, once it is
    SDL_Renderer* renderer = nullptr;  // the renderer it draws with
    // Called with an item's id when the user picks it; the window forwards it as a user event.
    std::function<void(std::string)> on_item;
};

// The bar with the File, Text, View, Help menus and the Ovrel page item, for the look.
engine::Result<std::shared_ptr<MenuBar>> build_menu_bar(const Look& look);

// The View submenu from the registry's panels.
engine::Result<void> build_view_menu(MenuBar& bar, const panels::PanelRegistry& registry);

// Every check mark from the look.
void sync_checks(MenuBar& bar, const Look& look);

// The check mark of "Show initiative panel".
void sync_check_item(MenuBar& bar, bool checked);

// The "Testing scenarios (not part of the game)" submenu from the folder's scenario files.
engine::Result<void> build_scenario_menu(MenuBar& bar, const std::filesystem::path& folder);

// Re-lists the fonts of the Text menu.
engine::Result<void> refresh_font_menu(MenuBar& bar);

// The window command of an item id; none for ids without one.
std::optional<MenuCommand> command_for_id(const MenuBar& bar, std::string_view id);

// Attaches the bar to the main window and the renderer that presents it; the error text comes
// behind "menu attachment: ".
engine::Result<void> attach(MenuBar& bar, SDL_Window* window, SDL_Renderer* renderer);

// Detaches the bar from its window before the window goes away.
void detach(MenuBar& bar);

// Offers a window event to the bar; true when the bar took it (the pointer is over the bar or
// one of its menus is open), and then the game area does not see it.
bool handle_event(MenuBar& bar, const SDL_Event& event);

// Draws the bar over the top `height(bar)` rows of the window's renderer target, after the
// game area was copied below it and before the present. Picked items go to `on_item`.
void draw(MenuBar& bar, std::uint32_t window_width);

// Whether the bar wants another frame soon (a menu is open or animates).
bool wants_redraw(const MenuBar& bar);

// Opens the testing-scenarios submenu as a popup at the pointer.
void show_scenario_popup(MenuBar& bar);

// The height of the bar in window pixels.
std::int32_t height(const MenuBar& bar);

}  // namespace app::menu
