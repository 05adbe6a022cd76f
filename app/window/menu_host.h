#pragma once

// The main window's menu bar as the window host uses it: built from the look (app/menu), given
// the panel registry's View menu and the scenario folder, attached to the window and its
// renderer, fed the window's events, drawn above the game area, and asked which command an
// item id stands for.

#include <cstdint>

#include "app/menu/draw.h"
#include "app/menu/menu_bar.h"
#include "app/menu/scenarios.h"
#include "engine/core/result.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace app::menu {

// Attaches the bar to the main window and the renderer that presents it: one Dear ImGui context
// for the process. The error text comes behind "menu attachment: ".
engine::Result<void> attach(MenuBar& bar, SDL_Window* window, SDL_Renderer* renderer);

// Detaches the bar from its window before the window goes away.
void detach(MenuBar& bar);

// Offers an event of the main window to the bar; true when the bar took it (the pointer is over
// the bar, or a menu or the About box is open), and then the game area does not see it. Events
// of other windows are never the bar's.
bool handle_event(MenuBar& bar, const SDL_Event& event);

// Draws the bar over the top `height(bar)` rows of the window's renderer target, after the
// game area was copied below it and before the present, in two steps. The first builds the
// frame, before anything is copied: true when it draws to the byte what the last draw put on
// the target's rows (the bar's and those below it up to drawn_to()). The second draws it,
// unless `rows_kept` says those rows still show the last draw and the first step said true.
// Picked items go to `on_item`.
bool begin_draw(MenuBar& bar);
void end_draw(MenuBar& bar, bool rows_kept);

// Whether the bar wants another frame soon (a menu is open or the pointer is on the bar).
bool wants_redraw(const MenuBar& bar);

// The window row below the lowest the last draw reached; the game area's rows above it and
// below the bar then hold the menus' pixels (the bar's lower edge, an open menu, a popup, the
// About box). 0 before any draw.
std::int32_t drawn_to(const MenuBar& bar);

// The renderer lost its textures' contents: the bar is drawn again in full.
void forget_bar(MenuBar& bar);

// Opens the testing-scenarios submenu as a popup at the pointer.
void show_scenario_popup(MenuBar& bar);

// The height of the bar in window pixels.
std::int32_t height(const MenuBar& bar);

}  // namespace app::menu
