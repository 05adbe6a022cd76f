#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/bytes.h"

// The kit folder's saved games as `write-gamefolder --saves` writes them: each under a slot name
// the game's save list shows (game1..game8), so that put into the program's saves folder they
// continue from the main menu; an agent's game_load takes the same files by path.
namespace kit {

struct RoadSave {
    std::string file;    // "game1.kssav", ...
    std::string starts;  // what the save starts, as the README names it
    Bytes bytes;
};

// Every kit save, in slot order.
std::vector<RoadSave> road_saves();

// Writes them into `folder` (created when missing); throws when a file cannot be written.
void write_road_saves(const std::filesystem::path& folder);

}  // namespace kit
