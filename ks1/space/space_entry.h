#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The space entry of a launch from the ground, the end step that turns the flight loop's result
// into a landing or the end of the stage, and the death screen.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::size_t kStationTable = 160;  // party block: twelve station slots
inline constexpr std::size_t kStationSlots = 12;
inline constexpr std::size_t kProgramSlots = 172;  // party block: twenty computer programs
inline constexpr std::size_t kLandedWorld = 7;     // party block: the world landed on

// Puts the crew at the stations: fit members keep their first listed slot, unconscious members
// go to the sick-bay places (slots 8..11), fit members without a slot take the first free one of
// slots 0..10, and members without hits get none.
void seat_crew(SpaceGame& game);

// Prepares the image for the flight, draws the flight screen and flies: true when the stage
// ended without a landing. `code` is the two-letter entry code ("0" and the launch letter).
bool space_entry(SpaceGame& game, std::string_view code);

// Code 0 or more: the ship landed on that system object (false). Negative: no landing (true).
bool end_flight(SpaceGame& game, std::int16_t code);

// The death screen; the world number goes to party byte 7 and the party is dead afterwards.
void death_screen(SpaceGame& game, std::uint16_t world);

}  // namespace ks1::state
