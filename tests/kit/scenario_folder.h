#pragma once

#include "tests/kit/game_folder.h"
#include "tests/kit/scenario_world.h"

namespace kit {

// The default folder with the W.DAT entries of scenario_world_entries(); items 52 and 53 are
// lights (class 11) named "TORCH" and "LANTERN", item 54 is named "\x81SIGN" in ISO 8859-1.
GameFolderPlan scenario_game_folder();

}  // namespace kit
