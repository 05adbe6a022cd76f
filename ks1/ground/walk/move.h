#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

// Party movement and the cell tests: turning and stepping the party half a cell, whether the
// party, a walker or an NPC may enter a cell, and what entering it sets off.
namespace ks1::walk {

// Data-segment cells of movement.
inline constexpr std::uint16_t kFacing = dseg::kFacing;       // word, 0..7
inline constexpr std::uint16_t kEvent = dseg::kPendingEvent;  // signed byte, -1 none
inline constexpr std::uint16_t kBomb = dseg::kLedValue;       // byte, 100 armed
inline constexpr std::uint16_t kPrevRow = 0x6C27;             // word, half cells
inline constexpr std::uint16_t kPrevCol = 0x6420;             // word, half cells
inline constexpr std::uint16_t kViewRow = dseg::kViewTop;     // word, half cells
inline constexpr std::uint16_t kViewCol = dseg::kViewLeft;    // word, half cells
inline constexpr std::uint16_t kLeader = dseg::kLeader;       // byte
inline constexpr std::uint16_t kWalkPhase =
    dseg::kWalkPhase;  // word: 1 and 2 alternate, 0 standing
inline constexpr std::uint16_t kNoAnimation = dseg::kNoAnimation;     // byte
inline constexpr std::uint16_t kRentedType = 0x6D30;                  // byte
inline constexpr std::uint16_t kCondition = dseg::kVehicleCondition;  // byte, 0..100
inline constexpr std::uint16_t kCountdown = dseg::kAlarm;             // word
inline constexpr std::uint16_t kPendingHit = 0x6B56;                  // byte
inline constexpr std::uint16_t kBumped = 0x6D10;                      // byte
inline constexpr std::uint16_t kCollision = 0x6D18;                   // byte
inline constexpr std::uint16_t kBoarding = 0x6D2D;                    // byte
inline constexpr std::uint16_t kTurning = 0x6D22;                     // byte
inline constexpr std::uint16_t kDoorTile = 0x6D21;                    // byte
inline constexpr std::uint16_t kDoorClose = 0x6D32;                   // byte
inline constexpr std::uint16_t kDoorCell = 0x6B97;                    // far pointer
inline constexpr std::uint16_t kLastCell = 0x6B64;                    // far pointer
inline constexpr std::uint16_t kDoorLetter = dseg::kMapLetter;        // "I": doors open with keys
inline constexpr std::uint16_t kTrapArmed = 0x6B75;                   // byte (tile 19)
inline constexpr std::uint16_t kTrapNpc = 0x6B90;                     // byte (tile 19)
inline constexpr std::uint16_t kFootDelays = 0x028D;                  // bytes by tile / 20
inline constexpr std::uint16_t kMonsterCount = dseg::kNpcCount;       // byte
inline constexpr std::uint16_t kMonsters = dseg::kNpcRecords;         // 46-byte NPC records
inline constexpr std::uint16_t kMonsterBytes = 46;
inline constexpr std::uint16_t kKeyText = 0xFEC0;    // 9000:FEC0, the door text
inline constexpr std::uint16_t kKeySuffix = 0x0A36;  // appended to the key's name
inline constexpr std::uint16_t kNoKeyText = 0x0A3D;
inline constexpr std::uint16_t kBombText = 0x0A52;
inline constexpr std::uint8_t kRouteMax = 62;

// Turns the party towards facing f and steps it half a cell (dx, dy signed half cells); 1 when
// there is nothing to do or the walker's route is full, else 0.
std::uint32_t move_party(WalkCall& call, std::int16_t dx, std::int16_t dy, std::uint16_t f);
// Whether the party (or the selected walker) may enter cell (row, col), with the cell's effects
// and the move delay.
bool try_move(WalkCall& call, std::int16_t row, std::int16_t col);
// Whether the NPC of the record may step onto cell (row, col).
bool npc_can_step(WalkCall& call, std::int16_t row, std::int16_t col, std::uint16_t offset,
                  std::uint16_t segment);
// Kind < 2 passes; kind < 5 passes on a cell whose terrain flag is set.
bool foot_terrain(const GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                  std::int16_t kind);
// Carries out the event that the last step left pending, then clears it.
void resolve_event(WalkCall& call);
// Appends a facing to the route of the walker record at `record`.
void queue_walker_step(GroundGame& game, std::uint16_t record, std::uint8_t facing);

}  // namespace ks1::walk

namespace ks1::round {

// True when NPC n lets a member step into its cell (fight_queries.h): the name says the
// opposite, as the 1990 routine's did.
bool npc_blocks(const GroundGame& game, std::uint8_t n);

}  // namespace ks1::round
