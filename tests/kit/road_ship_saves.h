#pragma once

#include <cstdint>

#include "tests/kit/bytes.h"

// Saves of the road folder's ground from which the party takes off a few steps east (the launch
// column) into a flight where one ship station or an encounter waits: the crew seated one to a
// station, the party's leading member (party byte 1) at the station that the crew stations key
// opens first.
namespace kit {

// The seats: station slot k of the party block (160 + k) holds member kRoadSeats[k] (1..5).
// Slot 0 the pilot, 1 a gunner, 3 the computer (navigation), 4 engineering, 6 the crew's
// sick bay, whose member records open the crew inventory.
inline constexpr std::uint8_t kRoadPilotSlot = 0;
inline constexpr std::uint8_t kRoadGunnerSlot = 1;
inline constexpr std::uint8_t kRoadComputerSlot = 3;
inline constexpr std::uint8_t kRoadEngineerSlot = 4;
inline constexpr std::uint8_t kRoadCrewSlot = 6;

// The ship of the hostile save: both bays armed, the gunner leading, its gunnery value
// kRoadGunneryValue. It takes off in system 0;
// a jump takes it to kRoadHostileSystem, where encounter groups fly about the world.
inline constexpr std::uint8_t kRoadGunneryValue = 250;
Bytes road_hostile_save();

// The hostile save's crew with the gunner at the second gun, a missile launcher, and
// kRoadMissiles missiles in the magazine.
inline constexpr std::uint16_t kRoadMissiles = 4;
Bytes road_launcher_save();

// The leading member at the computer, the engineering station (with a damaged ship) or the
// crew's station (with gear in the packs); the ship takes off in system 0.
Bytes road_station_save(std::uint8_t slot);

// The trade save's party without its last member (a record of zeros, no seat): the starport's
// recruiting fills the empty slot from the folder's roster.
inline constexpr std::uint16_t kRoadEmptyMember = 4;
Bytes road_recruit_save();

}  // namespace kit
