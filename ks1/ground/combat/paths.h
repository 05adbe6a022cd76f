#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"

// Moving a party member across the ground map under the party-combat rules: which cells it may
// enter, the path to a cell, and the walk along it.
namespace ks1::orders {

// Whether member m may step onto the map cell.
bool can_step(const GroundGame& game, std::uint8_t member, std::int16_t row, std::int16_t col);

// can_step for every cell of the first `rows` rows and `cols` columns, row by row, 1 where the
// member may step and 0 where not; the image is read once for all of them.
std::vector<std::uint8_t> step_grid(const GroundGame& game, std::uint8_t member, std::int16_t rows,
                                    std::int16_t cols);

// Paths never have more than this many steps: a cell at depth 62 is not expanded.
inline constexpr std::uint32_t kPathDepth = 61;

// The eight cells around the cell: (r - 1, c - 1), (r - 1, c), (r - 1, c + 1), (r, c - 1),
// (r, c + 1), (r + 1, c - 1), (r + 1, c), (r + 1, c + 1).
inline std::array<round::Cell, 8> collect_box_cells(round::Cell cell) {
    std::array<round::Cell, 8> out{};
    std::size_t i = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if (dr != 0 || dc != 0)
                out[i++] = {static_cast<std::int16_t>(cell.row + dr),
                            static_cast<std::int16_t>(cell.col + dc)};
    return out;
}

// The order in which a search takes the eight cells around a cell (indices into
// collect_box_cells): nearer ones to the cell it searches toward first (Chebyshev, then squared
// Euclidean distance), box order among equals.
using BoxOrder = std::array<std::uint8_t, 8>;

// That order for the boxes of a cell, sorted from their distances to `toward`.
BoxOrder sorted_box_order(const std::array<round::Cell, 8>& boxes, round::Cell toward);

// The table's reach: every (dr, dc) is brought within it without changing its order.
inline constexpr std::int32_t kOrderReach = 13;
inline constexpr std::int32_t kOrderSpan = 2 * kOrderReach + 1;

// The order of the boxes of each cell (r, c) from (0, 0) within the table's reach, row by row.
const std::array<BoxOrder, kOrderSpan * kOrderSpan>& box_order_table();

// The same order for a cell (dr, dc) from `toward` whose boxes are its neighbours without a
// wrap of the 16-bit coordinates, read from the table: it depends only on the signs of dr and
// dc and on their sizes up to a few cells. Past four cells more on one side, the Chebyshev
// distance of every box is that side's and the other side counts only by the order of its three
// sizes (the same for every size from 2 up); with both sides at least ten, the squared distances
// of boxes at the same Chebyshev distance differ by more than what the difference of the sides
// adds, so only that difference and the signs count.
inline const BoxOrder& box_order(std::int32_t dr, std::int32_t dc) {
    std::int32_t a = std::abs(dr), b = std::abs(dc);
    if (a >= b + 4) {
        b = std::min(b, 2);
        a = b + 4;
    } else if (b >= a + 4) {
        a = std::min(a, 2);
        b = a + 4;
    } else if (const std::int32_t m = std::min(a, b); m > 10) {
        a -= m - 10;
        b -= m - 10;
    }
    const std::int32_t r = dr < 0 ? -a : a, c = dc < 0 ? -b : b;
    static const auto& table = box_order_table();
    return table[static_cast<std::size_t>((r + kOrderReach) * kOrderSpan + c + kOrderReach)];
}

// What a search works in, kept from one search to the next so that a warm search allocates
// nothing: every cell it records lies within 62 rows and columns of the start, and a window of
// cells around the start holds the step that reached each.
struct PathScratch {
    static constexpr std::int32_t kReach = kPathDepth + 1;
    static constexpr std::int32_t kSpan = 2 * kReach + 1;
    static constexpr std::uint8_t kUnseen = 0xFF;
    static constexpr std::uint8_t kRefused = 0xFE;  // `admit` refused the cell in this search
    struct Entry {
        round::Cell cell;
        std::uint32_t depth;
    };
    struct Frame {
        round::Cell cell;
        const BoxOrder* order;
        std::uint8_t next;  // the index into `order` of the box to take next
    };
    // per window cell: (dr + 1) * 3 + (dc + 1), kRefused or kUnseen
    std::vector<std::uint8_t> came_by;
    std::vector<std::uint32_t> touched;  // the window cells the last search recorded
    std::vector<Entry> queue;
    // The way a straight search is on: its start and at most a cell per step of the limit.
    std::array<Frame, kPathDepth + 2> stack;
    std::size_t depth = 0;

