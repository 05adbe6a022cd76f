/*
 * Builds the title afresh from the base text, so a new detail replaces the last one, and stores it
 * before touching SDL, so a detail set while no window exists is kept.
 */
#include "app/window/title.h"

#include <SDL.h>

#include "ks1/build_info.h"

namespace app::window {

std::string base_title() {
    std::string title(ks1::kWindowTitle);
    title += " - ";
    title += ks1::kVersion;
    title += " (";
    title += ks1::kBuildId;
    title += ")";
    return title;
}

void set_title(WindowTitle& host, std::string_view detail) {
    std::string title = base_title();
    title += " - ";
    title += detail;
    host.text = std::move(title);
    if (host.window != nullptr) apply_title(host.window, host.text);
}

void apply_title(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, title.c_str());
}

}  // namespace app::window
