/*
 * Decides which cells a member may step on, finds paths over them and carries out walk orders.
 * StepView reads the map's size and the party's state once and then judges single cells; can_step,
 * step_grid and find_path all rest on it. move_order follows a found path one step at a time
 * through walk::move_party, comparing the party's position before and after to see whether the
 * step happened. The steps left over are stored as direction codes in the member's walker record,
 * and in a fight the move is then booked with round::after_action.
 */
#include "ks1/ground/combat/paths.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kDirections = 0x2F5;  // nine (row, column) signed byte pairs
constexpr std::uint16_t kRouteLength = 0x16;  // walker bytes
constexpr std::uint16_t kRoute = 0x17;
// 62 codes fill bytes 0x17 to 0x54 of the walker, whose record the order menus take to be 86 bytes
// long, so a longer route would soon run into the next record.
constexpr std::size_t kRouteMax = 62;

bool broken_up(const GroundGame& game) {
    return state::peek_ds(game, walk::kBrokenUp, 2) != 0;
}

bool in_fight(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter.has_value();
}

bool walker_in_use(const GroundGame& game, std::uint8_t slot) {
    return state::peek_ds(game,
                          static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * slot),
                          1) != 0;
}

// What can_step reads once for a whole map: its size, its cells' segment, the party's state.
struct StepView {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    state::FarPtr map;
    std::optional<ByteView> cells;  // the map's segment; none when it must be read by peek
    bool apart = false;
    bool fight = false;
    // The cells of the walkers in use other than the member's while the party is broken up.
    std::vector<round::Cell> walkers;

    // Takes a snapshot: after a walker moves, the party breaks up or a fight starts, a new view is
    // needed.
    StepView(const GroundGame& game, std::uint8_t member)
        : rows(static_cast<std::int32_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1))),
          cols(static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2))),
          map(state::peek_far_ptr(game, dseg::kMapPointer)),
          cells(state::plain_segment(game.memory, map.segment)),
          apart(broken_up(game)),
          fight(in_fight(game)) {
        // The member's own cell is left out so that it does not block itself. While the party is
        // together the list stays empty and members do not block one another.
        if (apart)
            for (std::uint8_t m = 0; m < 5; ++m)
                if (m != member && walker_in_use(game, m))
                    walkers.push_back(round::member_cell(game, m));
    }

    bool allows(const GroundGame& game, std::int16_t row, std::int16_t col) const {
        // Must come first: a negative row or column would turn into a huge offset in the unsigned
        // arithmetic below.
        if (row < 0 || col < 0 || row >= rows || col >= cols) return false;
        // A cell whose bytes would run past the end of the map's segment reads as 0.
        const std::uint64_t at = map.offset + 3ull * (static_cast<std::uint64_t>(row) * cols + col);
        std::uint8_t cell[3] = {0, 0, 0};
        // A cell left at zeros is refused later: its indoor bit is clear, and 0 is below the
        // outdoor minimum of 15.
        if (at + 3 <= 0x10000) {
            for (unsigned i = 0; i < 3; ++i) {
                const std::uint64_t p = at + i;
                cell[i] = cells ? (p < cells->size() ? (*cells)[p] : 0)
                                : static_cast<std::uint8_t>(state::peek(
                                      game, map.segment, static_cast<std::uint16_t>(p), 1));
            }
        }
        return allows_bytes(game, cell, row, col);
    }

    // allows for a cell of the map whose three bytes are given.
    bool allows_bytes(const GroundGame& game, const std::uint8_t* cell, std::int16_t row,
                      std::int16_t col) const {
        // An NPC's cell is closed in a fight; outside one a peaceful NPC lets members pass.
        if (const std::uint8_t npc = cell[2] & 0x3F; npc != 0)
            if (fight || !round::npc_blocks(game, npc)) return false;
        // Bit 0x40 of the third byte closes a cell only to a broken-up party.
        if (apart && (cell[2] & 0x40) != 0) return false;
        const bool indoor = (cell[0] & 1) != 0;
        // The lowest bit of the first byte selects the range of the second: 5 to 99 is open
        // indoors, 15 to 39 outdoors, less 38 and 39 for a broken-up party. A value of 50 is
        // therefore open indoors and closed outdoors.
        if (indoor ? cell[1] < 5 : cell[1] < 15) return false;
        if (!indoor && apart && (cell[1] == 38 || cell[1] == 39)) return false;
        for (const round::Cell& w : walkers)
            if (w == round::Cell{row, col}) return false;
        return indoor ? cell[1] < 100 : cell[1] < 40;
    }
};

