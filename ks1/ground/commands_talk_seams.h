#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The talk commands that the ground menu's actions and keys run. Until the conversations exist the
// body does nothing and gives FFFFh, which shows the menu again.
namespace ks1::commands_talk {

// The bribe actions 5427h (open the bribe menu), 5367h (raise) and 53CBh (lower): 1 when the
// bribe menu was left by choosing an item, FFFFh otherwise.
std::uint16_t bribe(GroundGame& game, std::uint16_t code);

// The converse command of key C: talks with the NPC the party faces. Until the conversations
// exist nobody answers and nothing changes.
void converse(GroundGame& game);

}  // namespace ks1::commands_talk
