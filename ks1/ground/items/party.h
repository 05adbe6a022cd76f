#pragma once

#include <cstdint>
#include <optional>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// Breaking the party up into one walker per living member and gathering it again, and the list
// of pack cells that the inventory screen chooses from.
namespace ks1::commands_party {

// Data-segment cells.
inline constexpr std::uint16_t kToPlace = 0x6D1E;          // u16: members still to be placed
inline constexpr std::uint16_t kViewRow = dseg::kViewTop;  // u16: the doubled view origin row
inline constexpr std::uint16_t kViewColumn =
    dseg::kViewLeft;                                     // u16: the doubled view origin column
inline constexpr std::uint16_t kLeader = dseg::kLeader;  // byte: the leading member
inline constexpr std::uint16_t kFacing = dseg::kFacing;  // u16: the party's facing
inline constexpr std::uint16_t kBreakMenu = 0x44D2;      // the Break/Regroup menu record
inline constexpr std::uint16_t kListCount = 0x6ECC;      // u16: pack-cell list entries
inline constexpr std::uint16_t kListCells = 0x6ED2;      // u16 a cell per entry
inline constexpr std::uint16_t kListRects = 0x6E2E;      // 8-byte rectangle per entry
inline constexpr std::uint16_t kListPicked = 0x6EF8;     // u16: the entry of the picked cell
inline constexpr std::uint16_t kCellPlaces = 0x3BE4;     // row, x words per item cell
inline constexpr std::uint16_t kPicked = 0x6EFC;         // u16: picked cell + 1, 0 none

// The Break/Regroup menu and its two commands.
void break_party(GroundGame& game);
// Places a walker for every living member around the party; true when the party is now broken
// up. When room runs out, the party stays grouped and the view origin is kept.
bool split_party(GroundGame& game);
void regroup(GroundGame& game);
// Places members on the free cells around the walker at (x, y) (doubled cells).
void fill_around(GroundGame& game, std::uint16_t x, std::uint16_t y);
// Places the next unplaced living member of the marching order at (x, y).
void place_next_member(GroundGame& game, std::uint16_t x, std::uint16_t y);
// Whether a walker may be placed on the cell at (x, y).
bool cell_takes_walker(GroundGame& game, std::uint16_t x, std::uint16_t y);
// The first walker standing at (x, y), or none.
std::optional<std::uint16_t> walker_at(const GroundGame& game, std::uint16_t x, std::uint16_t y);
// Lists member m's pack cells for the inventory screen: with `target` the cells the picked
// object may go to, else the cells that hold objects. Returns the entry of the picked cell.
std::uint16_t list_pack_cells(GroundGame& game, std::uint16_t m, bool target);

}  // namespace ks1::commands_party
