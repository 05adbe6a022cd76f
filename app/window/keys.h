#pragma once

// Where key words go before the game sees them: the Ovrel page while it has the keyboard, the
// Text input panel while a text or number prompt is held, the ground view's keyboard cursor,
// the panels, a few window keys, and last the game's input ring.

#include <cstdint>
#include <functional>
#include <string>

#include "app/ovrel/page_state.h"
#include "app/window/commands.h"

namespace app::window {

struct WindowApp;

// A panel's answer to a key that the router asks after the panels' own: set by tests, empty in
// the program.
struct KeyHooks {
    std::function<UiCommands(WindowApp&, const std::string& panel, std::uint16_t key,
                             std::int32_t x, std::int32_t y)>
        panel_key;
};

}  // namespace app::window
