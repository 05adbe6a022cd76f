#pragma once

#include <cstdint>
#include <string>

// Number forms of the starport texts.
namespace ks1::starport {

// The number as plain decimal digits: no sign, padding or separators.
std::string format_u16(std::uint16_t value);

}  // namespace ks1::starport
