#pragma once

#include <filesystem>

#include "tests/kit/game_folder.h"

// The game folder the real program plays from its title on: the 64 files of the default plan,
// with the ground of the kit's boot world (an open level, an NPC, the party kept alive), so that
// the title, the character generation and the walk follow one another in the window.
namespace kit {

// The files; every name of the set, as game_folder_files gives them.
GameFolderFiles road_folder_files();

// Writes them into `folder` (created when missing).
void write_road_folder(const std::filesystem::path& folder);

}  // namespace kit
