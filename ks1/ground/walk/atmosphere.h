#pragma once

#include <cstdint>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// The timed effects of a world's atmosphere and of the alarm and self-destruct countdowns, run
// by the ground main loop through the walk routines.
namespace ks1::walk {

// Data-segment cells.
inline constexpr std::uint16_t kOutside =
    dseg::kOutsideStarport;                             // byte: 0 inside the starport area
inline constexpr std::uint16_t kAtmosphere = 0x5E16;    // byte: the world's atmosphere code
inline constexpr std::uint16_t kTaintedCodes = 0x02D7;  // bytes by code: non-zero is tainted
inline constexpr std::uint16_t kTaintWarned = 0x6B63;   // byte: the taint warning was shown
inline constexpr std::uint16_t kTaintWarning = 0x4C48;  // text
inline constexpr std::uint16_t kSelfDestructText = 0x0E19;

// Party-block places.
inline constexpr std::uint16_t kAirCounter = 130;       // byte
inline constexpr std::uint16_t kAtmosphereTimer = 131;  // byte
inline constexpr std::uint16_t kShipFlags = 193;        // byte: bit 6, the first alarm went off

inline constexpr std::uint8_t kAtmosphereSteps = 30;
inline constexpr std::uint8_t kAirSteps = 135;

// On foot, outside the starport area, on level 1 or below, in an atmosphere code below 4.
bool atmosphere_hostile(const GroundGame& game);
// The first three conditions of atmosphere_hostile, in an atmosphere code marked tainted.
bool atmosphere_tainted(const GroundGame& game);
// Every 30th call outside the starport area: damages the members who are down and, in a tainted
// atmosphere, the conscious ones without an item in cell 19.
void atmosphere_tick(WalkCall& call);
// One step of the air supply: members without both air items die; the others use air at a pace
// set by endurance and skill.
void air_tick(WalkCall& call);
// Counts the alarm down; at 0 marks the first NPC of the kind the world's alarm calls.
void alarm_tick(WalkCall& call);
// Counts the self-destruct down and redraws; at 0 shakes the screen and ends the game.
void self_destruct_tick(WalkCall& call);

// Registers the six routines in the core table.
void add_atmosphere_routines(RoutineTable& table);

}  // namespace ks1::walk