std::int16_t signed_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::int8_t event(const GroundGame& game) {
    return static_cast<std::int8_t>(state::peek_ds(game, walk::kEvent, 1));
}

// Moves the view so that the doubled position (row, col) lies in it, when it does not.
void scroll_to(GroundGame& game, std::int32_t row, std::int32_t col) {
    const std::int32_t top = signed_word(game, walk::kViewRow);
    const std::int32_t left = signed_word(game, walk::kViewCol);
    // A position already in view leaves the view untouched, so it does not jump at every step.
    if (col >= left && col <= left + 22 && row >= top && row <= top + 12) return;
    const auto rows12 = static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapSectors, 1));
    const auto cols = static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    // Centres the row and keeps the view on the map. One sector is 12 rows or 24 doubled ones, so
    // its limit is 10: row 20 asks for 14 and gets 10, which still shows it. The test for zero
    // matters because clamp is undefined when its upper bound is below its lower one; the column
    // guard does the same.
    const std::int32_t new_top = rows12 == 0 ? 0 : std::clamp(row - 6, 0, 24 * rows12 - 14);
    const std::int32_t left_end = 2 * cols - 24;
    const std::int32_t new_left = left_end < 1 ? 0 : std::clamp(col - 12, 0, left_end);
    state::poke_ds_word(game, walk::kViewRow, static_cast<std::uint16_t>(new_top));
    state::poke_ds_word(game, walk::kViewCol, static_cast<std::uint16_t>(new_left));
    state::poke_ds_word(game, dseg::kViewRebuild, 0xFFFF);
}

std::pair<std::uint32_t, std::uint32_t> party_position(const GroundGame& game) {
    return {state::peek_ds(game, walk::kRow, 2), state::peek_ds(game, walk::kCol, 2)};
}

// How a walk ended.
enum class Stop : std::uint8_t { UsedUp, Points, Blocked, Event, Seen };

}  // namespace

// Sorts the eight boxes by their larger axis distance to toward, then by squared distance; full
// ties keep the box numbering. Offsets (2, 2) and (2, 0) tie at 2, and the second comes first
// because 4 is less than 8.
BoxOrder sorted_box_order(const std::array<round::Cell, 8>& boxes, round::Cell toward) {
    struct Key {
        std::int32_t chebyshev = 0;
        std::int64_t squared = 0;  // a box wrapped to the far end lies 65,535 cells off
    };
    std::array<Key, 8> keys;
    BoxOrder order;
    for (std::uint8_t b = 0; b < 8; ++b) {
        const std::int64_t r = std::abs(boxes[b].row - toward.row);
        const std::int64_t k = std::abs(boxes[b].col - toward.col);
        // The squares need 64 bits, since 65,535 squared is already over four billion.
        const Key key{static_cast<std::int32_t>(std::max(r, k)), r * r + k * k};
        // A stable insertion sort: an entry passes only those with a larger key.
        std::size_t i = b;
        for (; i > 0 &&
               (keys[i - 1].chebyshev > key.chebyshev ||
                (keys[i - 1].chebyshev == key.chebyshev && keys[i - 1].squared > key.squared));
             --i) {
            keys[i] = keys[i - 1];
            order[i] = order[i - 1];
        }
        keys[i] = key;
        order[i] = b;
    }
    return order;
}

