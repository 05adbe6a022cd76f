/*
 * Turns a refusal code into the sentence the player reads; one of its four texts is filled in from
 * the arguments.
 */
#include "ks1/space/jump_refusal.h"

#include <fmt/format.h>

namespace ks1::state {

std::string jump_refusal_text(std::uint16_t code, std::uint8_t fuel, std::uint8_t jump) {
    // The fuel a jump needs is shown as one fixed figure, whatever the jump number.
    constexpr int kNeeded = 87;
    switch (code) {
        case 4916:
            // The sum is an int, so the cast brings it back to 8 bits: jump 1 reads "Jump-2", jump
            // 255 reads "Jump-0". fmt prints both bytes as numbers.
            return fmt::format(
                "Not enough fuel to jump: you have {} tons, Jump-{} needs {}. Refuel at a "
                "starport or scoop at a gas giant.",
                fuel, static_cast<std::uint8_t>(jump + 1), kNeeded);
        case 4934:
            return "This ship has no jump drive: it cannot jump. A shipyard can fit one.";
        case 4948:
            return "No Jump program is running. Open Stations, Computer, and load and run Jump; "
                   "then jump again.";
        default:
            return "The Navigation program is not running. Open Stations, Computer, and load and "
                   "run Navigation; then jump again.";
    }
}

}  // namespace ks1::state
