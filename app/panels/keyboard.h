#pragma once

// The keyboard's reach in party combat on the ground: "x" puts a cursor on the map at the
// acting member, the arrow and diagonal keys move it inside the visible window, Enter walks to
// its cell, "m" opens the action menu for what the cursor or the pointer is on, "e" ends the
// turn, and while an action menu is open the keys pick its entries.

#include <cstdint>
#include <optional>

#include "app/panels/game_view.h"
#include "app/window/commands.h"
#include "ks1/ui/scene.h"

namespace app::keyboard {

// The commands of a key press: none when the key is not taken (it goes on to the game); an
// empty list still takes the key.
std::optional<window::UiCommands> cursor_keys(const ks1::scene::Scene& scene,
                                              panels::GameView& view, std::uint16_t key);

}  // namespace app::keyboard
