#pragma once

#include <cstdint>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// One tick of the area's walkers and NPCs: walkers with a target fire at it, armed NPCs in view
// decide to attack, walkers follow the routes recorded for them and the NPCs wander. Every
// random number comes from the "random" service, so the order of the draws is behaviour.
namespace ks1::walk {

// Data-segment cells of the tick.
inline constexpr std::uint16_t kWalkersFiring =
    dseg::kWalkersFiring;                                    // byte: set while walkers fire
inline constexpr std::uint16_t kOffences = dseg::kOffences;  // byte: the party has offences
inline constexpr std::uint16_t kNpcSteps = 0x00D8;           // byte per facing: a row of kStepRows
inline constexpr std::uint16_t kStepRows = 0x0095;           // 3-byte rows: row step, column step
inline constexpr std::uint16_t kRouteSteps = 0x02F5;         // 2-byte rows by route byte
// DS:6D11 asks a walker to shoot again on the next tick when a shot leaves it at this value.
inline constexpr std::uint8_t kRetryShot = 2;

// Walker record fields.
inline constexpr std::uint16_t kWalkerFacing = 1;
inline constexpr std::uint16_t kWalkerHand = 2;       // 0 or 1
inline constexpr std::uint16_t kWalkerBuiltin = 3;    // non-zero: fires a built-in weapon
inline constexpr std::uint16_t kWalkerTarget = 5;     // NPC number, 0 none
inline constexpr std::uint16_t kWalkerTimer = 6;      // ticks until the next shot
inline constexpr std::uint16_t kWalkerX = 8;          // word, half cells
inline constexpr std::uint16_t kWalkerY = 10;         // word, half cells
inline constexpr std::uint16_t kWalkerAimX = 12;      // word
inline constexpr std::uint16_t kWalkerAimY = 14;      // word
inline constexpr std::uint16_t kWalkerDestX = 16;     // word
inline constexpr std::uint16_t kWalkerDestY = 18;     // word
inline constexpr std::uint16_t kWalkerPhase = 20;     // word
inline constexpr std::uint16_t kWalkerRouteLen = 22;  // signed byte
inline constexpr std::uint16_t kWalkerRoute = 23;     // facing codes

// NPC record fields.
inline constexpr std::uint16_t kNpcLevel = 2;
inline constexpr std::uint16_t kNpcType = 7;  // bits 0-2 movement class, 3-7 leash radius
inline constexpr std::uint16_t kNpcHits = 10;
inline constexpr std::uint16_t kNpcAttitude = 13;  // bits 0-1
inline constexpr std::uint16_t kNpcWeapon = 31;    // 0 unarmed
inline constexpr std::uint16_t kNpcX = 32;         // word, half cells
inline constexpr std::uint16_t kNpcY = 34;         // word, half cells
inline constexpr std::uint16_t kNpcFacing = 36;    // 0..7
inline constexpr std::uint16_t kNpcStepsLeft = 37;
inline constexpr std::uint16_t kNpcReactive = 38;
inline constexpr std::uint16_t kNpcTurn = 39;       // signed: -1, 0, +1
inline constexpr std::uint16_t kNpcAnimation = 40;  // signed: -1 stands, else 0 and 1 alternate
inline constexpr std::uint16_t kNpcHelpers = 42;    // word: may attack a broken-up party

// The tick; `redraw` non-zero redraws the view when something changed. 1 when a walker moved or
// an NPC in or near the view changed.
std::uint32_t npc_tick(WalkCall& call, std::uint16_t redraw);
// Sets the fire timer of the walker record at offset:segment from its member's skill with the
// held weapon (or the built-in one); a walker with nothing in its hand loses its target.
void walker_set_pose(WalkCall& call, std::uint16_t offset, std::uint16_t segment);
// Reloads walker i's held weapon from a spare magazine; true when it did.
bool try_reload(WalkCall& call, std::int16_t i);

// Registers the three routines under their 1990 names.
void add_npc_routines(RoutineTable& table);

}  // namespace ks1::walk
