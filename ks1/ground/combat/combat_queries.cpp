#include "ks1/ground/combat/combat_queries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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
    if (h == 0 || w == 0) return {};
    // A breadth-first search a whole step at a time over bit rows: the cells of step k + 1 are
    // the open cells not yet reached next to a cell of step k. A row holds `words` words, the
    // cells past the width never open; a row above and below the grid keeps the spread free of
    // bounds checks.
    const std::size_t words = (static_cast<std::size_t>(w) + 63) / 64;
    const std::size_t rows = static_cast<std::size_t>(h) + 2;
    std::vector<std::uint64_t> open(rows * words, 0), taken(rows * words, 0),
        front(rows * words, 0), next(rows * words, 0);
    const auto row_of = [&](std::vector<std::uint64_t>& bits, std::int32_t r) {
        return bits.data() + static_cast<std::size_t>(r + 1) * words;
    };
    const auto set = [&](std::uint64_t* row, std::int32_t c) {
        row[static_cast<std::size_t>(c) >> 6] |= std::uint64_t{1} << (c & 63);
    };
    for (std::int32_t r = 0; r < h; ++r) {
        const std::size_t first = static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
        if (first >= grid.cells.size()) break;
        const std::uint8_t* cells = grid.cells.data() + first;
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(w), grid.cells.size() - first));
        std::uint64_t* bits = row_of(open, r);
        std::int32_t c = 0;
        // Eight cells at a time: a bit for each non-zero byte, gathered into one byte.
        for (; c + 8 <= n; c += 8) {
            std::uint64_t v = 0;
            std::memcpy(&v, cells + c, 8);
            v |= v >> 4;
            v |= v >> 2;
            v |= v >> 1;
            v &= 0x0101010101010101ULL;
            bits[static_cast<std::size_t>(c) >> 6] |= ((v * 0x0102040810204080ULL) >> 56)
                                                      << (c & 63);
        }
        for (; c < n; ++c)
            bits[static_cast<std::size_t>(c) >> 6] |= static_cast<std::uint64_t>(cells[c] != 0)
                                                      << (c & 63);
    }
    // The start cell, which may lie outside the grid, is never one of the cells.
    const bool start_inside =
        grid.start.row >= 0 && grid.start.col >= 0 && grid.start.row < h && grid.start.col < w;
    if (start_inside)
        row_of(open, grid.start.row)[static_cast<std::size_t>(grid.start.col) >> 6] &=
            ~(std::uint64_t{1} << (grid.start.col & 63));
    // Step 1: the start's boxes by their places.
    std::int32_t lo = h, hi = -1;  // the rows that hold cells of the last step
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const std::int32_t r = grid.start.row + dr;
            const std::int32_t c = grid.start.col + dc;
            if (r < 0 || c < 0 || r >= h || c >= w) continue;
            const std::uint64_t bit = std::uint64_t{1} << (c & 63);
            const std::size_t k = static_cast<std::size_t>(c) >> 6;
            if ((row_of(open, r)[k] & bit) == 0) continue;
            set(row_of(front, r), c);
            set(row_of(taken, r), c);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
    for (std::uint32_t depth = 1; depth < limit && lo <= hi; ++depth) {
        const std::int32_t from = std::max(lo - 1, 0);
        const std::int32_t to = std::min(hi + 1, h - 1);
        std::int32_t new_lo = h, new_hi = -1;
        for (std::int32_t r = from; r <= to; ++r) {
            const std::uint64_t* above = row_of(front, r - 1);
            const std::uint64_t* here = row_of(front, r);
            const std::uint64_t* below = row_of(front, r + 1);
            const std::uint64_t* o = row_of(open, r);
            std::uint64_t* t = row_of(taken, r);
            std::uint64_t* n = row_of(next, r);
            std::uint64_t any = 0;
            std::uint64_t left = 0;  // the column span of the word before
            std::uint64_t span = above[0] | here[0] | below[0];
            for (std::size_t k = 0; k < words; ++k) {
                const std::uint64_t right =
                    k + 1 < words ? above[k + 1] | here[k + 1] | below[k + 1] : 0;
                const std::uint64_t spread =
                    span | (span << 1) | (span >> 1) | (left >> 63) | (right << 63);
                const std::uint64_t fresh = spread & o[k] & ~t[k];
                n[k] = fresh;
                t[k] |= fresh;
                any |= fresh;
                left = span;
                span = right;
            }
            if (any != 0) {
                new_lo = std::min(new_lo, r);
                new_hi = std::max(new_hi, r);
            }
        }
        // The last step's rows are cleared, so that the new step's rows alone are set.
        std::fill_n(row_of(front, lo), static_cast<std::size_t>(hi - lo + 1) * words,
                    std::uint64_t{0});
        front.swap(next);
        lo = new_lo;
        hi = new_hi;
    }
    // The reached bits read row by row are the cells in ascending order.
    std::size_t found = 0;
    for (const std::uint64_t bits : taken) found += static_cast<std::size_t>(std::popcount(bits));
    std::vector<round::Cell> out;
    out.reserve(found);
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint64_t* row = row_of(taken, r);
        for (std::size_t k = 0; k < words; ++k)
            for (std::uint64_t bits = row[k]; bits != 0; bits &= bits - 1)
                out.push_back({static_cast<std::int16_t>(r),
                               static_cast<std::int16_t>(
                                   64 * k + static_cast<std::size_t>(std::countr_zero(bits)))});
    }
    return out;
}

}  // namespace orders

}  // namespace ks1
