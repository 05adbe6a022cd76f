/*
 * Gives the refusal sentence for a code under the same signature as jump_refusal.cpp; a program
 * may link just one of the two, since both define the same function.
 */
#include <fmt/format.h>

#include "ks1/space/jump_refusal.h"

// Stand-in until the gunnery texts land with their own definition.
namespace ks1::state {

std::string jump_refusal_text(std::uint16_t code, std::uint8_t fuel, std::uint8_t jump_number) {
    switch (code) {
        case 4916:
            return fmt::format(
                "Not enough fuel to jump: you have {} tons, Jump-{} needs 87. Refuel at a "
                "starport or scoop at a gas giant.",
                fuel, static_cast<std::uint8_t>(jump_number + 1));
        case 4934:
            return "This ship has no jump drive: it cannot jump. A shipyard can fit one.";
        case 4948:
            return "No Jump program is running. Open Stations, Computer, and load and run Jump; "
                   "then jump again.";
        // Code 0 or another unlisted code ends here, so the caller always gets a full sentence.
        default:
            return "The Navigation program is not running. Open Stations, Computer, and load and "
                   "run Navigation; then jump again.";
    }
}

}  // namespace ks1::state
