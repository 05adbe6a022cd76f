#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"

// The geometry of a shot on the ground map: which cells a line crosses, which cells let a shot or
// a thrown object pass, cover, the units standing on a cell and the friendly-fire warning.
namespace ks1::fire {

// The 3 bytes {flags, tile, unit} of map cell (x, y), or none off the map.
std::optional<std::array<std::uint8_t, 3>> map_cell(const GroundGame& game, std::int32_t x,
                                                    std::int32_t y);
// Both coordinates not negative and inside the map (12 x rows12 by map_cols).
bool cell_on_map(const GroundGame& game, std::int32_t x, std::int32_t y);
// Whether a shot (or, with `thrown`, a thrown object) passes the map cell, by its tile class.
bool cell_passable(const GroundGame& game, const std::uint8_t* cell, std::uint8_t terrain_class,
                   bool thrown);
// The cells of a shot from `from` towards `to`: up to 29 steps, past the target, ending before
// the first cell other than the target that is off the map or stops a shot.
std::vector<round::Cell> line_cells(const GroundGame& game, round::Cell from, round::Cell to);
// Whether the target cell is in cover seen from the shooter's cell: at least 2 cells apart, and
// one of the target's neighbours on the shooter's side lies off the map or stops a shot.
bool in_cover(const GroundGame& game, round::Cell from, round::Cell to);
// The units on cell (x, y): the NPC of the cell when it is on the level with a position, then
// the present members standing there in slot order.
std::vector<round::Unit> unit_at(const GroundGame& game, std::int16_t x, std::int16_t y);

// A unit on the line of fire and its cell.
struct LineUnit {
    round::Unit unit;
    round::Cell cell;

    bool operator==(const LineUnit&) const = default;
};
// The units on the line of fire from `from` through `to`, in cell order, on the cells whose range
// band from `from` is that of `to`; the shooter left out. Without `all_sides` only the other
// side's units count: present members for an NPC shooter, hostile NPCs for a party shooter.
std::vector<LineUnit> units_in_line(const GroundGame& game, round::Side side, std::uint8_t shooter,
                                    round::Cell from, round::Cell to, bool all_sides);
// The friendly-fire warning of a shot of member m at NPC n: "; " + the names + " in the line!",
// or empty.
std::string line_to_target(const GroundGame& game, std::uint8_t m, std::uint8_t n);

}  // namespace ks1::fire

namespace ks1::adapters {

// The party-block bytes 0x102 + i for i from start up to end (exclusive), stopping at the first
// zero byte, as UTF-8 of their Latin-1 characters.
std::string read_image_string(const GroundGame& game, std::uint32_t start, std::uint32_t end);

}  // namespace ks1::adapters
