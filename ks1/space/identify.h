#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The communications station's identification of a ship of the current encounter group: a
// skill roll of the operator, then a report of five to eight lines, true above the threshold
// and partly invented at or below it. (stations::identify_encounter is declared with the other
// forwarded routines.)
namespace ks1::stations {

// Formats the line into the buffer, remaps its digits when asked and draws it at (row, 8); the
// row advances by 8 only when every call succeeded.
engine::Result<void> print_report_line(host::SpaceServices& services, std::uint16_t buffer,
                                       std::int32_t& row, std::uint16_t format,
                                       const std::vector<std::int32_t>& arguments, bool remapped);

}  // namespace ks1::stations
