#include "ks1/ground/combat/combat_queries.h"

#include <algorithm>
#include <optional>

#include "engine/core/latin1.h"
#include "ks1/ground/state/state_memory.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kMemberRecords = 0x102;  // party block: 256-byte member records
constexpr std::uint16_t kHitsSplit = 0x24;
constexpr std::uint16_t kHits = 0x25;
constexpr std::uint8_t kNameBytes = 20;     // the record's name field
constexpr std::uint16_t kWalkers = 0x5C54;  // five 86-byte walker records
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kPartyRow = 0x6B6C;  // half cells
constexpr std::uint16_t kPartyCol = 0x63F5;
constexpr std::uint16_t kBrokenUp = 0x6D0E;

std::uint16_t record(std::uint8_t slot) {
    return static_cast<std::uint16_t>(kMemberRecords + 0x100 * slot);
}

bool broken_up(const GroundGame& game) {
    return state::peek_ds(game, kBrokenUp, 2) != 0;
}

bool walker_in_use(const GroundGame& game, std::uint8_t slot) {
    return state::peek_ds(game, static_cast<std::uint16_t>(kWalkers + kWalkerBytes * slot), 1) != 0;
}

std::int16_t halved(std::uint32_t word) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
}

}  // namespace

namespace round {

bool member_is_up(const GroundGame& game, std::uint8_t slot) {
    if (slot > 4) return false;
    if ((state::party_peek_byte(game, 0) >> slot & 1) == 0) return false;
    const std::uint32_t hits = state::party_peek_byte(game, record(slot) + kHits);
    return hits != 0 && state::party_peek_byte(game, record(slot) + kHitsSplit) < hits;
}

std::vector<std::uint8_t> acting_members(const GroundGame& game, std::uint8_t first,
                                         std::uint8_t end) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t m = first; m < end; ++m)
        if (member_is_up(game, m)) out.push_back(m);
    return out;
}

Cell member_cell(const GroundGame& game, std::uint8_t slot) {
    if (slot <= 4 && broken_up(game) && walker_in_use(game, slot)) {
        const auto at = static_cast<std::uint16_t>(kWalkers + kWalkerBytes * slot);
        return {halved(state::peek_ds(game, at + 8, 2)), halved(state::peek_ds(game, at + 10, 2))};
    }
    return {halved(state::peek_ds(game, kPartyRow, 2)), halved(state::peek_ds(game, kPartyCol, 2))};
}

void push_member_name(std::string& text, const GroundGame& game, std::uint8_t slot,
                      std::uint8_t from, std::uint8_t to) {
    for (std::uint16_t i = from; i < to; ++i) {
        const auto b = static_cast<std::uint8_t>(state::party_peek_byte(game, record(slot) + i));
        if (b == 0) break;
        engine::latin1::append_utf8(text, b);
    }
}

std::string member_name(const GroundGame& game, std::uint8_t slot) {
    std::string name;
    push_member_name(name, game, slot, 0, kNameBytes);
    return name;
}

}  // namespace round

namespace orders {

std::vector<round::Cell> reachable_cells(const ReachGrid& grid, std::uint32_t limit) {
    if (!grid.present || limit == 0) return {};
    limit = std::min(limit, kMaxReach);
    const std::int32_t h = grid.height;
    const std::int32_t w = grid.width;
    auto passable = [&](std::int32_t r, std::int32_t c) {
        const std::size_t i = static_cast<std::size_t>(r) * w + c;
        return i < grid.cells.size() && grid.cells[i] != 0;
    };
    // Visited marks over the grid, plus the start cell, which may lie outside it.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(h) * w, 0);
    auto index = [&](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r) * w + c;
    };
    const bool start_inside =
        grid.start.row >= 0 && grid.start.col >= 0 && grid.start.row < h && grid.start.col < w;
    if (start_inside) seen[index(grid.start.row, grid.start.col)] = 1;
    // A breadth-first search; every cell enters the queue once, so a vector read from the front
    // holds it.
    struct Entry {
        round::Cell cell;
        std::uint32_t depth;
    };
    std::vector<Entry> queue{{grid.start, 0}};
    std::size_t found = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [cell, depth] = queue[head];
        if (depth >= limit) continue;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const std::int32_t r = cell.row + dr;
                const std::int32_t c = cell.col + dc;
                if (r < 0 || c < 0 || r >= h || c >= w || seen[index(r, c)] || !passable(r, c))
                    continue;
                seen[index(r, c)] = 1;
                ++found;
                queue.push_back(
                    {{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)}, depth + 1});
            }
    }
    // The marks read row by row are the cells in ascending order; the start is not one of them.
    std::vector<round::Cell> out;
    out.reserve(found);
    if (start_inside) seen[index(grid.start.row, grid.start.col)] = 0;
    for (std::int32_t r = 0; r < h && out.size() < found; ++r) {
        const std::uint8_t* row = seen.data() + index(r, 0);
        for (std::int32_t c = 0; c < w; ++c)
            if (row[c]) out.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)});
    }
    return out;
}

}  // namespace orders

}  // namespace ks1