// Without wrapping, the order depends only on the offset between cell and goal, so one table with
// the goal at (0, 0) serves every position. It is built on the first call; the entry for offset
// (r, c) is at (r + kOrderReach) * kOrderSpan + c + kOrderReach.
const std::array<BoxOrder, kOrderSpan * kOrderSpan>& box_order_table() {
    static const std::array<BoxOrder, kOrderSpan* kOrderSpan> table = [] {
        std::array<BoxOrder, kOrderSpan * kOrderSpan> out{};
        for (std::int32_t r = -kOrderReach; r <= kOrderReach; ++r)
            for (std::int32_t c = -kOrderReach; c <= kOrderReach; ++c) {
                const round::Cell cell{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
                out[static_cast<std::size_t>((r + kOrderReach) * kOrderSpan + c + kOrderReach)] =
                    sorted_box_order(collect_box_cells(cell), {0, 0});
            }
        return out;
    }();
    return table;
}

// Each call builds a new StepView, walkers included, so for many cells step_grid is the cheaper
// choice.
bool can_step(const GroundGame& game, std::uint8_t member, std::int16_t row, std::int16_t col) {
    // One cell: its bytes are read through peek, as single reads of the image are.
    StepView view(game, member);
    view.cells.reset();
    return view.allows(game, row, col);
}

// Returns rows * cols bytes, row by row, with 1 for a cell that may be stepped on. The size is the
// caller's and may differ from the map's; a size of zero or less gives an empty grid.
std::vector<std::uint8_t> step_grid(const GroundGame& game, std::uint8_t member, std::int16_t rows,
                                    std::int16_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    const StepView view(game, member);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rows) * cols, 0);
    if (!view.cells) {
        std::uint8_t* p = out.data();
        for (std::int16_t r = 0; r < rows; ++r)
            for (std::int16_t c = 0; c < cols; ++c) *p++ = view.allows(game, r, c) ? 1 : 0;
        return out;
    }
    // The map's segment read in place, row by row: only the cells inside the map may be
    // stepped on (the rest stay 0), and a cell whose bytes do not all lie in the segment is
    // read as allows reads it.
    const ByteView segment = *view.cells;
    const std::uint64_t end = std::min<std::uint64_t>(segment.size(), 0x10000);
    const std::int32_t row_end = std::min<std::int32_t>(rows, view.rows);
    const std::int32_t col_end = std::min<std::int32_t>(cols, view.cols);
    for (std::int32_t r = 0; r < row_end; ++r) {
        // Two row lengths are in play: the output advances by the caller's cols, the map by its
        // own view.cols. Mixing them would shift every row after the first.
        std::uint8_t* p = out.data() + static_cast<std::size_t>(r) * cols;
        std::uint64_t at = view.map.offset + 3ull * static_cast<std::uint64_t>(r) * view.cols;
        for (std::int32_t c = 0; c < col_end; ++c, at += 3) {
            const auto row = static_cast<std::int16_t>(r);
            const auto col = static_cast<std::int16_t>(c);
            const bool open = at + 3 <= end ? view.allows_bytes(game, segment.data() + at, row, col)
                                            : view.allows(game, row, col);
            p[c] = open ? 1 : 0;
        }
    }
    return out;
}

std::optional<std::vector<round::Cell>> find_path(const GroundGame& game, std::uint8_t member,
                                                  round::Cell from, round::Cell goal) {
    const StepView view(game, member);
    auto enter = [&](round::Cell c) { return view.allows(game, c.row, c.col); };
    // The goal is judged more loosely than the cells on the way: it may also be one that
    // party_can_enter accepts, so a path can end on a cell that can_step refuses.
    auto goal_ok = [&](round::Cell c) { return enter(c) || party_can_enter(game, c.row, c.col); };
    return search_path(from, goal, enter, goal_ok);
}

