#include "ks1/ground/combat/combat_queries.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/core/latin1.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

constexpr std::uint16_t kMemberRecords = 0x102;  // party block: 256-byte member records
constexpr std::uint16_t kHitsSplit = 0x24;
constexpr std::uint16_t kHits = 0x25;
constexpr std::uint8_t kNameBytes = 20;  // the record's name field
constexpr std::uint16_t kWalkerBytes = 86;

std::uint16_t record(std::uint8_t slot) {
    return static_cast<std::uint16_t>(kMemberRecords + 0x100 * slot);
}

bool broken_up(const GroundGame& game) {
    return state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
}

bool walker_in_use(const GroundGame& game, std::uint8_t slot) {
    return state::peek_ds(game, static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * slot),
                          1) != 0;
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
        const auto at = static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * slot);
        return {halved(state::peek_ds(game, at + 8, 2)), halved(state::peek_ds(game, at + 10, 2))};
    }
    return {halved(state::peek_ds(game, dseg::kPartyRow, 2)),
            halved(state::peek_ds(game, dseg::kPartyCol, 2))};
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
    // The grid with a border of closed cells around it, so that a cell's eight boxes need no
    // bounds checks: kOpen for a passable cell not yet reached, kTaken once reached.
    constexpr std::uint8_t kClosed = 0, kOpen = 1, kTaken = 2;
    const std::ptrdiff_t span = w + 2;
    std::vector<std::uint8_t> marks(
        static_cast<std::size_t>(h + 2) * static_cast<std::size_t>(span), kClosed);
    const auto at = [&](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>((r + 1) * span + c + 1);
    };
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * w + c;
            if (i < grid.cells.size() && grid.cells[i] != 0) marks[at(r, c)] = kOpen;
        }
    // The start cell, which may lie outside the grid, is never one of the cells.
    const bool start_inside =
        grid.start.row >= 0 && grid.start.col >= 0 && grid.start.row < h && grid.start.col < w;
    if (start_inside) marks[at(grid.start.row, grid.start.col)] = kClosed;
    // A breadth-first search; every cell enters the queue once, so a vector read from the front
    // holds it. The start's boxes are found by their places, every later cell's by offsets.
    struct Entry {
        std::size_t at;
        std::uint32_t depth;
    };
    std::vector<Entry> queue;
    std::size_t found = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const std::int32_t r = grid.start.row + dr;
            const std::int32_t c = grid.start.col + dc;
            if (r < 0 || c < 0 || r >= h || c >= w || marks[at(r, c)] != kOpen) continue;
            marks[at(r, c)] = kTaken;
            ++found;
            queue.push_back({at(r, c), 1});
        }
    const std::array<std::ptrdiff_t, 8> boxes = {-span - 1, -span,    -span + 1, -1,
                                                 1,         span - 1, span,      span + 1};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [i, depth] = queue[head];
        if (depth >= limit) continue;
        for (const std::ptrdiff_t d : boxes) {
            const auto j = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + d);
            if (marks[j] != kOpen) continue;
            marks[j] = kTaken;
            ++found;
            queue.push_back({j, depth + 1});
        }
    }
    // The marks read row by row are the cells in ascending order.
    std::vector<round::Cell> out;
    out.reserve(found);
    for (std::int32_t r = 0; r < h && out.size() < found; ++r) {
        const std::uint8_t* row = marks.data() + at(r, 0);
        for (std::int32_t c = 0; c < w; ++c)
            if (row[c] == kTaken)
                out.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)});
    }
    return out;
}

}  // namespace orders

}  // namespace ks1
