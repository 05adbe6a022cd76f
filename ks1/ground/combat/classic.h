#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"

// The real-time ground combat of the 1990 program, used while no party-combat state exists: the
// party's and the NPCs' fire, the skill roll, the shot's flight and impact, the hits on members
// and NPCs, and the deaths. Positions are half cells (a map row is x >> 1, a column y >> 1),
// kept and computed as signed 16-bit values. Routines that run nested walk routines take the
// caller's walk context, so that one budget covers them.
namespace ks1::combat {

// One term of a skill roll.
struct RollEntry {
    std::uint8_t kind = 0;     // 0 skill, 1 attribute, 2 constant; others add nothing
    std::int16_t index = 0;    // the skill or attribute number, or the constant
    std::int16_t divisor = 0;  // 0 counts as 1
};

// 1D6 + the entries + Jack-of-all-Trades / 2 >= target; the use counters of the skills rolled go
// up by 1.
bool skill_roll(GroundGame& game, std::uint16_t member, std::int16_t target,
                std::span<const RollEntry> entries);
// Walker m fires or throws at its aim point: 1 when the shot was made (in orders mode: the target
// set; or the impact fell on the shooter), 0 when it cannot fire or the line check refused.
std::uint16_t party_fire(walk::WalkCall& call, std::uint16_t member);

// The NPC of the record at offset:segment fires at the party; always 0.
std::uint16_t monster_attack(walk::WalkCall& call, std::uint16_t offset, std::uint16_t segment,
                             std::uint16_t speech);
// The NPC's one-time message after an attack (mode 0), or the offence text (mode 1).
void npc_speech(walk::WalkCall& call, std::uint16_t offset, std::uint16_t segment,
                std::uint16_t speech);
// One hit on every member of the grouped party, or on the acting walker of a broken-up one.
void tick_party(walk::WalkCall& call, std::uint16_t penetration, std::uint16_t damage);
// The NPC on map cell (row, column) takes the hit; 1 when it is killed.
std::uint16_t hit_npc(GroundGame& game, std::uint16_t row, std::uint16_t column,
                      std::uint16_t damage, std::uint16_t penetration);
// Member m takes the hit: 0 the vehicle took it or no hits were left, 1 hurt, 2 killed, 3 knocked
// unconscious.
std::uint16_t take_hit(walk::WalkCall& call, std::uint16_t member, std::uint16_t penetration,
                       std::uint16_t damage);
// The first member 0..4 whose hits exceed its split line, 0 when there is none.
std::uint16_t first_conscious(const GroundGame& game);
// Hands member m's ship station to a conscious reserve.
void relieve_station(GroundGame& game, std::uint16_t member);

// The NPC on the cell dies: it leaves its carried objects there.
void npc_dies(walk::WalkCall& call, std::uint16_t row, std::uint16_t column);
// Member m dies; a second death of the same member does nothing.
void char_dies(walk::WalkCall& call, std::uint16_t member);
// The game is lost: no original characters are left.
[[noreturn]] void party_lost(GroundGame& game);
// Member m's possessions go down on the map, under the starport's littering rules.
void drop_all(walk::WalkCall& call, std::uint16_t member);

// Moves a shot from (x0, y0) towards (tx, ty): 0 when it reached the target cell, else 1 with
// the target moved to the impact point. Mode 0 tests without drawing, -1 tests and draws, -2
// draws a lobbed throw that passes over obstacles.
std::uint16_t shot_path(GroundGame& game, std::int16_t x0, std::int16_t y0, std::int16_t& tx,
                        std::int16_t& ty, std::int16_t mode, bool thrown);
// What a shot's impact does.
struct Impact {
    std::int16_t line0 = 0, col0 = 0, line1 = 0, col1 = 0;  // screen positions of the ends
    std::int16_t base_sound = 5;
    std::int16_t mode = -1;  // 1 or more: a beam in that colour
    std::uint8_t shadow = 0;
    std::uint16_t damage = 0, penetration = 0;
    std::int16_t x2 = 0, y2 = 0;  // the impact point
    std::uint16_t builtin = 0;    // the grenade type, 0 without one
    std::uint16_t grouped = 0;    // the member hit when the grouped party stands there
    std::uint16_t sound = 0;
};
// Draws a beam, sets the pending sounds and applies the impact to an NPC, a member or the
// terrain; 1 when a unit was hit.
std::uint16_t resolve_shot(walk::WalkCall& call, const Impact& impact);
// The party-combat mode's shot animation; the impact point.
std::pair<std::int16_t, std::int16_t> animate_shot(GroundGame& game, std::uint8_t kind,
                                                   std::int16_t x0, std::int16_t y0,
                                                   std::int16_t x1, std::int16_t y1,
                                                   std::uint16_t sound, std::int16_t beam);

}  // namespace ks1::combat

namespace ks1::fire {

// Shows the hit marker with the number (-1: none) at a half-cell position inside the view.
void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y);

}  // namespace ks1::fire
