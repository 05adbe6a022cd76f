#pragma once

#include "tests/kit/game_folder.h"
#include "tests/kit/ground_boot.h"

// The road folder's two digitized sounds made playable: their sample files (a 128-byte header
// and the samples) and their rates in the data image, for runs that listen to the ground.
namespace kit {

inline constexpr std::uint16_t kRoadSoundRate = 8000;  // hertz, both sounds

void add_road_sounds(BootWorld& world, GameFolderFiles& files);

}  // namespace kit
