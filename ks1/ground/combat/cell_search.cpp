/*
 * Answers questions about cells, NPCs and walkers straight from the machine image, and holds two
 * writers, one for the player's message and one for a member's target. Map questions go through a
 * short-lived view that reads the map's size and address anew at its construction, then fetches
 * three-byte cells from it. Walker and NPC questions compute a record's address and peek single
 * fields. Nothing is cached between calls, so an answer holds only until the image changes.
 */
#include "ks1/ground/combat/cell_search.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

// Two signed bytes for a direction, the row change and then the column change; walk_destination
// indexes it with 0 to 8.
constexpr std::uint16_t kDirections = 0x2F5;
constexpr std::uint16_t kMonsterBytes = 46;
// The same level number that npc_dies writes into a dead NPC's record.
constexpr std::uint8_t kGoneLevel = 20;
// Step bytes start at offset 23 of the walker record, so the last one read is at 23 + 61 = 84.
constexpr std::size_t kRouteMax = 62;

std::uint16_t walker(std::uint8_t m) {
    return static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * m);
}

std::uint16_t npc_at(std::uint8_t n) {
    return static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kMonsterBytes * n);
}

// The map's size and cells.
struct MapView {
    // A map sector is 12 rows high, so a count of 5 gives 60 rows.
    std::int32_t rows;
    std::int32_t cols;
    state::FarPtr cells;
    std::optional<ByteView> segment;  // the map's segment; none when it must be read by peek

    // Members are initialised in the order they are declared: segment is built from cells, so
    // cells has to stay above it.
    explicit MapView(const GroundGame& game)
        : rows(static_cast<std::int32_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1))),
          cols(static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2))),
          cells(state::peek_far_ptr(game, dseg::kMapPointer)),
          segment(state::plain_segment(game.memory, cells.segment)) {}

    bool contains(std::int32_t r, std::int32_t c) const {
        return r >= 0 && c >= 0 && r < rows && c < cols;
    }
    // Cells lie row by row, three bytes each: with 40 columns, byte 1 of row 2, column 5 is at 3 *
    // 85 + 1 = 256. There is no range check on r and c here, so callers use contains or stay
    // within rows and cols.
    std::uint8_t byte(const GroundGame& game, std::int32_t r, std::int32_t c, unsigned i) const {
        const auto by = static_cast<std::uint32_t>(3 * (r * cols + c) + i);
        if (segment) {
            // The sum wraps at 64 KB like a segment offset; an offset past the end of the held
            // segment reads as 0.
            const auto p = static_cast<std::uint16_t>(cells.offset + by);
            return p < segment->size() ? (*segment)[p] : 0;
        }
        return static_cast<std::uint8_t>(state::peek_far(game, cells, by, 1));
    }
};

}  // namespace

