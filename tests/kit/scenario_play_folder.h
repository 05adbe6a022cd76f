#pragma once

#include <filesystem>

// A game folder that scenarios load on and the window plays: the kit's scenario folder with its
// areas rebuilt without level pictures, which the kit's C.DAT does not hold.
namespace kit {

void write_scenario_play_folder(const std::filesystem::path& folder);

}  // namespace kit
