#pragma once

#include <cstdint>

#include "ks1/ground/state.h"

// The item commands that the ground menu's actions run. Until the item commands exist their
// bodies do nothing and give FFFFh, the value of a command that did nothing.
namespace ks1::commands_items {

// The Take command: 0 when it ended, FFFFh when the player backed out.
std::uint16_t take_item(GroundGame& game);
// The Use command: 0 after an effect was applied, FFFFh otherwise.
std::uint16_t use_item(GroundGame& game);

}  // namespace ks1::commands_items
