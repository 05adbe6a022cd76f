/*
 * Answers geometric questions about shots from the map bytes and the unit positions in game
 * memory. map_cell does the bounds check and the read, and cell_passable judges the bytes;
 * line_cells and in_cover build on both, treating a cell off the map like one that stops a shot.
 * units_in_line walks the cells of line_cells, asks unit_at who stands there and filters by range
 * band and side, and line_to_target turns the result into a warning. Nothing here changes the game
 * state.
 */
#include "ks1/ground/combat/line_of_fire.h"

#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/latin1.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kLevel = 0xE8;  // byte: the current map level
constexpr std::int32_t kLineSteps = 29;

// Division rounding towards minus infinity, where the built-in one rounds towards zero. line_cells
// needs this for lines running to smaller rows or columns: -1 / 6 must give -1 there, not 0.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
    const std::int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool in(std::uint8_t v, std::uint8_t lo, std::uint8_t hi) {
    return v >= lo && v <= hi;
}

}  // namespace

bool cell_on_map(const GroundGame& game, std::int32_t x, std::int32_t y) {
    const auto rows = static_cast<std::int32_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1));
    const auto cols = static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    return x >= 0 && y >= 0 && x < rows && y < cols;
}

std::optional<std::array<std::uint8_t, 3>> map_cell(const GroundGame& game, std::int32_t x,
                                                    std::int32_t y) {
    // The check must precede the offset, which is computed unsigned: a negative coordinate would
    // wrap to a huge one. Cells lie row by row, 3 bytes each, so with 40 columns cell (2, 5)
    // starts at 3 * 85 = 255.
    if (!cell_on_map(game, x, y)) return std::nullopt;
    const auto cols = static_cast<std::uint32_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    const state::FarPtr map = state::peek_far_ptr(game, dseg::kMapPointer);
    const std::uint32_t at =
        3 * (static_cast<std::uint32_t>(x) * cols + static_cast<std::uint32_t>(y));
    std::array<std::uint8_t, 3> cell{};
    for (unsigned i = 0; i < 3; ++i)
        cell[i] = static_cast<std::uint8_t>(state::peek_far(game, map, at + i, 1));
    return cell;
}

bool cell_passable(const GroundGame& game, const std::uint8_t* cell, std::uint8_t terrain_class,
                   bool thrown) {
    const std::uint8_t tile = cell[1];
    // Bit 0 of the flags splits the rules. While it is clear, a shot passes only tiles 15 to 37,
    // but a thrown object passes everything except class 11.
    if ((cell[0] & 1) == 0) return thrown ? terrain_class != 11 : in(tile, 15, 37);
    if (state::peek_ds(game, dseg::kMapLetter, 1) == 'I') {
        // The callers in this file pass tile / 20 as the class, so class < 5 means tiles below 100
        // and this test admits tiles 5 to 99. It comes before the thrown case and so holds for
        // shots and throws alike.
        if (tile >= 5 && terrain_class < 5) return true;
        if (tile == 159 || tile == 178 || tile == 179) return true;
        return thrown ? in(tile, 198, 235) : (in(tile, 200, 211) || in(tile, 214, 219));
    }
    if (thrown) return true;
    // With the class as tile / 20, classes 7 and 8 cover tiles 140 to 179. Tiles 0 to 4 fail here
    // and match none of the ranges below, so they stop a shot.
    if (tile >= 5 &&
        (terrain_class < 5 || terrain_class == 7 || terrain_class == 8 || in(tile, 108, 117)))
        return true;
    return in(tile, 134, 139) || in(tile, 180, 190) || in(tile, 203, 217) || in(tile, 220, 235);
}

