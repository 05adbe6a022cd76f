#pragma once

#include <cstdint>
#include <string>

// The texts shown when a jump cannot start.
namespace ks1::state {

// Code 4916: too little fuel (the fuel on board and jump number j + 1, 8-bit, with the fixed
// figure 87); 4934: no jump drive; 4948: no Jump program; any other: no Navigation program.
std::string jump_refusal_text(std::uint16_t code, std::uint8_t fuel, std::uint8_t jump);

}  // namespace ks1::state
