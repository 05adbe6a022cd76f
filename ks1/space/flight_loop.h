#pragma once

#include <array>
#include <cstdint>

// The flight loop: one frame of the flight view, the free-flight decision, at most one command,
// the move and the hazard check a pass, until a landing, a confirmed quit or the crew's death.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The flight loop's resume record: the scroll table (bytes 0..19), the last coordinates (20,
// 22), the last command value (24), the heading at the decision (26) and the mode (28: 2 for a
// fresh start, anything else resumes at the decision point).
using LoopPoint = std::array<std::uint8_t, 30>;
inline constexpr std::size_t kLoopMode = 28;
inline constexpr std::uint8_t kFreshStart = 2;

// Flies from `record`: the object landed on, or -1 after a quit or the crew's death. The record
// gets mode 2 at every decision point.
std::int16_t flight_loop(SpaceGame& game, LoopPoint& record);

}  // namespace ks1::state
