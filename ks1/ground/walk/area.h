#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// Entering a level of an area, changing world and area, the arrival at the starport, and the
// events that a step onto a special cell left pending.
namespace ks1::walk {

// Data-segment cells of the area code.
inline constexpr std::uint16_t kEndArmed = 0x00B7;        // byte
inline constexpr std::uint16_t kArrivalText = 0x00B8;     // far pointer
inline constexpr std::uint16_t kSavedPos = 0x00FA;        // (row, column) bytes of level L at +2L
inline constexpr std::uint16_t kDefaultPos = 0x0376;      // 14 bytes, levels 1..7
inline constexpr std::uint16_t kPaletteShadow = 0x011C;   // 3 bytes
inline constexpr std::uint16_t kPaletteLock = 0x503E;     // word: 2 = palette left alone
inline constexpr std::uint16_t kLevelHeader = 0x5C3A;     // 26 bytes
inline constexpr std::uint16_t kFirstObjectBit = 0x5E21;  // byte
inline constexpr std::uint16_t kLevelNames = 0x5F2E;      // 40 bytes a level
inline constexpr std::uint16_t kResidentMaps = dseg::kLevelMaps;  // far pointer a level
inline constexpr std::uint16_t kSavedHeaders = 0x6096;            // 26 bytes a level
inline constexpr std::uint16_t kPictureNames = 0x619A;            // 13 bytes a level
inline constexpr std::uint16_t kAreaObjects = 0x6340;             // 6 bytes an object
inline constexpr std::uint16_t kAreaObjectCount = 0x6B69;         // byte, at most 30
inline constexpr std::uint16_t kCacheLeft = 0x6413;               // word
inline constexpr std::uint16_t kLevelOffsets = 0x6C2F;            // word a level
inline constexpr std::uint16_t kLastRunKind = 0x6FC0;             // word
inline constexpr std::uint16_t kLastFill = 0x6FC2;                // word
inline constexpr std::uint16_t kDecoderZero = 0x6FC4;             // word
inline constexpr std::uint16_t kViewRestored = 0x7012;  // word: 0 while the view is restored

inline constexpr std::uint16_t kSectorCells = 240;
inline constexpr std::uint16_t kMaxSectors = 91;

// Enters `level` of area `area` of world `world` (9: the current one; world 9 also selects the
// interior maps); false, with the image untouched, when it cannot be entered.
bool enter_area(WalkCall& call, std::uint16_t world, std::uint16_t area, std::uint16_t level);
// Changes world and area ("enter_world"); a non-zero `defer` first only arms the end of the game.
void go_to_area(WalkCall& call, std::uint16_t world, std::uint16_t area, std::uint16_t defer,
                std::uint16_t extra);
// Puts the party at (row, column) in cells and the view around it.
void set_position(GroundGame& game, std::int16_t row, std::int16_t column);
// The events of codes 8 and above.
void world_event(WalkCall& call);
// The party's arrival at the starport when a ground game starts.
bool arrive_at_starport(WalkCall& call);
// Starts the current world afresh (the status command).
bool reenter_world(WalkCall& call);
// Brings the ground view back after a quick-load inside the starport.
void resume_ground_view(GroundGame& game);
// Drops the area's untaken objects onto the current level.
void place_area_objects(WalkCall& call);
// "ground: unable to load W.DAT world/level": the party dump, then the end with exit code 3.
[[noreturn]] void fatal_world_load(GroundGame& game);

}  // namespace ks1::walk
