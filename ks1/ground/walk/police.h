#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The starport gate: the search for illegal weapons when the party leaves the starport area,
// and on its return the arrest of a party with a record on a strict world and the claim of the
// weapons held for it.
namespace ks1::walk {

// Data-segment cells of the gate.
inline constexpr std::uint16_t kGateChecked = 0x6D20;  // byte: the gate asked on this trip out
inline constexpr std::uint16_t kWorldRecord = dseg::kWorldRecord;  // far pointer: the world record
inline constexpr std::uint16_t kWorldLaw = 0x5E1A;     // byte: the world profile's law level
inline constexpr std::uint16_t kOfficial = 0x5E0F;     // byte: the official's portrait
inline constexpr std::uint16_t kHeldCount = 0x6B96;    // byte: confiscation entries stored
inline constexpr std::uint16_t kHeldEntries = 0x6C43;  // 50 x (u16 object, u16 member)
inline constexpr std::uint16_t kSearchMenu = 0x443C;   // yes/no: submit to the search
inline constexpr std::uint16_t kClaimMenu = 0x43A6;    // yes/no: claim the weapons
inline constexpr std::uint16_t kReleaseMenu = 0x4487;  // use the imperial release or pay
inline constexpr std::uint16_t kHeldLimit = 50;
inline constexpr std::uint8_t kReleaseId = 57;  // the imperial release
// Byte 6 of the world record: its law level.
inline constexpr std::uint16_t kWorldRecordLaw = 6;

// The gate: asks the party to submit to a search on a world with a law level. 1 when the party
// may go on, 0 when it is turned back into the starport area. Asks once per trip out.
std::uint16_t police_check(GroundGame& game);
// Searches the five members' 23 item slots and confiscates the illegal weapons into the
// starport's store.
void search_for_weapons(GroundGame& game);
// The return to the starport: the arrest and bail, then the claim of the held weapons; ends the
// trip out.
void police_encounter(GroundGame& game);

}  // namespace ks1::walk
