#pragma once

#include <cstdint>
#include <string>

// Why a jump cannot start, as the space stage tells the player.
namespace ks1::state {

// The text for a refusal code of the jump (4916 not enough fuel, 4934 no drive, 4948 no jump
// program, any other code no Navigation program), with the fuel on board and the jump number.
std::string jump_refusal_text(std::uint16_t code, std::uint8_t fuel, std::uint8_t jump_number);

}  // namespace ks1::state