    // The step code of each box, (dr + 1) * 3 + (dc + 1), and how far its window slot lies
    // from its cell's.
    static constexpr std::array<std::uint8_t, 8> kStep = {0, 1, 2, 3, 5, 6, 7, 8};
    static constexpr std::array<std::ptrdiff_t, 8> kSlotStep = {
        -kSpan - 1, -kSpan, -kSpan + 1, -1, 1, kSpan - 1, kSpan, kSpan + 1};

    // Clears the marks of the last search and marks `from` as seen.
    void begin(round::Cell from) {
        if (came_by.empty()) came_by.assign(static_cast<std::size_t>(kSpan) * kSpan, kUnseen);
        for (const std::uint32_t at : touched) came_by[at] = kUnseen;
        touched.clear();
        queue.clear();
        depth = 0;
        const std::size_t start = slot(from, from.row, from.col);
        came_by[start] = kRefused;
        touched.push_back(static_cast<std::uint32_t>(start));
    }

    static std::size_t slot(round::Cell from, std::int32_t row, std::int32_t col) {
        return static_cast<std::size_t>(row - from.row + kReach) * kSpan +
               static_cast<std::size_t>(col - from.col + kReach);
    }
};

// The scratch of this thread's searches.
inline PathScratch& path_scratch() {
    thread_local PathScratch scratch;
    return scratch;
}

// A breadth-first search from `from`: each cell's neighbours (collect_box_cells) are taken
// nearer ones to `toward` first (Chebyshev, then squared Euclidean distance, box order among
// equals). A neighbour that is not `from`, not yet recorded and passes `admit` is recorded with
// the cell it was reached from; the search ends at the first recorded cell that passes `ends`.
// `admit` is asked once per cell: a refused cell stays refused for the rest of the search.
// That cell, or none when the queue runs dry; the way back from it stays in the scratch until
// its next search.
//
// With a `bound`, a cell whose depth plus the least steps it still needs to come within `reach`
// of `toward` (Chebyshev) exceeds it is left unrecorded. While `ends` passes exactly the cells
// within `reach` and the bound is at least the depth of the found cell, the search ends at the
// same cell by the same way: every cell on a shortest way to an end keeps its depth, its place
// in the queue and the cell it is reached from, as no cell on such a way is reached from one
// that is not. A search that finds nothing within a bound below the found depth finds nothing.
struct SearchBound {
    std::uint32_t depth = 0xFFFFFFFF;  // no bound
    std::int32_t reach = 0;
};

template <typename Admit, typename Ends>
std::optional<round::Cell> search_cells(PathScratch& s, round::Cell from, round::Cell toward,
                                        Admit&& admit, Ends&& ends, SearchBound bound = {}) {
    constexpr std::int16_t kLow = -32768, kHigh = 32767;
    // The start counts as seen: no box of it is taken again.
    s.begin(from);
    s.queue.push_back({from, 0});
    for (std::size_t head = 0; head < s.queue.size(); ++head) {
        const auto [cell, depth] = s.queue[head];
        if (depth > kPathDepth) continue;
        const std::array<round::Cell, 8> boxes = collect_box_cells(cell);
        const bool wraps =
            cell.row == kLow || cell.row == kHigh || cell.col == kLow || cell.col == kHigh;
        const BoxOrder order = wraps ? sorted_box_order(boxes, toward)
                                     : box_order(cell.row - toward.row, cell.col - toward.col);
        const std::size_t here = PathScratch::slot(from, cell.row, cell.col);
        for (const std::uint8_t b : order) {
            const round::Cell next = boxes[b];
            // A wrapped box lies nowhere near: its slot is found from its own place.
            const std::size_t at =
                wraps ? PathScratch::slot(from, next.row, next.col)
                      : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(here) +
                                                 PathScratch::kSlotStep[b]);
            if (s.came_by[at] != PathScratch::kUnseen) continue;
            const std::int32_t chebyshev =
                std::max(std::abs(next.row - toward.row), std::abs(next.col - toward.col));
            if (depth + 1 + static_cast<std::uint32_t>(std::max(chebyshev - bound.reach, 0)) >
                bound.depth)
                continue;
            if (!admit(next)) {
                s.came_by[at] = PathScratch::kRefused;
                s.touched.push_back(static_cast<std::uint32_t>(at));
                continue;
            }
            s.came_by[at] = PathScratch::kStep[b];
            s.touched.push_back(static_cast<std::uint32_t>(at));
            if (ends(next)) return next;
            s.queue.push_back({next, depth + 1});
        }
    }
    return std::nullopt;
}

