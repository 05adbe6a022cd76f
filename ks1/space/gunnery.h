#pragma once

#include <cstdint>

#include "engine/core/result.h"

// Gunnery: the four target slots the gun sees, the sight over the target window, the shot and
// its damage, and the end of a fight won at a gunner station.
namespace ks1 {
struct SpaceGame;
class StationCaller;
}  // namespace ks1

namespace ks1::state {

inline constexpr std::uint16_t kGunDirection = 0x01BA;  // u16 a gun: direction 0..7 at + 2k
inline constexpr std::uint16_t kSlotFrame = 0x37CA;     // i16 a target slot: GUNS.LY drawing
inline constexpr std::uint16_t kMissTarget = 0x37AA;    // u16: the ship a miss is resolved against
inline constexpr std::size_t kGunnerCrew = 161;         // party block: crew at gunner k, 161 + k

// How a sight ends.
enum class SightOutcome : std::uint16_t { Closed = 0, Leave = 1, Fired = 0xFFFF };

// The sight of gunner k with weapon type w, from (column, row), which it writes back; a failed
// redraw or cargo transfer ends it at once without writing the position back.
engine::Result<SightOutcome> gunnery(SpaceGame& game, std::uint16_t gunner, std::int16_t& column,
                                     std::int16_t& row, std::int16_t weapon, StationCaller& caller);
// One shot's charge use, miss roll (always one draw) and damage; 0 for a miss.
std::int16_t gun_shot_damage(SpaceGame& game, std::int16_t weapon, std::uint16_t gunner,
                             std::int16_t a, std::int16_t b);
// Fills the target slots 3, 2, 1, 0 for gun direction d and draws them.
void update_gun_targets(SpaceGame& game, std::uint16_t direction);
void draw_gun_targets(SpaceGame& game);
// After the last hostile: the gunner's crew bytes, the standing byte, the group rolled anew and
// its waypoint record.
void gunnery_victory(SpaceGame& game, std::uint16_t gunner);

// The bounds record (top, left, bottom, right) of GUNS.LY frame f.
struct FrameBounds {
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;
};
FrameBounds frame_bounds(const SpaceGame& game, std::uint16_t frame);

}  // namespace ks1::state
