/*
 * Forwards the window host's menu calls to the MenuGui held in bar.gui. That pointer is empty
 * before attach and after detach, and the calls then do nothing or answer false or 0; height alone
 * does not depend on it.
 */
#include "app/window/menu_host.h"

#include <SDL.h>

#include "app/window/host.h"

namespace app::menu {

engine::Result<void> attach(MenuBar& bar, SDL_Window* window, SDL_Renderer* renderer) {
    // The old gui goes before a new one is created, so a failed attach leaves the bar detached.
    bar.gui.reset();
    auto gui = MenuGui::create(window, renderer);
    if (!gui) return std::unexpected(std::move(gui.error()));
    bar.gui = std::move(*gui);
    return {};
}

void detach(MenuBar& bar) {
    bar.gui.reset();
}

bool handle_event(MenuBar& bar, const SDL_Event& event) {
    // Events of other windows never reach the gui.
    if (!bar.gui || window::event_window_id(event) != bar.gui->window_id()) return false;
    return bar.gui->process_event(event);
}

bool begin_draw(MenuBar& bar) {
    return bar.gui && bar.gui->begin_frame(bar);
}

void end_draw(MenuBar& bar, bool rows_kept) {
    if (bar.gui) bar.gui->end_frame(rows_kept);
}

bool wants_redraw(const MenuBar& bar) {
    return bar.gui && bar.gui->wants_redraw();
}

std::int32_t drawn_to(const MenuBar& bar) {
    return bar.gui ? bar.gui->drawn_to() : 0;
}

void forget_bar(MenuBar& bar) {
    if (bar.gui) bar.gui->forget_bar();
}

void show_scenario_popup(MenuBar& bar) {
    if (bar.gui && bar.testing_scenarios) bar.gui->open_popup(bar.testing_scenarios);
}

std::int32_t height(const MenuBar&) {
    return bar_height();
}

}  // namespace app::menu
