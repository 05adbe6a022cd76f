#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

// The objects of the game: instances in the party block's active-object table, object entries
// chained from the map cells they lie on, the instance or definition in a member's item cell,
// and the NPC and flag bits of map cells.
namespace ks1::walk {

// Data-segment cells.
inline constexpr std::uint16_t kMapPointer =
    dseg::kMapPointer;  // far pointer: the level's 3-byte cells
inline constexpr std::uint16_t kMapColumns = dseg::kMapColumns;  // u16: cells a row
inline constexpr std::uint16_t kMapSectors = dseg::kMapSectors;  // byte: rows / 12
inline constexpr std::uint16_t kItemDefs =
    dseg::kItemTable;                                // far pointer: 46-byte item definitions
inline constexpr std::uint16_t kEntryList = 0x6B6E;  // far pointer: 9-byte object entries
inline constexpr std::uint16_t kViewRebuild = dseg::kViewRebuild;  // u16: FFFFh rebuilds the view
inline constexpr std::uint16_t kLevelPicture = 0x6FB4;             // the level's picture name

// Party-block places.
inline constexpr std::uint16_t kInstanceBase = 2685;  // instance n (1..256) at base + 5n
inline constexpr std::uint16_t kMemberCells = 462;    // member m's cell s: + 256m + 2s
inline constexpr std::uint16_t kLights = 3970;        // u16: lights switched on

inline constexpr std::uint16_t kItemDefBytes = 46;
inline constexpr std::uint16_t kEntryBytes = 9;
inline constexpr std::uint16_t kEntries = 128;  // entry 0 is never used
inline constexpr std::uint16_t kInstances = 256;

// Item definition fields.
inline constexpr std::uint16_t kDefType = 29;  // u16: object type
inline constexpr std::uint16_t kDefB39 = 39;
inline constexpr std::uint16_t kDefB40 = 40;
inline constexpr std::uint16_t kDefB41 = 41;  // air items: non-zero supplies air; keys: the level
inline constexpr std::uint16_t kDefB43 = 43;
inline constexpr std::uint16_t kDefEntry = 45;  // copied into the object entry

// A far pointer as the walk services return it: offset | segment << 16.
inline std::uint32_t far_value(state::FarPtr p) {
    return std::uint32_t{p.offset} | std::uint32_t{p.segment} << 16;
}
inline bool is_null(state::FarPtr p) {
    return p.offset == 0 && p.segment == 0;
}

// A new instance of object `id`: its number 1..256, or -1 when the table is full.
std::int16_t add_active_npc(WalkCall& call, std::uint16_t id);
// Puts instance n on cell (r, c): the object entry number; 0 when the object was lost in deep
// water; -1 when n is -1 or no entry is free.
std::int16_t drop_object_at(WalkCall& call, std::uint16_t r, std::uint16_t c, std::uint16_t n);
// The instance in member m's item cell s; null when the cell is empty.
state::FarPtr item_ptr(const GroundGame& game, std::uint16_t m, std::uint16_t s);
// The item definition of that instance; null when the cell is empty.
state::FarPtr slot_item_record(const GroundGame& game, std::uint16_t m, std::uint16_t s);
// The NPC number of cell (row >> 1, column >> 1) becomes `value`; its two flag bits stay.
void set_cell_flags(GroundGame& game, std::uint16_t row, std::uint16_t column, std::uint16_t value);
// Clears the parked-vehicle bit of cell (row >> 1, column >> 1); nothing outside the level.
void release_cell(GroundGame& game, std::uint16_t row, std::uint16_t column);
// Whether a vehicle of the kind may enter the map cell at the far pointer.
bool vehicle_terrain(const GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                     std::uint16_t kind);

// The far pointer of map cell (r, c) of the current level.
state::FarPtr cell_at(const GroundGame& game, std::uint16_t r, std::uint16_t c);

}  // namespace ks1::walk
