#pragma once

#include <cstdint>

#include "ks1/ground/game_init.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/state/state.h"

// The ground program's start-up routines.
namespace ks1::boot {

// Loads level picture `picture` (0..9) of C.DAT into tileset slot `slot` (2..6); false for
// numbers out of range or a picture that cannot be loaded.
bool load_level_tileset(GroundGame& game, std::uint8_t picture, std::uint8_t slot);

}  // namespace ks1::boot