// The way from `from` to a cell within `reach` of `toward` whose every step brings it one cell
// nearer (Chebyshev), taken depth first with the boxes in search order: the end, with the way
// back recorded in the scratch as search_cells records it, or none when no such way exists.
// `from` lies more than `reach` away, its way at most the depth limit, and no box wraps.
//
// When such a way exists the breadth-first search ends by one: its shortest ways are exactly
// these, and it takes the first of them in the order of their boxes' places in the search order
// (a cell's first recorder is its earliest-queued neighbour one step nearer the start), which is
// the order the depth-first walk meets them in. A cell the walk left has no such way onward, so
// it is not taken again; `admit` is asked once per cell.
template <typename Admit>
std::optional<round::Cell> search_straight(PathScratch& s, round::Cell from, round::Cell toward,
                                           std::int32_t reach, Admit&& admit) {
    s.begin(from);
    const auto chebyshev = [&](round::Cell c) {
        return std::max(std::abs(c.row - toward.row), std::abs(c.col - toward.col));
    };
    s.stack[0] = {from, &box_order(from.row - toward.row, from.col - toward.col), 0};
    s.depth = 1;
    while (s.depth > 0) {
        PathScratch::Frame& top = s.stack[s.depth - 1];
        const std::int32_t nearer = chebyshev(top.cell) - 1;
        if (top.next == 8) {
            --s.depth;
            continue;
        }
        const std::uint8_t b = (*top.order)[top.next++];
        const std::uint8_t step = PathScratch::kStep[b];
        const round::Cell next{static_cast<std::int16_t>(top.cell.row + step / 3 - 1),
                               static_cast<std::int16_t>(top.cell.col + step % 3 - 1)};
        // The boxes one cell nearer come first in the search order: past them, none is.
        if (chebyshev(next) != nearer) {
            --s.depth;
            continue;
        }
        const std::size_t at = PathScratch::slot(from, next.row, next.col);
        if (s.came_by[at] != PathScratch::kUnseen) continue;
        s.touched.push_back(static_cast<std::uint32_t>(at));
        if (!admit(next)) {
            s.came_by[at] = PathScratch::kRefused;
            continue;
        }
        s.came_by[at] = step;
        if (nearer <= reach) return next;
        s.stack[s.depth++] = {next, &box_order(next.row - toward.row, next.col - toward.col), 0};
    }
    return std::nullopt;
}

