#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_save.h"
#include "ks1/ui/scene.h"

// Stand-ins for routines of the space stage that are not built yet; each goes when its own code
// lands.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::jump_host {

// The jump destination menu, the jump map and the jump: for now the menu is cancelled (party
// byte 6 kept) unless a stand-in menu is installed on this thread, which then answers.
engine::Result<void> run_jump_menu(SpaceGame& game);
using JumpMenu = std::function<engine::Result<void>(SpaceGame& game)>;
JumpMenu& jump_menu_stand_in();
// A framed box of lines centred over the 240-pixel flight view, 16 pixels wider than the widest
// line and 10 rows a line and 7 more high, the lines in the space font; no buttons are drawn
// for now. The caller's draw style is kept.
void draw_message_box(SpaceGame& game, const std::vector<engine::Bytes>& lines,
                      std::uint16_t buttons, std::int16_t top);

}  // namespace ks1::jump_host
