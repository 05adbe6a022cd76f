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
constexpr std::uint16_t kMapPtr = 0xBC;       // far pointer to the 3-byte map cells
constexpr std::uint16_t kMapCols = 0x6D2B;    // word
constexpr std::uint16_t kMapRows12 = 0x5C3A;  // byte: map rows / 12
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

bool in_encounter(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter.has_value();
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

std::vector<ActionEntry> target_actions(const GroundGame& /*game*/, const Target& /*target*/) {
    // The order menus of the party combat list these; until they exist no target offers an
    // action beyond opening its menu.
    return {};
}

std::optional<std::string> acting_refusal(const GroundGame& game, std::uint8_t member) {
    if (!in_encounter(game)) return std::nullopt;
    if (member > 4) return "no such Skyfarer";
    if (!round::member_is_up(game, member)) return "down";
    if (game.combat->p1.turns[member].mp < 1) return "no Move left";
    return std::nullopt;
}

namespace {

// What can_step reads once for a whole map: its size, its cells' segment, the party's state.
struct StepView {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    state::FarPtr map;
    std::optional<ByteView> cells;  // the map's segment; none when it must be read by peek
    bool apart = false;
    // The cells of the walkers in use other than the member's while the party is broken up.
    std::vector<round::Cell> walkers;

    StepView(const GroundGame& game, std::uint8_t member)
        : rows(static_cast<std::int32_t>(12 * state::peek_ds(game, kMapRows12, 1))),
          cols(static_cast<std::int32_t>(state::peek_ds(game, kMapCols, 2))),
          map(state::peek_far_ptr(game, kMapPtr)),
          cells(state::plain_segment(game.memory, map.segment)),
          apart(broken_up(game)) {
        if (apart)
            for (std::uint8_t m = 0; m < 5; ++m)
                if (m != member && walker_in_use(game, m))
                    walkers.push_back(round::member_cell(game, m));
    }

    bool allows(const GroundGame& game, std::int16_t row, std::int16_t col) const {
        if (row < 0 || col < 0 || row >= rows || col >= cols) return false;
        // A cell whose bytes would run past the end of the map's segment reads as 0.
        const std::uint64_t at = map.offset + 3ull * (static_cast<std::uint64_t>(row) * cols + col);
        std::uint8_t cell[3] = {0, 0, 0};
        if (at + 3 <= 0x10000) {
            for (unsigned i = 0; i < 3; ++i) {
                const std::uint64_t p = at + i;
                cell[i] = cells ? (p < cells->size() ? (*cells)[p] : 0)
                                : static_cast<std::uint8_t>(state::peek(
                                      game, map.segment, static_cast<std::uint16_t>(p), 1));
            }
        }
        // An NPC on the cell blocks it; letting members pass peaceful NPCs outside a fight
        // belongs to the NPC rules.
        if ((cell[2] & 0x3F) != 0) return false;
        if (apart && (cell[2] & 0x40) != 0) return false;
        const bool indoor = (cell[0] & 1) != 0;
        if (indoor ? cell[1] < 5 : cell[1] < 15) return false;
        if (!indoor && apart && (cell[1] == 38 || cell[1] == 39)) return false;
        for (const round::Cell& w : walkers)
            if (w == round::Cell{row, col}) return false;
        return indoor ? cell[1] < 100 : cell[1] < 40;
    }
};

}  // namespace

bool can_step(const GroundGame& game, std::uint8_t member, std::int16_t row, std::int16_t col) {
    // One cell: its bytes are read through peek, as single reads of the image are.
    StepView view(game, member);
    view.cells.reset();
    return view.allows(game, row, col);
}

std::vector<std::uint8_t> step_grid(const GroundGame& game, std::uint8_t member, std::int16_t rows,
                                    std::int16_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    const StepView view(game, member);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rows) * cols);
    std::uint8_t* p = out.data();
    for (std::int16_t r = 0; r < rows; ++r)
        for (std::int16_t c = 0; c < cols; ++c) *p++ = view.allows(game, r, c) ? 1 : 0;
    return out;
}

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

namespace standing {

std::optional<std::string> advice(const GroundGame& /*game*/, std::uint8_t /*slot*/) {
    // The standing orders of the party combat give this line; until they exist no member has
    // one.
    return std::nullopt;
}

}  // namespace standing

}  // namespace ks1
