/*
 * Records each hit marker as a trace event with its number and half-cell position, and draws
 * nothing itself.
 */
#include "ks1/ground/combat/damage_seams.h"

#include <array>

#include <fmt/format.h>

namespace ks1::fire {

void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y) {
    const std::array<std::uint16_t, 3> args = {static_cast<std::uint16_t>(number), x, y};
    trace::record_event(game.trace, "show_effect", args, 0, 0);
}

}  // namespace ks1::fire