// search_cells with `ends` the cells within `reach` of `toward`: first the straight ways
// (search_straight), then bounded near the least depth such a cell can have and ever more
// loosely up to the depth limit: the same cell by the same way as the unbounded search, over far
// fewer cells where the way is near straight.
template <typename Admit>
std::optional<round::Cell> search_toward(PathScratch& s, round::Cell from, round::Cell toward,
                                         std::int32_t reach, Admit&& admit) {
    const auto ends = [&](round::Cell c) { return round::distance(c, toward) <= reach; };
    const auto least =
        static_cast<std::uint32_t>(std::max(round::distance(from, toward) - reach, 0));
    // Far enough from the 16-bit edges that no box of the window wraps.
    constexpr std::int32_t kInside = 32767 - PathScratch::kReach - 1;
    const bool inside = std::abs(from.row) < kInside && std::abs(from.col) < kInside;
    std::uint32_t slack = 0;
    if (least > 0 && least <= kPathDepth + 1 && inside) {
        if (auto end = search_straight(s, from, toward, reach, admit)) return end;
        // No way of the least depth: the first bound would find nothing, nor would the limit
        // when it allows no longer way.
        if (least == kPathDepth + 1) return std::nullopt;
        slack = 2;
    }
    for (;; slack = 2 * slack + 2) {
        const std::uint32_t depth = std::min(least + slack, kPathDepth + 1);
        if (auto end = search_cells(s, from, toward, admit, ends, {depth, reach})) return end;
        if (depth == kPathDepth + 1) return std::nullopt;
    }
}

// The way from `from` to `end` that the last search recorded, without `from`.
inline std::vector<round::Cell> recorded_path(const PathScratch& s, round::Cell from,
                                              round::Cell end) {
    std::vector<round::Cell> path;
    for (round::Cell back = end; back != from;) {
        path.push_back(back);
        const std::uint8_t step = s.came_by[PathScratch::slot(from, back.row, back.col)];
        back.row = static_cast<std::int16_t>(back.row - (step / 3 - 1));
        back.col = static_cast<std::int16_t>(back.col - (step % 3 - 1));
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// The first cell after `from` on the way to `end` that the last search recorded.
inline round::Cell recorded_first_step(const PathScratch& s, round::Cell from, round::Cell end) {
    round::Cell back = end;
    for (;;) {
        const std::uint8_t step = s.came_by[PathScratch::slot(from, back.row, back.col)];
        const round::Cell prev{static_cast<std::int16_t>(back.row - (step / 3 - 1)),
                               static_cast<std::int16_t>(back.col - (step % 3 - 1))};
        if (prev == from) return back;
        back = prev;
    }
}

// The search of a member's path from `from` to `goal`: `enter`(cell) admits a cell on the way,
// `goal_ok`(cell) the goal itself, which must pass it before the search starts. The path leaves
// out `from` and ends with the goal; none when the two cells are equal or the goal is not
// reached within 62 steps.
template <typename Enter, typename GoalOk>
std::optional<std::vector<round::Cell>> search_path(round::Cell from, round::Cell goal,
                                                    Enter&& enter, GoalOk&& goal_ok) {
    if (from == goal || !goal_ok(goal)) return std::nullopt;
    PathScratch& s = path_scratch();
    const std::optional<round::Cell> end = search_toward(
        s, from, goal, 0, [&](round::Cell at) { return at == goal ? goal_ok(at) : enter(at); });
    if (!end) return std::nullopt;
    return recorded_path(s, from, *end);
}

// Member m's path from `from` to `goal`: the cells it may step on, the goal also when the
// grouped party may enter it.
std::optional<std::vector<round::Cell>> find_path(const GroundGame& game, std::uint8_t member,
                                                  round::Cell from, round::Cell goal);

// The direction code 0..8 of the first entry of the image's direction table equal to the step.
std::optional<std::uint8_t> step_direction(const GroundGame& game, std::int16_t row_delta,
                                           std::int16_t col_delta);

// The NPC number standing in the cell; 0 for none and for a cell off the map.
std::uint8_t cell_npc(const GroundGame& game, std::int16_t row, std::int16_t col);

// Walks the acting member towards the cell at `pace`: charges the steps, keeps the rest of an
// unfinished walk as its queued route, logs the walk; a walk stopped by a peaceful NPC outside a
// fight becomes the deferred walk and waits for the NPC.
void move_order(GroundGame& game, std::int16_t row, std::int16_t col, MoveMode pace);

}  // namespace ks1::orders
