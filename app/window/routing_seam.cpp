/*
 * Answers the input hooks with no effect: the key and text handlers return false whatever they are
 * given, and the pointer, button and wheel functions leave the app untouched.
 */
#include "app/window/routing_seam.h"

namespace app::window {

bool ovrel_key(WindowApp&, std::optional<KeyCode>, std::optional<std::string_view>, bool, bool,
               bool) {
    return false;
}

bool ovrel_text(WindowApp&, std::string_view) {
    return false;
}

bool text_input_keys(WindowApp&, std::optional<KeyCode>, std::optional<std::string_view>, bool) {
    return false;
}

void route_pointer_move(WindowApp&, double, double) {}
void dispatch_button(WindowApp&, std::uint8_t, bool) {}
void mouse_button(WindowApp&, std::uint8_t, bool) {}
void mouse_wheel(WindowApp&, float, float) {}

}  // namespace app::window
