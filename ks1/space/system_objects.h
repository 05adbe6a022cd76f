#pragma once

#include <cstdint>

#include "engine/core/result.h"
#include "engine/data/items.h"
#include "engine/io/files.h"

// The system files N.STP: the objects of a star system written into the space image's object
// tables, their places on their orbits, and the ship put at the world it is at.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

inline constexpr std::uint16_t kSystemDigit = 0x147D;   // byte: '0' + the system number
inline constexpr std::uint16_t kObjectCount = 0x36D0;   // i16
inline constexpr std::uint16_t kDefaultShipX = 0x37BA;  // u16
inline constexpr std::uint16_t kDefaultShipY = 0x37C8;  // u16
inline constexpr std::uint16_t kObjectDock = 0x3578;    // u16 array: world number + 1, 0 none
inline constexpr std::uint16_t kObjectOrbit = 0x34D8;   // u16 array: orbit factor
inline constexpr std::uint16_t kObjectPhase = 0x3630;   // u16 array: start phase
inline constexpr std::uint16_t kObjectType = 0x37DC;    // u16 array: 3 no pull, 4 landing
inline constexpr std::uint16_t kObjectMoons = 0x3963;   // u16 array: satellites that follow
inline constexpr std::uint16_t kObjectSprite = 0x3702;  // u16 array: sprite 0..37
inline constexpr std::uint16_t kObjectSize = 0x3A04;    // i16 array: tiles a side
inline constexpr std::uint16_t kObjectX = 0x3B79;       // i16 array
inline constexpr std::uint16_t kObjectY = 0x3C19;       // i16 array
inline constexpr std::uint16_t kOrbitTime = 0x345A;     // i16: the time the orbits follow
inline constexpr std::uint16_t kShipX = 0x37D6;         // i16
inline constexpr std::uint16_t kShipY = 0x387C;         // i16
inline constexpr std::int16_t kMaxObjects = 80;
inline constexpr std::uint16_t kMaxSprite = 37;

// Reads "N.STP" through the lent files and installs it with read_stp.
engine::Result<void> load_system_sprites(SpaceGame& game, const engine::files::GameFiles& files,
                                         std::uint8_t system);
// Checks every record before writing anything, writes the tables, places the objects and the
// ship.
engine::Result<void> read_stp(SpaceGame& game, const engine::bin::CountedTable& file,
                              std::uint8_t system);
// Every object's position on its orbit and its size, from the image tables; objects before a
// failing one keep their new places.
engine::Result<void> read_orbit_objects(SpaceGame& game);

}  // namespace ks1::state
