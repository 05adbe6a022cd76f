#pragma once

#include <cstdint>

#include "ks1/play/prompts.h"

namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The snapshot the space prompts hand to an agent-driven host: an empty Space scene with the
// party block, the ship's position, velocity, drawing, thrust, active station and encounter
// group, and the clock value.
prompts::DecisionSnapshot space_scene(const SpaceGame& game, std::uint32_t clock);

}  // namespace ks1::state
