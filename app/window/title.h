#pragma once

// The main window's title: the product title, the version and the build, with an optional
// detail text that a mode adds (the viewer names the file and item it shows).

#include <string>
#include <string_view>

struct SDL_Window;

namespace app::window {

// "Kestrion 1 Ovrel - v0.9.2-beta (dc04ab2827cc)", formatted afresh on every call.
std::string base_title();

// The title text the window host keeps, and the main window once it exists. The host creates
// the window with the stored text.
struct WindowTitle {
    std::string text = base_title();
    SDL_Window* window = nullptr;
};

// The base title, " - " and the detail text, stored and applied to the window when it exists.
void set_title(WindowTitle& host, std::string_view detail);

// Sets the native window's text.
void apply_title(SDL_Window* window, const std::string& title);

}  // namespace app::window
