#pragma once

#include <optional>
#include <string>

#include "ks1/stage_state/flight.h"

namespace ks1::flight {

// The frozen text form of the optional flight record that the space state hash takes: None, or
// Some(Flight { scroll: [..], old_x: .., old_y: .., command: .., stop: .., old_direction: .. }).
std::string flight_text(const std::optional<Flight>& flight);

}  // namespace ks1::flight