// The position of the pair in the table is the direction code. The bytes are read as signed, so
// 0xFF stands for -1; a step that is not in the table has no code.
std::optional<std::uint8_t> step_direction(const GroundGame& game, std::int16_t row_delta,
                                           std::int16_t col_delta) {
    for (std::uint8_t d = 0; d < 9; ++d) {
        const auto at = static_cast<std::uint16_t>(kDirections + 2 * d);
        const auto dr = static_cast<std::int8_t>(state::peek_ds(game, at, 1));
        const auto dc = static_cast<std::int8_t>(state::peek_ds(game, at + 1, 1));
        if (dr == row_delta && dc == col_delta) return d;
    }
    return std::nullopt;
}

// The low six bits of a cell's third byte are the NPC number, so 0x45 gives 5. A cell outside the
// map gives 0, the same as an empty one.
std::uint8_t cell_npc(const GroundGame& game, std::int16_t row, std::int16_t col) {
    const auto rows = static_cast<std::int32_t>(12 * state::peek_ds(game, dseg::kMapSectors, 1));
    const auto cols = static_cast<std::int32_t>(state::peek_ds(game, dseg::kMapColumns, 2));
    if (row < 0 || col < 0 || row >= rows || col >= cols) return 0;
    const state::FarPtr map = state::peek_far_ptr(game, dseg::kMapPointer);
    const auto at = static_cast<std::uint32_t>(3 * (row * cols + col) + 2);
    return static_cast<std::uint8_t>(state::peek_far(game, map, at, 1) & 0x3F);
}

