#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ks1/ground/state/state.h"

// The starport's services and the buildings of the starport city that are not built yet. Each
// keeps the name and arguments by which the starport screen and the building frame call it;
// until it lands it shows nothing, changes nothing and returns at once.

namespace ks1::services {
void bank(GroundGame& game);
}  // namespace ks1::services

namespace ks1::offices {
void vehicle_office(GroundGame& game);
}  // namespace ks1::offices

namespace ks1::state {
void casino(GroundGame& game);
}  // namespace ks1::state
