#pragma once

#include <cstdint>

#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

// The leader's position, the sounds a step queued, and the keys of locked doors.
namespace ks1::walk {

// Data-segment cells.
inline constexpr std::uint16_t kWalkers = dseg::kWalkers;  // five 86-byte walker records
inline constexpr std::uint16_t kWalkerBytes = 86;
inline constexpr std::uint16_t kWalker = dseg::kWalker;          // u16: the walker being moved
inline constexpr std::uint16_t kOrdersMode = dseg::kOrdersMode;  // byte
inline constexpr std::uint16_t kRow = dseg::kPartyRow;           // u16: party row, half cells
inline constexpr std::uint16_t kCol = dseg::kPartyCol;           // u16: party column, half cells
inline constexpr std::uint16_t kAimHeld = dseg::kAimHeld;        // byte
inline constexpr std::uint16_t kStepSound = 0x6C3F;              // byte: sound number + 1, 0 none
inline constexpr std::uint16_t kAlsoSound4 = 0x6C2E;             // byte
inline constexpr std::uint16_t kFurtherSound =
    dseg::kImpactSound;                                // byte: sound number + 1, 0 none
inline constexpr std::uint16_t kMasterKey = 0x00B6;    // byte: every door opens
inline constexpr std::uint16_t kKeyedLevels = 0x5E1D;  // byte: bit L, doors of level L need keys
inline constexpr std::uint16_t kLevel = dseg::kLevel;  // byte
inline constexpr std::uint16_t kBrokenUp = dseg::kBrokenUp;  // u16: the party walks as walkers

// Puts the party position on the walker being moved (its orders position in orders mode) and
// the walker's aim on its bound NPC, then redraws.
void sync_leader_pos(WalkCall& call);
// Plays the sounds the last step queued, then redraws; nothing without a step sound.
void play_pending_sounds(WalkCall& call);
// The text naming the key that opens door d & 3 of the current level (a key's item definition,
// "Master key" or "X"), or null when the party lacks it.
state::FarPtr door_key(const GroundGame& game, std::uint16_t d);

}  // namespace ks1::walk
