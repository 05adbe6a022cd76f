#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/ground/state/state.h"

// What the save commands use of the starport services.
namespace ks1::services {

// Asks a yes/no question in the ground message area; true for yes.
bool confirm(GroundGame& game, std::string_view question);
// The save (0) or restore (1) position list.
void save_restore_dialog(GroundGame& game, std::uint8_t restore);

}  // namespace ks1::services
