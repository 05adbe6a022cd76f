#pragma once

#include <cstdint>
#include <string>

#include "ks1/machine/machine.h"

// The money texts every screen prints: their form depends only on the screen kind.
namespace ks1::money {

// In screen mode 8 the number then "$", in any other mode "$" then the digits (a negative
// amount's "-" after the "$"); no separators or fill.
std::string format_i32(const Machine& machine, std::int32_t value);
std::string format_u16(const Machine& machine, std::uint16_t value);
std::string format_u32(const Machine& machine, std::uint32_t value);
// The money text of a text that already holds a number: mode 8 keeps it as it is, other modes
// trim white space from both ends.
std::string format_text(const Machine& machine, std::string text);

}  // namespace ks1::money