namespace round {

void log_text(GroundGame& game, std::string_view text) {
    if (game.combat) {
        push_log_line(game.combat->p1, std::string(text));
        game.combat->orders.hover = std::string(text);
    }
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

bool npc_gone_filter(const GroundGame& game, std::uint8_t n) {
    // The level test comes first, so the record is read only for a number that npc_on_level
    // accepted.
    return !npc_on_level(game, n) || state::peek_ds(game, npc_at(n) + 2, 1) == kGoneLevel;
}

bool unit_present(const GroundGame& game, const std::pair<Cell, Unit>& entry, Side side,
                  const std::vector<Unit>& excluded) {
    const Unit unit = entry.second;
    const bool admitted =
        side == Side::Npcs ? unit.kind == Unit::Kind::Skyfarer && member_present(game, unit.index)
                           : unit.kind == Unit::Kind::Npc && orders::npc_on_map(game, unit.index);
    return admitted && std::ranges::find(excluded, unit) == excluded.end();
}

}  // namespace round

namespace orders {

bool npc_on_map(const GroundGame& game, std::uint8_t n) {
    return round::npc_on_level(game, n) && round::npc_willing(game, n);
}

void set_target(GroundGame& game, std::uint8_t n) {
    const std::uint16_t w = walker(round::acting_slot(game));
    state::poke_ds_byte(game, w + 5, n);
    // Clearing the low bit turns the NPC's half-cell position into the even one of its cell: 25
    // becomes 24, cell 12. The pose routine gets only the walker's address, so target and aim must
    // be stored before it is called.
    state::poke_ds_word(game, w + 12, state::peek_ds(game, npc_at(n) + 0x20, 2) & 0xFFFE);
    state::poke_ds_word(game, w + 14, state::peek_ds(game, npc_at(n) + 0x22, 2) & 0xFFFE);
    walk::WalkCall call = walk::top_level(game);
    const std::uint16_t args[] = {w, kDataSegment};
    walk::call_routine(call, "walker_set_pose", args);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

std::optional<round::Cell> walk_destination(const GroundGame& game, std::uint8_t member) {
    if (member > 4 || state::peek_ds(game, walk::kBrokenUp, 2) == 0) return std::nullopt;
    const std::uint16_t w = walker(member);
    if (state::peek_ds(game, w, 1) == 0) return std::nullopt;
    // The stored length is capped, so a larger byte can't run the loop past the route's bytes.
    const std::size_t steps = std::min<std::size_t>(state::peek_ds(game, w + 22, 1), kRouteMax);
    if (steps == 0) return std::nullopt;
    round::Cell at = round::member_cell(game, member);
    for (std::size_t i = 0; i < steps; ++i) {
        // Codes above 8 are read as 8, which keeps the lookup inside the nine table entries. From
        // (10, 4), steps of (-1, 0) and (0, 1) end at (9, 5); the sum is not checked against the
        // map.
        const auto d = std::min<std::uint32_t>(
            state::peek_ds(game, static_cast<std::uint16_t>(w + 23 + i), 1), 8);
        const auto entry = static_cast<std::uint16_t>(kDirections + 2 * d);
        at.row = static_cast<std::int16_t>(
            at.row + static_cast<std::int8_t>(state::peek_ds(game, entry, 1)));
        at.col = static_cast<std::int16_t>(
            at.col + static_cast<std::int8_t>(state::peek_ds(game, entry + 1, 1)));
    }
    return at;
}

std::optional<round::Cell> object_cell(const GroundGame& game, const Target& target) {
    const auto* object = std::get_if<target::Object>(&target);
    if (!object) return std::nullopt;
    const MapView map(game);
    for (std::int32_t r = 0; r < map.rows; ++r)
        for (std::int32_t c = 0; c < map.cols; ++c)
            if ((map.byte(game, r, c, 0) >> 1) == object->id)
                return round::Cell{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
    return std::nullopt;
}

ObjectCells object_cells(const GroundGame& game) {
    ObjectCells out{};
    const MapView map(game);
    // Counts the object numbers without a cell yet; at 0 the scan stops after the row in progress,
    // since later cells could no longer change the result.
    std::size_t left = out.size();
    const auto note = [&](std::uint8_t byte, std::int32_t r, std::int32_t c) {
        auto& first = out[byte >> 1];
        if (first) return;
        first = round::Cell{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
        --left;
    };
    // A map that lies whole in its segment is read in place.
    const std::uint64_t end = 3ull * static_cast<std::uint64_t>(std::max(map.rows, 0)) *
                                  static_cast<std::uint64_t>(std::max(map.cols, 0)) +
                              map.cells.offset;
    // The end is worked out in 64 bits, so the product can't wrap: 60 rows of 40 columns need 7200
    // bytes after the offset. Only a map that fits both limits may be walked with a bare pointer;
    // otherwise the loop below fetches cell by cell and gives the same first-cell order.
    if (map.segment && end <= std::min<std::uint64_t>(map.segment->size(), 0x10000)) {
        const std::uint8_t* at = map.segment->data() + map.cells.offset;
        for (std::int32_t r = 0; r < map.rows && left != 0; ++r)
            for (std::int32_t c = 0; c < map.cols; ++c, at += 3) note(*at, r, c);
        return out;
    }
    for (std::int32_t r = 0; r < map.rows && left != 0; ++r)
        for (std::int32_t c = 0; c < map.cols; ++c) note(map.byte(game, r, c, 0), r, c);
    return out;
}

bool party_can_enter(const GroundGame& game, std::int16_t row, std::int16_t col) {
    if (state::peek_ds(game, walk::kBrokenUp, 2) != 0) return false;
    const MapView map(game);
    if (!map.contains(row, col)) return false;
    // The low six bits of byte 2 are the NPC number, and 0 means nobody stands there.
    if ((map.byte(game, row, col, 2) & 0x3F) != 0) return false;
    const std::uint8_t terrain = map.byte(game, row, col, 1);
    // The low bit of byte 0 lowers the terrain limit: terrain 12 can be entered with the bit clear
    // but not with it set.
    return (map.byte(game, row, col, 0) & 1) != 0 ? terrain < 5 : terrain < 15;
}

std::optional<round::Cell> approach_cell(const GroundGame& game, std::uint8_t member,
                                         std::uint8_t n) {
    const round::Cell npc = round::npc_cell(game, n);
    const round::Cell from = round::member_cell(game, member);
    std::optional<std::pair<std::size_t, round::Cell>> best;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            if (dr == 0 && dc == 0) continue;
            const round::Cell c{static_cast<std::int16_t>(npc.row + dr),
                                static_cast<std::int16_t>(npc.col + dc)};
            // The step test thins out the eight neighbours first, so a path is searched only for
            // cells the member could stand on.
            if (!can_step(game, member, c.row, c.col)) continue;
            const auto path = find_path(game, member, from, c);
            if (!path) continue;
            // Candidates come in ascending (row, column) order: a later one wins only by cost.
            if (!best || path->size() < best->first) best = {path->size(), c};
        }
    if (!best) return std::nullopt;
    return best->second;
}

}  // namespace orders

}  // namespace ks1