void move_order(GroundGame& game, std::int16_t row, std::int16_t col, MoveMode pace) {
    const std::uint8_t actor = round::acting_slot(game);
    // A refused order or a missing path is logged and ends here, before any part of the turn or
    // the walker is changed.
    if (auto ok = acting_refusal(game, actor); !ok) {
        round::log_text(game, ok.error());
        return;
    }
    const round::Cell start = round::member_cell(game, actor);
    const std::optional<std::vector<round::Cell>> found = find_path(game, actor, start, {row, col});
    if (!found) {
        round::log_text(game, "no path");
        return;
    }
    const std::vector<round::Cell>& path = *found;
    const bool fight = in_fight(game);
    // Null outside a fight, where steps are not limited by points; the later tests of turn rest on
    // this.
    round::Turn* turn = fight ? &game.combat->p1.turns[actor] : nullptr;
    // Pace and points are set once a turn. A later order in the same turn keeps the pace already
    // chosen and whatever points remain.
    if (turn && !turn->moved && turn->speed == 0) {
        // Evading costs 2 points a cell, so 5 cells make 10 and fit a walk, while 6 make 12 and
        // need the 20 points of a run. Auto walks up to 10 cells and runs from 11.
        const bool short_walk = pace == MoveMode::Walk ||
                                (pace == MoveMode::Evade && 2 * path.size() < 11) ||
                                (pace == MoveMode::Auto && path.size() <= 10);
        turn->evade = pace == MoveMode::Evade;
        turn->speed = short_walk ? 1 : 2;
        turn->mp = short_walk ? 10 : 20;
    }
    const std::uint32_t cost = turn && turn->evade ? 2 : 1;
    // Cleared before the first step, so that an announcement found after the loop belongs to this
    // order.
    game.deferred_walk.reset();
    game.announce_pending = false;
    game.announce_unit = 0;

    std::size_t steps = 0;
    round::Cell at = start;
    Stop stop = Stop::UsedUp;
    for (; steps < path.size(); ++steps) {
        const round::Cell next = path[steps];
        // Tested before the step, so a member with 1 point left cannot evade another cell.
        if (turn && turn->mp < static_cast<std::int32_t>(cost)) {
            stop = Stop::Points;
            break;
        }
        const auto dr = static_cast<std::int16_t>(next.row - at.row);
        const auto dc = static_cast<std::int16_t>(next.col - at.col);
        const std::optional<std::uint8_t> code = step_direction(game, dr, dc);
        if (!code) {
            stop = Stop::Blocked;
            break;
        }
        // The view works in doubled positions, two to a cell, hence the factor 2.
        if (broken_up(game)) scroll_to(game, 2 * next.row, 2 * next.col);
        const auto before = party_position(game);
        walk::move_party(game, static_cast<std::uint16_t>(dr), static_cast<std::uint16_t>(dc),
                         *code & 7);
        // An unchanged position means the step did not happen. If an event is set the walk ends;
        // otherwise the same step is tried once more before it counts as blocked.
        if (party_position(game) == before) {
            if (event(game) != -1) {
                stop = Stop::Blocked;
                break;
            }
            walk::move_party(game, static_cast<std::uint16_t>(dr), static_cast<std::uint16_t>(dc),
                             *code & 7);
            if (party_position(game) == before) {
                stop = Stop::Blocked;
                break;
            }
        }
        const auto [r2, c2] = party_position(game);
        // Positions are doubled, so a whole cell has two even numbers: cell 7 is 14, and 15 lies
        // between cells. Or-ing the two tests both at once.
        if (((r2 | c2) & 1) != 0 && event(game) == -1) {
            stop = Stop::Blocked;
            break;
        }
        round::set_acting_member(game, cost);
        at = next;
        if (event(game) != -1) {
            // break skips the loop's own increment, but this step was made. Afterwards steps is
            // both the number of cells walked and the index of the first one left.
            ++steps;
            stop = Stop::Event;
            break;
        }
        if (!fight) {
            const auto count = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kNpcCount, 1));
            bool seen = false;
            // The test n != 0 ends the loop when count is 255, where n would wrap to 0 and never
            // exceed count.
            for (std::uint8_t n = 1; n <= count && n != 0 && !seen; ++n)
                seen = round::npc_sees_party(game, n).first;
            if (seen) {
                ++steps;
                stop = Stop::Seen;
                break;
            }
        }
    }

    const bool waits = stop == Stop::Blocked && game.announce_pending;
    if (waits) {
        // Keeps the goal rather than the remaining steps, so a path from the new position has to
        // be found when the walk is taken up again.
        game.deferred_walk = GroundGame::DeferredWalk{actor, row, col};
        const std::uint8_t npc = game.announce_unit;
        game.announce_pending = false;
        round::announce_and_wait(game, npc);
    }

    std::vector<std::uint8_t> route;
    // After an event the route stays empty, so the rest of the path is dropped.
    if (event(game) == -1 && steps < path.size()) {
        round::Cell from = at;
        for (std::size_t i = steps; i < path.size() && route.size() < kRouteMax; ++i) {
            const round::Cell to = path[i];
            const std::optional<std::uint8_t> code =
                step_direction(game, static_cast<std::int16_t>(to.row - from.row),
                               static_cast<std::int16_t>(to.col - from.col));
            if (code) route.push_back(*code);
            from = to;
        }
    }
    const auto walker = static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * actor);
    // Written even when it is 0, which wipes the route left by an earlier order.
    state::poke_ds_byte(game, walker + kRouteLength, static_cast<std::uint8_t>(route.size()));
    for (std::size_t i = 0; i < route.size(); ++i)
        state::poke_ds_byte(game, static_cast<std::uint16_t>(walker + kRoute + i), route[i]);
    if (waits) return;

    std::string line = round::member_name(game, actor);
    // Evading is tested before speed because an evading member can have either speed.
    const char* verb = !turn              ? "walks"
                       : turn->evade      ? "evades"
                       : turn->speed == 2 ? "runs"
                                          : "walks";
    line += fmt::format(" {} {} square{}", verb, steps, steps == 1 ? "" : "s");
    if (!route.empty()) line += fmt::format(", {} to go", route.size());
    round::push_log(game, std::move(line));
    // An order that got nowhere is not booked, so it does not use up the member's move.
    if (fight && steps > 0) round::after_action(game, false);
    if (game.combat) {
        // The hover and the path shown were worked out from the old position, so they are dropped.
        game.combat->orders.hover.clear();
        game.combat->orders.path.clear();
    }
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

}  // namespace ks1::orders
