#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/cg_dat.h"
#include "tests/kit/game_folder.h"

// The game folder the real program plays from its title on: the 64 files of the default plan,
// with the ground of the kit's boot world (an open level, an NPC, the party kept alive) and
// CG.DAT's career tables (no default characters on a new disk), so that the title, the
// character generation and the walk follow one another in the window.
namespace kit {

// CG.DAT's segment: the career tables, set so that a character's way from the enlistment to the
// name box needs the same answers whatever the dice say, with the main menu's default party.
CgDat road_cg_dat();

// The xdotool key names that generate a character named "Hero" from the main menu, put it in
// the party and start.
const std::vector<std::string>& road_chargen_keys();

// The files; every name of the set, as game_folder_files gives them.
GameFolderFiles road_folder_files();

// Writes them into `folder` (created when missing).
void write_road_folder(const std::filesystem::path& folder);

}  // namespace kit