std::vector<round::Cell> line_cells(const GroundGame& game, round::Cell from, round::Cell to) {
    std::vector<round::Cell> out;
    const std::int32_t dx = to.row - from.row;
    const std::int32_t dy = to.col - from.col;
    const std::int32_t n = std::max(std::abs(dx), std::abs(dy));
    // Equal cells give no direction, and the divisions below would divide by zero.
    if (n == 0) return out;
    for (std::int32_t u = 1; u <= kLineSteps; ++u) {
        // Adds half a cell and floors, which rounds u * dx / n to the nearest row, halves upwards.
        // With n = 3 and dx = -1, step 2 gives floor(-1 / 6) = -1, the rounding of -2/3. Step n
        // lands exactly on the target, and later steps carry on in the same direction.
        const std::int32_t x = from.row + floor_div(n + 2 * u * dx, 2 * n);
        const std::int32_t y = from.col + floor_div(n + 2 * u * dy, 2 * n);
        const round::Cell cell{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
        // The target is kept even when its own cell would stop a shot; the cells behind it are
        // tested again. A target more than 29 steps away is not reached.
        if (cell != to) {
            const auto bytes = map_cell(game, x, y);
            if (!bytes || !cell_passable(game, bytes->data(),
                                         static_cast<std::uint8_t>((*bytes)[1] / 20), false))
                break;
        }
        out.push_back(cell);
    }
    return out;
}

bool in_cover(const GroundGame& game, round::Cell from, round::Cell to) {
    const std::int32_t n = round::distance(from, to);
    if (n < 2) return false;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const std::int32_t r = to.row + dr;
            const std::int32_t c = to.col + dc;
            const round::Cell side{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
            // Only a neighbour strictly nearer to the shooter than the target can give cover; an
            // obstacle at the same distance or farther does not.
            if (round::distance(from, side) >= n) continue;
            const auto bytes = map_cell(game, r, c);
            if (!bytes || !cell_passable(game, bytes->data(),
                                         static_cast<std::uint8_t>((*bytes)[1] / 20), false))
                return true;
        }
    return false;
}

std::vector<round::Unit> unit_at(const GroundGame& game, std::int16_t x, std::int16_t y) {
    std::vector<round::Unit> out;
    if (const auto bytes = map_cell(game, x, y)) {
        // The low six bits of the unit byte hold the NPC number, 0 for none, so a cell names at
        // most one NPC. The record must also lie within the NPC count, be on the current level and
        // have a position word of at least 2.
        const std::uint8_t n = (*bytes)[2] & 0x3F;
        const auto at = static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + 46 * n);
        if (n != 0 && n <= state::peek_ds(game, dseg::kNpcCount, 1) &&
            state::peek_ds(game, at + 2, 1) == state::peek_ds(game, kLevel, 1) &&
            (state::peek_ds(game, at + 32, 2) >= 2 || state::peek_ds(game, at + 34, 2) >= 2))
            out.push_back({round::Unit::Kind::Npc, n});
    }
    // Members are matched by their own position and not by the map byte, so several can share the
    // result, and they are looked up even when the cell is off the map.
    for (std::uint8_t m = 0; m < 5; ++m)
        if (round::member_present(game, m) && round::member_cell(game, m) == round::Cell{x, y})
            out.push_back({round::Unit::Kind::Skyfarer, m});
    return out;
}

std::vector<LineUnit> units_in_line(const GroundGame& game, round::Side side, std::uint8_t shooter,
                                    round::Cell from, round::Cell to, bool all_sides) {
    std::vector<LineUnit> out;
    const std::uint8_t band = orders::range_band(round::distance(from, to));
    const round::Unit self{
        side == round::Side::Party ? round::Unit::Kind::Skyfarer : round::Unit::Kind::Npc, shooter};
    for (const round::Cell cell : line_cells(game, from, to)) {
        // Skips the cell without ending the walk, since nearer cells of a lower band come before
        // those that count. Units behind the target count too while their band is the same.
        if (orders::range_band(round::distance(from, cell)) != band) continue;
        for (const round::Unit unit : unit_at(game, cell.row, cell.col)) {
            if (unit == self) continue;
            if (!all_sides) {
                const bool member = unit.kind == round::Unit::Kind::Skyfarer;
                // An NPC shooter keeps only members; a party shooter keeps only NPCs that pass
                // npc_on_map.
                if (side == round::Side::Npcs ? !member
                                              : (member || !orders::npc_on_map(game, unit.index)))
                    continue;
            }
            out.push_back({unit, cell});
        }
    }
    return out;
}

std::string line_to_target(const GroundGame& game, std::uint8_t m, std::uint8_t n) {
    const std::optional<WeaponDesc> weapon = adapters::member_weapon(game, m);
    if (!weapon || weapon->weapon_class >= kGrenade) return {};
    std::string names;
    for (const LineUnit& u : units_in_line(game, round::Side::Party, m, round::member_cell(game, m),
                                           round::npc_cell(game, n), true)) {
        // NPCs that pass npc_on_map are proper targets and need no warning. What remains is the
        // other members and the NPCs that fail that test, whether before or behind the target.
        if (u.unit.kind == round::Unit::Kind::Npc && orders::npc_on_map(game, u.unit.index))
            continue;
        if (!names.empty()) names += ", ";
        names += round::unit_name(game, u.unit);
    }
    return names.empty() ? std::string() : fmt::format("; {} in the line!", names);
}

}  // namespace ks1::fire

namespace ks1::adapters {

std::string read_image_string(const GroundGame& game, std::uint32_t start, std::uint32_t end) {
    const state::FarPtr party = state::peek_far_ptr(game, 0x6D65);
    const Bytes bytes = state::read_c_string(game, party, 0x102 + start, 0x102 + end);
    std::string out;
    // Characters from 0x80 up take two bytes in UTF-8, so the result can be longer than end -
    // start.
    for (const std::uint8_t b : bytes) engine::latin1::append_utf8(out, b);
    return out;
}

}  // namespace ks1::adapters
