#pragma once

#include <cstdint>
#include <span>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The ship computer station: its screen (stations::draw_computer_station, declared with the
// other forwarded routines) and the interactive station that loads, runs and stops programs.
namespace ks1::computer {

// Memory positions that Load, Run and Stop work on for model m (the screen shows one more).
std::int32_t positions(std::int32_t model);
// Element i of a list of slot numbers, or "121C: selector index I outside N rectangles".
engine::Result<std::int32_t> selector_entry(std::span<const std::int32_t> list, std::int32_t i);
// Whether the program in slot k (party byte 172 + k) takes two positions.
engine::Result<bool> slot_is_double(host::SpaceServices& services, std::int32_t slot);

}  // namespace ks1::computer
