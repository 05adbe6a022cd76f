#pragma once

// Where the window hands keys, text and pointer events that the interface panels, the Ovrel
// page and the Text input box take (keys: app/window/keys.cpp).

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/window/input.h"

namespace app::window {

struct WindowApp;

// The Ovrel page's keys (F12, "?" and the page's own, read with the Shift state of the latest
// key event); true when taken.
bool ovrel_key(WindowApp& app, std::optional<KeyCode> key, std::optional<std::string_view> text,
               bool release, bool repeat, bool page_focused);

// Committed text for the page's text fields; true when taken.
bool ovrel_text(WindowApp& app, std::string_view text);

// Keys and text for the Text input panel; true when taken.
bool text_input_keys(WindowApp& app, std::optional<KeyCode> key,
                     std::optional<std::string_view> text, bool release);

// Pointer events over the panels of the main window (app/window/routing.cpp).
void route_pointer_move(WindowApp& app, double x, double y);
void dispatch_button(WindowApp& app, std::uint8_t button, bool pressed);
void mouse_button(WindowApp& app, std::uint8_t button, bool pressed);
void mouse_wheel(WindowApp& app, float lines_x, float lines_y);

}  // namespace app::window
